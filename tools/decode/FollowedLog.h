// A log followed by its name (`moxlog decode --follow NAME`), across the
// library's rotations: the file read now is followed by its identity, not
// by its path, so that when it is moved to NAME.1 it is read on to its end
// (writers that have not looked at the path since may still append to it
// for a while); then the file that came after it in the set, the one now
// one number lower or NAME itself, is read, and so on. Every file the set
// went through is read once, in order, each as it is opened: it is opened
// as soon as it is seen, so that a file removed by the retention of a
// busy log is still read. As with tail -F, a file truncated under NAME is
// read again from its start, and a file removed is waited for.
#ifndef MOXTRACE_TOOLS_DECODE_FOLLOWEDLOG_H_
#define MOXTRACE_TOOLS_DECODE_FOLLOWEDLOG_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileIdentity.h"
#include "tools/batch/BatchReader.h"
#include "tools/decode/DecodeOptions.h"
#include "tools/decode/Diagnostics.h"
#include "tools/decode/FileDecoder.h"
#include "tools/decode/RotatedMembers.h"
#include "tools/input/InputFile.h"
#include "tools/output/RecordPrinter.h"

namespace moxtrace::tools {

// Used by the decoding thread only; everything given to it outlives it.
class FollowedLog {
 public:
  FollowedLog(std::string name, const DecodeOptions& options, RecordPrinter& printer,
              Diagnostics& diagnostics, batch::BatchPipeline& pipeline, std::FILE* out);
  ~FollowedLog();
  FollowedLog(const FollowedLog&) = delete;
  FollowedLog& operator=(const FollowedLog&) = delete;

  // Starts reading. `set`: the members of the rotated log NAME, oldest
  // first, opened (OpenRotatedSet), all read before NAME is followed; empty:
  // the files under NAME.1 ... NAME.9 now are not read, only NAME and the
  // files that come after it.
  void Start(std::vector<OpenedMember> set);

  // Reads what the current file holds now. True when anything was read.
  bool Drain();

  // For a log read as far as it goes: looks at the names of the set, and
  // goes on to the next file once the current one is done (moved away and
  // still for kStillAfterMove), or reads it again from its start when it was
  // truncated. True when reading moved on.
  bool Recheck();

  // Reading ends: a damaged stretch still open is reported.
  void Finish();

  // The worst status of the files read.
  int status() const;

  // Whether the log may still grow: a name, not standard input, that could
  // be opened or is waited for.
  bool followed() const { return followed_; }

  // How long a file moved away from NAME must stay still before it is
  // taken to be done: twice the longest a writer of the library appends
  // without looking at the path.
  static constexpr std::chrono::milliseconds kStillAfterMove{200};

 private:
  using Clock = std::chrono::steady_clock;

  // A file of the set, opened, read now or waiting for its turn.
  struct Member {
    std::string name;             // where it was when opened
    std::FILE* stream = nullptr;  // null: a note (a gap, an error) in its place
    platform::FileIdentity identity;
    std::string problem;  // why a member cannot be read
    std::string note;     // for a gap in the numbers
    // Since when the file has been seen away from NAME without growing, and
    // its size then.
    std::optional<Clock::time_point> stillSince;
    uint64_t size = 0;
    input::StreamBuffer buffer;  // the stream's, once it was read
  };

  Clock::time_point Now() const;
  void Say(const std::string& name, int status, const std::string& text);
  void Scan();
  void Track(Member& member, Clock::time_point now);
  bool Known(const platform::FileIdentity& identity) const;
  void Remember(Member member);
  // Reads the next member of the queue, saying the notes in its way; false
  // when there is none.
  bool StartNext();
  void FinishCurrent();

  std::string name_;
  const DecodeOptions& options_;
  RecordPrinter& printer_;
  Diagnostics& diagnostics_;
  batch::BatchPipeline& pipeline_;
  std::FILE* out_;
  bool followed_ = false;
  bool waitingForName_ = false;  // NAME is gone; its return is waited for
  int nameOpenError_ = 0;        // why a file seen at NAME could not be opened
  std::optional<platform::FileIdentity> atName_;  // the file at NAME, last looked
  bool rotatedAway_ = false;  // the current file, last looked, under NAME.<n>
  Member current_;
  std::unique_ptr<FileDecoder> decoder_;
  std::deque<Member> queue_;  // the files after the current one, in order
  // Files read to their end, or there before following began, held open
  // while a name of the set holds them, so that a new file cannot take
  // their identity (only their identities, where platform::FileState says a
  // held file would keep its name).
  std::vector<Member> done_;
  int status_ = kExitOk;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_FOLLOWEDLOG_H_
