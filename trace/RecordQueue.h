// A queued module's ring: MoxLog copies the enciphered record into it and
// returns, and the library's writer thread appends the ring's records to the
// log in order through the synchronous path (AppendRecord, under the log's
// write lock). The ring is a file in memory-backed storage that outlives
// the process, so that the next open of the log appends what a killed
// process left (see doc/log-format.md for its layout).
#ifndef MOXTRACE_TRACE_RECORDQUEUE_H_
#define MOXTRACE_TRACE_RECORDQUEUE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace moxtrace::trace {

struct OpenLog;
struct RecordQueue;

// The ring's header, at the start of its file; the records follow it, each
// framed as in the log (4-byte little-endian length, then the ciphertext),
// wrapping at the ring's end. `head` and `tail` count the bytes ever put in
// and taken out; the records from tail to head are waiting.
inline constexpr char kRingMagic[8] = {'M', 'O', 'X', 'R', 'I', 'N', 'G', '1'};
inline constexpr std::uint32_t kRingVersion = 1;
inline constexpr std::size_t kRingHeaderSize = 512;
inline constexpr std::size_t kRingCapacityOffset = 16;
inline constexpr std::size_t kRingOwnerOffset = 24;
inline constexpr std::size_t kRingPathLengthOffset = 28;
inline constexpr std::size_t kRingHeadOffset = 32;
inline constexpr std::size_t kRingTailOffset = 40;
// The log's size before the append of the record at the tail began: a
// kill between that append and the tail's move leaves the record in the log
// at or after this offset.
inline constexpr std::size_t kRingAppendFromOffset = 48;
inline constexpr std::size_t kRingPathOffset = 64;
inline constexpr std::size_t kRingMaxPath = kRingHeaderSize - kRingPathOffset;

// The "tracequeue" sizes accepted, in KiB; a larger value is clamped, a
// smaller positive one raised.
inline constexpr int kMinQueueKiB = 4;
inline constexpr int kMaxQueueKiB = 64 * 1024;

// The prefix of the names of the rings of the log at `logPath`, in the ring
// folder: "q-<16 hex digits of the path's hash>-"; the owner's pid and the
// module's number follow ("<pid>-<module>"): one ring per process, log path
// and module.
std::string RingNamePrefix(const std::string& logPath);

// Makes the ring of `kib` KiB for `module`'s `openLog` (whose path and key are set) and
// starts the writer thread if it is not running. False, with the reason in
// `why`, when either cannot be had: the module then writes synchronously.
bool AttachRecordQueue(OpenLog& openLog, int module, int kib, std::string* why);

enum class Queued {
  kQueued,  // in the ring: acknowledged
  kFull,    // no room: lost and counted
  kClosed,  // the queue ended (a close, the exit): write synchronously
};
// Copies one whole record into the module's ring. Never waits on the disk
// or the writer thread. Any thread.
Queued QueueRecord(RecordQueue& queue, const std::uint8_t* bytes, std::size_t size);

// Appends what the ring holds, ends the queue (later records of the module
// go synchronously, after these) and removes the ring's file. For a close.
void FinishRecordQueue(OpenLog& openLog);

// Appends the records that rings of gone owners of this log hold, once and
// in order, and removes those rings. At the open, before the open's own
// records; returns the records appended.
std::size_t RecoverLeftRings(OpenLog& openLog);

// The records that a left ring's `file` holds for the log at `logPath`,
// checked and bounded as a recovery reads them, one after another as the
// log frames them, in `records`; false when `file` is no ring of that log.
// For a reader that shows what a ring holds.
bool LeftRingRecords(std::string_view file, const std::string& logPath,
                     std::string* records);

// Frees the queue (after FinishRecordQueue, or dropping it unfinished).
struct RecordQueueDeleter {
  void operator()(RecordQueue* queue) const;
};

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_RECORDQUEUE_H_
