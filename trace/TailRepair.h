// Torn tails: the part of a record that a killed process or a full disk
// leaves at the end of a log. It is found within a bounded window at the
// file's end, never by a walk of the whole file, and cut off, so that the
// records appended after it can be read by the framing again.
#ifndef MOXTRACE_TRACE_TAILREPAIR_H_
#define MOXTRACE_TRACE_TAILREPAIR_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "trace/LogKey.h"

namespace moxtrace::trace {

// How much of a log's end is looked at: room for many whole records before
// a torn one.
inline constexpr std::size_t kTailWindow = std::size_t{16} * 1024;

enum class TailState {
  kWhole,    // the window's records run whole to the end of the file
  kTorn,     // proven torn: cut at `cutAt`, then append `kept` again
  kUnknown,  // nothing proves it either way: leave the file alone
};

// A stretch of the file, [begin, end), in file offsets.
struct FileRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

struct TailCheck {
  TailState state = TailState::kUnknown;
  // For kTorn: the size that leaves only whole records, and the whole
  // records after the first torn one, which go back after the cut in order.
  std::uint64_t cutAt = 0;
  std::vector<FileRange> kept;
};

// Checks a log's end. `tail` holds the file's last bytes, from offset
// `tailStart` to the end of the file. From the first record in the window
// that deciphers under `key` (or from the file's first byte, which always
// begins a record) the framing is followed to the end. Where it breaks, the
// bytes there are proven torn when they are less than one whole record:
// fewer than 4, or fewer than 4 + N for the plausible length N they begin
// with, either because the file ends first or because a record that
// deciphers begins inside them. (Two streams of one process write one file;
// when the process is killed, one stream's record can be cut at a page
// boundary while the other's still lands whole after it.) A torn record at
// the end is cut off; one followed by whole records is cut out by moving
// those back. Anything else (nothing that deciphers, a whole record under
// another key, bytes that are no record) gives kUnknown. Pure, for tests and
// fuzzers.
TailCheck CheckTail(std::string_view tail, std::uint64_t tailStart, const LogKey& key);

enum class RepairResult {
  kWhole,      // nothing to cut
  kCut,        // a torn record was cut off or out
  kLeftAlone,  // not proven torn
  kBusy,       // another stream has the file open: nothing was looked at
  kFailed,     // the file could not be read, cut or written
};

// Checks the last kTailWindow bytes of `file` and mends a proven torn tail,
// but only when the exclusive lock is granted at once, i.e. when no other
// stream has the file open and could be in the middle of an append.
RepairResult RepairTornTail(platform::AppendFile& file, const LogKey& key);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_TAILREPAIR_H_
