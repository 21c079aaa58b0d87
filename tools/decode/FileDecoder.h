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
#include "tools/decode/DecodeOptions.h"
#include "tools/decode/Diagnostics.h"
#include "tools/decode/FileRecords.h"
#include "tools/frame/RecordScanner.h"
#include "tools/frame/RecordSource.h"
#include "tools/input/InputFile.h"
#include "tools/message/FileMessages.h"
#include "tools/output/JsonDates.h"
#include "tools/output/RecordPrinter.h"

namespace moxtrace::tools {

// Used by the decoding thread only; everything given to it outlives it.
class FileDecoder final : private RecordEvents {
 public:
  FileDecoder(std::string name, const DecodeOptions& options, RecordPrinter& printer,
              Diagnostics& diagnostics, batch::BatchPipeline& pipeline, std::FILE* out);
  ~FileDecoder() override { Close(); }
  FileDecoder(const FileDecoder&) = delete;
  FileDecoder& operator=(const FileDecoder&) = delete;

  // Opens the file by its name. False, with the problem reported, when it
  // cannot be read.
  bool Open();

  // Takes up `file`, opened for it and read from its start; the stream is
  // the decoder's now. `mayGrow`: the file is followed, so that a record cut
  // off at its end is waited for.
  void OpenStream(std::FILE* file, bool mayGrow);

  // Takes up a file whose first chunks were read, framed and deciphered
  // ahead of its turn (FileRecords::StartReadAhead). `file` is the file
  // opened for it, now the decoder's.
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
  void Finish();

  // Gives up the stream, unclosed, to the caller, with the buffer that it
  // reads through (which must outlive it); the decoder reads no more.
  std::FILE* Release(input::StreamBuffer* buffer);

  // A message about the file, written at once, that raises its status.
  void Say(int status, const std::string& text);

  bool isOpen() const { return file_ != nullptr; }
  std::FILE* stream() const { return file_; }
  const std::string& name() const { return name_; }
  int status() const { return messages_.status(); }
  uint64_t BytesRead() const { return records_ ? records_->bytesRead() : 0; }

 private:
  // What the readers find, turned into output and messages.
  void Formatted(std::string_view output, uint64_t end) override;
  void Scanned(const ScanEvent& event) override;
  void SeekFailed(uint64_t offset, int error) override;

  void Begin(std::FILE* file, bool mayGrow);
  void Close();
  void Print(const ScanEvent& event);
  uint64_t RecordsRead() const { return records_ ? records_->recordsRead() : 0; }

  std::string name_;
  const DecodeOptions& options_;
  RecordPrinter& printer_;
  Diagnostics& diagnostics_;
  batch::BatchPipeline& pipeline_;
  std::FILE* out_;
  std::optional<std::string_view> module_;
  std::FILE* file_ = nullptr;
  input::StreamBuffer inputBuffer_;  // the stream's, while file_ is open
  std::optional<FileRecords> records_;
  FileMessages messages_;
  output::JsonDates dates_;   // with options_.jsonDates: the day of this file's notes
  output::ByteBuffer dated_;  // the output with the day put in
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_FILEDECODER_H_
