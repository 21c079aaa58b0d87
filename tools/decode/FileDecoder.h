// One input stream of `moxlog decode` read from its start to as far as it
// goes: in batches, on all the threads, as long as records frame and
// decipher; from the first that does not, with the scanner, which reports
// the damage; back to batches once past it (a regular file only). The
// decoder turns what the readers give into output and messages. Which file
// comes next when a followed file is moved or replaced is FollowedLog's.
#ifndef MOXTRACE_TOOLS_DECODE_FILEDECODER_H_
#define MOXTRACE_TOOLS_DECODE_FILEDECODER_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/batch/BatchReader.h"
#include "tools/decode/DecodeCommand.h"
#include "tools/decode/Diagnostics.h"
#include "tools/frame/RecordScanner.h"
#include "tools/input/InputFile.h"
#include "tools/message/FileMessages.h"
#include "tools/output/RecordPrinter.h"

namespace moxtrace::tools {

// Used by the decoding thread only; everything given to it outlives it.
class FileDecoder {
 public:
  FileDecoder(std::string name, const DecodeOptions& options, RecordPrinter& printer,
              Diagnostics& diagnostics, batch::BatchPipeline& pipeline, std::FILE* out);
  ~FileDecoder() { Close(); }
  FileDecoder(const FileDecoder&) = delete;
  FileDecoder& operator=(const FileDecoder&) = delete;

  // Opens the file by its name. False, with the problem reported, when it
  // cannot be read.
  bool Open();

  // Takes up `file`, opened for it and read from its start; the stream is
  // the decoder's now. `mayGrow`: the file is followed, so that a record cut
  // off at its end is waited for.
  void OpenStream(std::FILE* file, bool mayGrow);

  // Takes up a file whose first chunks (`chunks`, in order) were read,
  // framed and deciphered ahead of its turn: writes their output, each
  // chunk checked, as the batches check theirs, to begin where the one
  // before ended (and framed and deciphered again here if not); then goes
  // on in batches from where the good records end, or, where they end in
  // damage or a record cut off, lets the scanner take up there. `file` is
  // the file opened for it, now the decoder's.
  void OpenReadAhead(std::FILE* file, const std::vector<batch::RecordBatch*>& chunks);

  // Handles everything that can be read now; `final`: the stream will not
  // grow. True when anything was read.
  bool Drain(bool final);

  // Reads what is left to the end, the file known not to grow any more: a
  // record cut off there is reported.
  void ReadToTheEnd();

  // The file was truncated: reports a damaged stretch still open, then
  // reads it again from its start. False, reported, when it cannot be.
  bool StartOver();

  // Reading ends: a damaged stretch still open is reported, a record still
  // being written is not (it is not damage).
  void Finish() { EndDamage(); }

  // Gives up the stream, unclosed, to the caller, with the buffer that it
  // reads through (which must outlive it); the decoder reads no more.
  std::FILE* Release(input::StreamBuffer* buffer);

  // A message about the file, written at once, that raises its status.
  void Say(int status, const std::string& text);

  bool isOpen() const { return file_ != nullptr; }
  std::FILE* stream() const { return file_; }
  const std::string& name() const { return name_; }
  int status() const { return messages_.status(); }
  uint64_t BytesRead() const;

 private:
  void SetUpStream() { inputBuffer_.Attach(file_); }
  void ScanFrom(uint64_t at);
  void StartReading();
  void HandOverCutOff() { batches_->HandOverCutOff(mayGrow_); }
  bool DrainBatches(bool final);
  void BackToBatches();
  uint64_t RecordsRead() const;
  void Close();
  void EndDamage();
  void Handle(const ScanEvent& event);
  void Print(const ScanEvent& event);

  std::string name_;
  const DecodeOptions& options_;
  RecordPrinter& printer_;
  Diagnostics& diagnostics_;
  batch::BatchPipeline& pipeline_;
  std::FILE* out_;
  std::optional<std::string_view> module_;
  std::FILE* file_ = nullptr;
  input::StreamBuffer inputBuffer_;  // the stream's, while file_ is open
  // One of the two reads the file at a time.
  std::optional<batch::BatchReader> batches_;
  std::optional<RecordScanner> scanner_;
  uint64_t recordsBefore_ = 0;  // by the readers before the current one
  bool serialOnly_ = false;     // the scanner stopped: strict, or a read error
  bool atOffsets_ = false;      // batches read the file at offsets
  bool mayGrow_ = false;        // a record cut off at the end may be completed
  FileMessages messages_;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_FILEDECODER_H_
