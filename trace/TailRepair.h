// Torn tails: the part of a record that a killed process or a full disk
// leaves at the end of a log. It is found within a bounded window at the
// file's end, never by a walk of the whole file, and completed by appending
// the rest of its claimed length (zeros), so that the records appended after
// it can be read by the framing again. The torn record then stands as one
// record that fails decipherment, and a note record of the library's own
// (trace/Notes.h) says so. Nothing already in the file is ever removed or changed.
#ifndef MOXTRACE_TRACE_TAILREPAIR_H_
#define MOXTRACE_TRACE_TAILREPAIR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Platform.h"
#include "trace/LogKey.h"
#include "trace/LogRecord.h"

namespace moxtrace::trace {

// How much of a log's end is looked at: room for many whole records before
// a torn one.
inline constexpr std::size_t kTailWindow = std::size_t{16} * 1024;

enum class TailState {
  kWhole,    // the framing runs whole to the end of the file
  kTorn,     // the last record is proven ours and torn: append `completion`
  kUnknown,  // nothing proves it ours and torn: leave the file as it is
};

struct TailCheck {
  TailState state = TailState::kUnknown;
  // The walk searched past damage it cannot mend by appending (a torn record
  // with whole records after it, bytes that are no record) on its way to
  // the end. Informational: such damage stays, and readers search past it.
  bool damageBefore = false;
  // For kTorn: where the torn record begins, how many of its bytes are in
  // the file and how many it has whole (length field included), and the
  // bytes that make it whole: the rest of its length field, then zeros.
  std::uint64_t recordAt = 0;
  std::uint32_t written = 0;
  std::uint32_t size = 0;
  std::string completion;
};

// Checks a log's end. `tail` holds the file's last bytes, from offset
// `tailStart` to the end of the file. From the file's first byte (which
// always begins a record) or else from the first record in the window that
// deciphers under `key`, the framing is followed to the end; whole records
// are stepped over whether they decipher or not, unless a record that
// deciphers begins inside one (then it was torn with whole records after
// it; the walk goes on from there). Where the last record runs past the end
// of the file it is torn, and kTorn only when it is proven ours:
//  - its ciphertext deciphers under `key` to the prefix "[hh:mm:ss:mmm]\t"
//    of a trace line, every time field in range, with a data length that a
//    trace line can have (tested on every byte there, then once more
//    without the zeros at its end, which a mend stopped part-way leaves:
//    they may be ciphertext or completion); or
//  - fewer of its blocks are there than that test needs, those there
//    decipher to a header that fits its length and to as much of the prefix
//    as they hold (nothing is tested when no whole block is there), and the
//    record before it deciphers under `key` and ends where it begins (never
//    for the first record of the file); or
//  - it is a length field of 1 to 3 bytes after such a record, or the only
//    bytes of the file (no record is that short), and its bytes allow a
//    plausible length.
// A record that deciphers inside the torn one's bytes means whole records
// after it: not completed. Anything else gives kUnknown or kWhole. Pure,
// for tests and fuzzers.
TailCheck CheckTail(std::string_view tail, std::uint64_t tailStart, const LogKey& key);

enum class RepairResult {
  kWhole,      // nothing torn at the end
  kCompleted,  // the torn record was completed and the note appended
  kLeftAlone,  // not proven ours and torn
  kBusy,       // another stream has the file open: nothing was looked at
  kChanged,    // the file grew between the check and the append: left alone
  kFailed,     // the file could not be read or the append failed
};

// Checks the last kTailWindow bytes of `file` and completes a torn record
// that is proven ours, with the note after it in the same append, but only
// when the exclusive lock is granted at once, i.e. when no other stream has
// the file open and could be in the middle of an append. Only ever appends.
RepairResult RepairTornTail(platform::AppendFile& file, const LogKey& key);

// What a stream knows of a record of its own that reached the file only in
// part: it made the short write, so the bytes are its own for as long as
// the file has not grown since.
struct OwnTear {
  bool pending = false;
  std::uint64_t at = 0;       // where the record begins
  std::uint32_t written = 0;  // of its bytes, how many are in the file
  std::uint32_t size = 0;     // its whole size, length field included
  std::uint64_t fileEnd = 0;  // the file's size right after them
  uint8_t lengthField[kLengthFieldSize] = {};
};

enum class OwnTearResult {
  kCompleted,  // made whole, and the note after it
  kGaveUp,     // another stream has the file, or it grew: the part stays
  kFailed,     // the append failed again; `tear` holds what is still torn
};

// Completes the stream's own torn record by appending, under the exclusive
// lock, when the file still ends where the short write left it, and appends
// the note under `key` with it. `*error` receives the reason of a failed
// append. `tear` is no longer pending afterwards unless the result is
// kFailed.
OwnTearResult CompleteOwnTear(platform::AppendFile& file, const LogKey& key,
                              OwnTear& tear, platform::WriteError* error);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_TAILREPAIR_H_
