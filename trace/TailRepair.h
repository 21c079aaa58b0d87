// Torn tails: the part of a record that a killed process or a full disk
// leaves at the end of a log. It is found within a bounded window at the
// file's end, never by a walk of the whole file, and cut off, so that the
// records appended after it can be read by the framing again.
#ifndef MOXTRACE_TRACE_TAILREPAIR_H_
#define MOXTRACE_TRACE_TAILREPAIR_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Platform.h"
#include "trace/LogKey.h"

namespace moxtrace::trace {

// How much of a log's end is looked at: room for many whole records before
// a torn one.
inline constexpr std::size_t kTailWindow = std::size_t{16} * 1024;

enum class TailState {
  kWhole,    // the file ends on a record boundary
  kTorn,     // proven torn: cut at `cutAt`
  kUnknown,  // nothing to prove it either way: leave the file alone
};

struct TailCheck {
  TailState state = TailState::kUnknown;
  std::uint64_t cutAt = 0;  // for kTorn: the size that leaves whole records
};

// Checks a log's end. `tail` holds the file's last bytes, from offset
// `tailStart` to the end of the file. The tail is proven torn when a record
// that deciphers under `key` ends in the window (or the window starts at the
// file's first byte, which always begins a record) and the bytes after it
// are less than one whole record: fewer than 4, or fewer than 4 + N for the
// plausible length N that they begin with. Anything else after the last
// record that deciphers (a whole record under another key, bytes that are
// no record) leaves the state kUnknown, as does a window where nothing
// deciphers at all. Pure, for tests and fuzzers.
TailCheck CheckTail(std::string_view tail, std::uint64_t tailStart, const LogKey& key);

enum class RepairResult {
  kWhole,      // nothing to cut
  kCut,        // a torn tail was cut off
  kLeftAlone,  // not proven torn
  kBusy,       // another stream has the file open: nothing was looked at
  kFailed,     // the file could not be read or cut
};

// Checks the last kTailWindow bytes of `file` and cuts a proven torn tail,
// but only when the exclusive lock is granted at once, i.e. when no other
// stream has the file open and could be in the middle of an append.
RepairResult RepairTornTail(platform::AppendFile& file, const LogKey& key);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_TAILREPAIR_H_
