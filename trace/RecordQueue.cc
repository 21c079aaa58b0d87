// The queued modules' rings, the writer thread that empties them, and the
// recovery of the rings that killed processes left.
#include "trace/RecordQueue.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "platform/Mutex.h"
#include "platform/RingFile.h"
#include "trace/LogRecord.h"
#include "trace/ModuleTable.h"
#include "trace/RecordAppend.h"
#include "trace/Rotation.h"

namespace moxtrace::trace {

static_assert(sizeof(std::atomic<std::uint64_t>) == 8 &&
              std::atomic<std::uint64_t>::is_always_lock_free);
// A log whose path does not fit the ring's header (kRingMaxPath bytes and
// more) is not queued: its open notes it and writes synchronously.
static_assert(kOpenableModuleCount <= platform::kMaxWriterThreads);

struct RecordQueue {
  std::unique_ptr<platform::RingFile> ring;
  std::uint8_t* records = nullptr;  // the data area, after the header
  std::uint64_t capacity = 0;
  // The marks in the ring's header, shared with whoever reads the file.
  std::atomic<std::uint64_t>* head = nullptr;
  std::atomic<std::uint64_t>* tail = nullptr;
  std::atomic<std::uint64_t>* appendFrom = nullptr;
  // Producers take turns here only to copy one record: never across a wait.
  platform::Mutex produceLock;
  bool closed = false;  // guarded by produceLock
  // Counted in its module's g_openQueues until closed or freed (guarded by
  // produceLock once the queue is in use).
  bool keepsWriter = false;
  // One drain at a time (the writer thread, a close, the exit).
  platform::Mutex drainLock;
  int module = 0;  // whose writer thread drains the ring
  // Records refused for want of room, not yet counted by the log, and the
  // head when the first of them was refused: the note of their loss goes
  // after the records before them (guarded by produceLock).
  std::uint32_t lost = 0;
  std::uint64_t lostFrom = 0;
};

namespace {

// Per module number: its writer thread started, and asleep; and its queues
// not closed yet (one, or none; for a moment after a close, with a retired
// log, two), which keep the thread.
std::atomic<bool> g_writerStarted[kOpenableModuleCount] = {};
std::atomic<bool> g_writerIdle[kOpenableModuleCount] = {};
std::atomic<int> g_openQueues[kOpenableModuleCount] = {};

std::uint64_t PathHash(const std::string& path) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : path) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return hash;
}

void PutU32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}
void PutU64(std::uint8_t* at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    at[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}
std::uint64_t GetLe(const std::uint8_t* at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    v = (v << 8) | at[i];
  }
  return v;
}

// Copies between the ring's data area and a flat buffer, across its end.
void CopyOut(const std::uint8_t* ring, std::uint64_t capacity, std::uint64_t from,
             std::uint8_t* out, std::size_t n) {
  const std::size_t at = static_cast<std::size_t>(from % capacity);
  const std::size_t first =
      std::min<std::size_t>(n, static_cast<std::size_t>(capacity) - at);
  std::memcpy(out, ring + at, first);
  std::memcpy(out + first, ring, n - first);
}
void CopyIn(std::uint8_t* ring, std::uint64_t capacity, std::uint64_t to,
            const std::uint8_t* in, std::size_t n) {
  const std::size_t at = static_cast<std::size_t>(to % capacity);
  const std::size_t first =
      std::min<std::size_t>(n, static_cast<std::size_t>(capacity) - at);
  std::memcpy(ring + at, in, first);
  std::memcpy(ring, in + first, n - first);
}

// The lost records the ring refused become the log's lost count, so that
// the lost-records note goes before the next record.
// Only refusals that came after the records before `tail` are taken. The
// caller holds the log's write lock.
void CountRefused(OpenLog& openLog, RecordQueue& queue, std::uint64_t tail) {
  std::uint32_t refused = 0;
  {
    const platform::MutexLock producing(&queue.produceLock);
    if (!producing.held() || queue.lost == 0 || tail < queue.lostFrom) {
      return;
    }
    refused = queue.lost;
    queue.lost = 0;
  }
  if (openLog.lostRecords == 0) {
    openLog.lostReason = platform::WriteError::kQueueFull;
  }
  openLog.lostRecords = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      static_cast<std::uint64_t>(openLog.lostRecords) + refused, UINT32_MAX));
}

// Where the next batch from `tail` must end: at head, or where the first
// record refused for want of room would have gone, so that the note of the
// loss stands between the records queued before the refusal and after it.
std::uint64_t BatchLimit(RecordQueue& queue, std::uint64_t tail) {
  const platform::MutexLock producing(&queue.produceLock);
  const std::uint64_t head = queue.head->load(std::memory_order_acquire);
  if (producing.held() && queue.lost != 0 && queue.lostFrom > tail &&
      queue.lostFrom < head) {
    return queue.lostFrom;
  }
  return head;
}

struct Batch {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;  // 0: the ring does not frame at the tail
};

// The whole records from `tail` up to `limit` and kMaxBatchBytes that lie
// in one piece of the ring's memory: they are written from there. A record
// that wraps at the ring's end is copied into `wrapped` and goes alone.
// Every length is bounded, so that bytes another program put into the
// mapping are never followed out of the ring.
Batch NextBatch(const RecordQueue& queue, std::uint64_t tail, std::uint64_t limit,
                std::uint8_t (&wrapped)[kMaxRecordSize]) {
  const auto start = static_cast<std::size_t>(tail % queue.capacity);
  std::size_t size = 0;
  while (tail + size < limit) {
    std::uint8_t length[kLengthFieldSize];
    CopyOut(queue.records, queue.capacity, tail + size, length, kLengthFieldSize);
    const auto cipher = static_cast<std::uint32_t>(GetLe(length, kLengthFieldSize));
    const std::size_t record = kLengthFieldSize + cipher;
    if (!IsPlausibleCipherLength(cipher) || record > limit - tail - size ||
        size + record > kMaxBatchBytes) {
      break;
    }
    if (start + size + record > queue.capacity) {
      if (size == 0) {
        CopyOut(queue.records, queue.capacity, tail, wrapped, record);
        return Batch{wrapped, record};
      }
      break;
    }
    size += record;
  }
  return Batch{queue.records + start, size};
}

// Keeps the ring's marks with a batch's append: where the log ended before
// each write of its records, and the tail past each record dealt with, so
// that a kill leaves in both the log and the ring only records of one
// write, all of them after that mark.
class RingProgress final : public BatchProgress {
 public:
  RingProgress(RecordQueue& queue, std::uint64_t tail) : queue_(queue), tail_(tail) {}
  void Writing(std::uint64_t logSize) override {
    queue_.appendFrom->store(logSize, std::memory_order_release);
  }
  void Done(std::size_t bytes) override {
    queue_.tail->store(tail_ + bytes, std::memory_order_release);
  }

 private:
  RecordQueue& queue_;
  const std::uint64_t tail_;
};

// Appends the ring's waiting records, a batch per write, each under one
// hold of the log's write lock (which a caller with `writeHeld` holds
// already). The caller holds drainLock. True when any record was taken.
bool DrainHeld(OpenLog& openLog, RecordQueue& queue, bool writeHeld) {
  bool any = false;
  std::uint8_t wrapped[kMaxRecordSize];
  for (;;) {
    const std::uint64_t tail = queue.tail->load(std::memory_order_relaxed);
    if (tail == queue.head->load(std::memory_order_acquire)) {
      break;
    }
    const platform::MutexLock turn(writeHeld ? nullptr : &openLog.writeLock);
    if (!turn.held()) {
      return any;
    }
    CountRefused(openLog, queue, tail);
    const Batch batch = NextBatch(queue, tail, BatchLimit(queue, tail), wrapped);
    if (batch.size == 0) {
      // No record of this library's frames there: what is left cannot be
      // told apart, and is dropped rather than written as records.
      queue.tail->store(queue.head->load(std::memory_order_acquire),
                        std::memory_order_release);
      break;
    }
    RingProgress progress(queue, tail);
    if (!AppendRecordBatch(openLog, batch.bytes, batch.size, progress)) {
      return true;  // the rest stays in the ring, for the log's next open
    }
    any = true;
  }
  // With the ring empty, the note of refused records need not wait for
  // another record.
  const platform::MutexLock turn(writeHeld ? nullptr : &openLog.writeLock);
  if (turn.held()) {
    CountRefused(openLog, queue, queue.tail->load(std::memory_order_relaxed));
    AppendLostRecordsNote(openLog);
  }
  return any;
}

// Whether the writer thread of `module` goes on: while a queue of the
// module is open. A thread that ends says so first; an open that attached a
// queue just before, and found the thread still started, then has it back.
bool WriterStays(int module) {
  if (g_openQueues[module].load() != 0) {
    return true;
  }
  g_writerStarted[module].store(false);
  return g_openQueues[module].load() != 0 && !g_writerStarted[module].exchange(true);
}

// The queue no longer keeps its writer thread, which is told to look.
void ReleaseWriter(int module) {
  g_openQueues[module].fetch_sub(1);
  platform::SignalWriter(module);
}

bool Drain(OpenLog& openLog) {
  RecordQueue& queue = *openLog.queue;
  const platform::MutexLock draining(&queue.drainLock);
  return draining.held() && DrainHeld(openLog, queue, false);
}

// The writer thread of one module number, started by its first queued
// open, so that queued modules write their logs side by side: empties the
// module's ring, then sleeps a millisecond, longer while there is nothing
// to do (up to 64 ms), or until a producer that finds the ring a quarter
// full signals. Producers do not signal every record: a wake-up is a system
// call on the caller's thread. It ends once the module's queues are closed
// (WriterStays); the process never waits for it.
void WriterLoop(int module) {
  unsigned idleRounds = 0;
  while (WriterStays(module)) {
    bool any = false;
    {
      const ModuleUse use(module);
      OpenLog* log = use.log();
      if (log != nullptr && log->queue) {
        any = Drain(*log);
      }
    }
    idleRounds = any ? 0 : std::min(idleRounds + 1, 6u);
    g_writerIdle[module].store(true);
    platform::WaitForWriterSignal(module, 1u << idleRounds);
    g_writerIdle[module].store(false);
  }
}

// At the process's end the queued modules' rings go to their logs, and the
// modules write synchronously from then on (on Linux other threads may
// still write).
void FinishEveryQueue() {
  for (int module = 0; module < kOpenableModuleCount; ++module) {
    const ModuleUse use(module);
    OpenLog* log = use.log();
    if (log != nullptr && log->queue) {
      FinishRecordQueue(*log);
    }
  }
}

// At exit(), where the platform has no end of its own to drain at.
struct DrainAtExit {
  DrainAtExit() = default;
  DrainAtExit(const DrainAtExit&) = delete;
  DrainAtExit& operator=(const DrainAtExit&) = delete;
  ~DrainAtExit() { FinishEveryQueue(); }
};
const DrainAtExit g_drainAtExit;

constexpr std::uint64_t kNotFound = std::numeric_limits<std::uint64_t>::max();

// Where `record` lies in `file` at or after `from`, kNotFound when nowhere.
// Right at `from` first: the records of one write follow one another.
std::uint64_t FindRecordFrom(platform::AppendFile& file, std::string_view record,
                             std::uint64_t from) {
  std::uint64_t size = 0;
  if (!file.Size(&size) || from > size || size - from < record.size()) {
    return kNotFound;
  }
  std::string bytes(record.size(), '\0');
  if (file.ReadAt(from, bytes.data(), bytes.size()) && bytes == record) {
    return from;
  }
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  while (from < size) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - from));
    bytes.resize(n);
    if (!file.ReadAt(from, bytes.data(), n)) {
      return kNotFound;
    }
    const std::size_t at = std::string_view(bytes).find(record);
    if (at != std::string_view::npos) {
      return from + at;
    }
    if (from + n >= size) {
      break;
    }
    // The next chunk overlaps this one by a record's length.
    from += n - std::min(n, record.size());
  }
  return kNotFound;
}

// Which of a left ring's first records are in the log already: those of the
// write that a kill cut off from the tail's move. Each record's ciphertext
// is unique, so its bytes anywhere from the mark (where the log ended when
// that write began) on are that record, and the records of one write follow
// one another in one file. The first is looked for in the file at the path
// (from its start when it is shorter than the mark: it was rotated since)
// and then in the newest rotated file, where a rotation since the kill
// moved the write; each next one after the one before.
class WrittenBefore {
 public:
  WrittenBefore(OpenLog& openLog, std::uint64_t mark) : openLog_(openLog), next_(mark) {}

  bool Holds(std::string_view record) {
    if (file_ == nullptr) {
      return First(record);
    }
    return Found(FindRecordFrom(*file_, record, next_), record);
  }

 private:
  bool First(std::string_view record) {
    std::uint64_t size = 0;
    platform::AppendFile& atPath = *openLog_.stream;
    std::uint64_t at =
        FindRecordFrom(atPath, record, atPath.Size(&size) && next_ <= size ? next_ : 0);
    if (at != kNotFound) {
      file_ = &atPath;
    } else if (platform::PathExists(RotatedPath(openLog_.path, 1))) {
      rotated_ = platform::OpenAppendFile(RotatedPath(openLog_.path, 1),
                                          platform::AppendOpen::kExisting);
      at = rotated_ ? FindRecordFrom(*rotated_, record, next_) : kNotFound;
      file_ = rotated_.get();
    }
    return Found(at, record);
  }

  bool Found(std::uint64_t at, std::string_view record) {
    if (at == kNotFound) {
      return false;
    }
    next_ = at + record.size();
    return true;
  }

  OpenLog& openLog_;
  std::uint64_t next_;
  platform::AppendFile* file_ = nullptr;
  std::unique_ptr<platform::AppendFile> rotated_;
};

// A left ring's file as read, its header checked against the log's path
// and every mark bounded by the file's size.
struct RingView {
  const std::uint8_t* records = nullptr;
  std::uint64_t capacity = 0;
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  std::uint64_t appendFrom = 0;
};

bool ViewRing(std::string_view file, const std::string& logPath, RingView* view) {
  if (file.size() < kRingHeaderSize) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  view->capacity = GetLe(bytes + kRingCapacityOffset, 8);
  const std::uint64_t pathLength = GetLe(bytes + kRingPathLengthOffset, 4);
  view->tail = GetLe(bytes + kRingTailOffset, 8);
  view->head = GetLe(bytes + kRingHeadOffset, 8);
  view->appendFrom = GetLe(bytes + kRingAppendFromOffset, 8);
  view->records = bytes + kRingHeaderSize;
  return std::memcmp(bytes, kRingMagic, sizeof kRingMagic) == 0 &&
         GetLe(bytes + 8, 4) == kRingVersion && GetLe(bytes + 12, 4) == kRingHeaderSize &&
         view->capacity == file.size() - kRingHeaderSize &&
         view->capacity >= kMaxRecordSize && pathLength == logPath.size() &&
         pathLength < kRingMaxPath &&
         std::memcmp(bytes + kRingPathOffset, logPath.data(), logPath.size()) == 0 &&
         view->tail <= view->head && view->head - view->tail <= view->capacity;
}

// The size of the whole record at `tail`, or 0 where the rest does not frame.
std::size_t NextRecordSize(const RingView& view, std::uint64_t tail) {
  if (view.head - tail < kSmallestRecord) {
    return 0;
  }
  std::uint8_t length[kLengthFieldSize];
  CopyOut(view.records, view.capacity, tail, length, kLengthFieldSize);
  const auto cipher = static_cast<std::uint32_t>(GetLe(length, kLengthFieldSize));
  const std::uint64_t size = kLengthFieldSize + cipher;
  return IsPlausibleCipherLength(cipher) && size <= view.head - tail
             ? static_cast<std::size_t>(size)
             : 0;
}

// Where the records from the view's tail on stop being ones the log holds
// already: those of the write that a kill cut off from the tail's move. The
// caller holds the log's write lock.
std::uint64_t PastRecordsInLog(OpenLog& openLog, const RingView& view) {
  WrittenBefore written(openLog, view.appendFrom);
  std::uint8_t record[kMaxRecordSize];
  std::uint64_t tail = view.tail;
  for (std::size_t size = 0; (size = NextRecordSize(view, tail)) != 0; tail += size) {
    CopyOut(view.records, view.capacity, tail, record, size);
    if (!written.Holds(std::string_view(reinterpret_cast<const char*>(record), size))) {
      break;
    }
  }
  return tail;
}

void WriteMark(platform::LeftRing& ring, std::size_t offset, std::uint64_t value) {
  std::uint8_t mark[8];
  PutU64(mark, value);
  ring.WriteAt(offset, mark, sizeof mark);
}

// The records of one left ring, checked and bounded; appended under the
// log's write lock, the ring's marks written as the writer thread keeps
// them, so that a kill of this recovery is taken up as a kill of the
// writer is.
std::size_t RecoverRing(OpenLog& openLog, platform::LeftRing& ring) {
  RingView view;
  if (!ViewRing(ring.Bytes(), openLog.path, &view)) {
    return 0;  // not a ring of this log: left alone
  }
  const platform::MutexLock turn(&openLog.writeLock);
  if (!turn.held()) {
    return 0;  // the process is ending: the ring stays for the next open
  }
  std::uint64_t tail = PastRecordsInLog(openLog, view);
  if (tail != view.tail) {
    WriteMark(ring, kRingTailOffset, tail);
  }
  std::size_t appended = 0;
  std::uint8_t record[kMaxRecordSize];
  for (std::size_t size = 0; (size = NextRecordSize(view, tail)) != 0;) {
    CopyOut(view.records, view.capacity, tail, record, size);
    std::uint64_t logSize = 0;
    WriteMark(ring, kRingAppendFromOffset, openLog.stream->Size(&logSize) ? logSize : 0);
    AppendRecord(openLog, record, size);
    ++appended;
    tail += size;
    WriteMark(ring, kRingTailOffset, tail);
  }
  ring.Remove();
  return appended;
}

// The ring's file goes once every record it took is in the log (or lost
// and counted); one that still holds records stays for the log's next open.
void RemoveRingIfEmpty(RecordQueue& queue) {
  if (queue.tail->load(std::memory_order_acquire) ==
      queue.head->load(std::memory_order_acquire)) {
    queue.ring->Remove();
  }
}

// A queue whose drain lock the process's end left held: the system ended
// every other thread, the writer thread wherever it was in a drain, and no
// lock one of them held is let go. Its ring stays as the writer left it,
// for the log's next open, which mends a record the writer left half
// written, skips those of a write the writer ended before its tail moved
// (their bytes are in the log already) and appends the rest. Telling those
// apart here would mean reading the log and its rotated files with memory
// from the heap, whose lock an ended thread may hold.
void FinishAtProcessEnd(RecordQueue& queue) {
  if (platform::ProcessEnding()) {
    queue.closed = true;  // no other thread is left to look
  }
}

}  // namespace

bool LeftRingRecords(std::string_view file, const std::string& logPath,
                     std::string* records) {
  RingView view;
  if (!ViewRing(file, logPath, &view)) {
    return false;
  }
  records->clear();
  std::uint64_t tail = view.tail;
  for (std::size_t size = 0; (size = NextRecordSize(view, tail)) != 0; tail += size) {
    const std::size_t at = records->size();
    records->resize(at + size);
    CopyOut(view.records, view.capacity, tail,
            reinterpret_cast<std::uint8_t*>(&(*records)[at]), size);
  }
  return true;
}

void RecordQueueDeleter::operator()(RecordQueue* queue) const {
  if (queue != nullptr && queue->keepsWriter) {
    ReleaseWriter(queue->module);
  }
  delete queue;
}

std::string RingNamePrefix(const std::string& logPath) {
  static const char kHex[] = "0123456789abcdef";
  std::string name = "q-";
  const std::uint64_t hash = PathHash(logPath);
  for (int shift = 60; shift >= 0; shift -= 4) {
    name += kHex[(hash >> shift) & 0xf];
  }
  return name + "-";
}

bool AttachRecordQueue(OpenLog& openLog, int module, int kib, std::string* why) {
  kib = std::clamp(kib, kMinQueueKiB, kMaxQueueKiB);
  const std::uint64_t capacity = static_cast<std::uint64_t>(kib) * 1024;
  if (openLog.path.size() >= kRingMaxPath) {
    *why = "log path too long";
    return false;
  }
  std::uint8_t header[kRingHeaderSize] = {};
  std::memcpy(header, kRingMagic, sizeof kRingMagic);
  PutU32(header + 8, kRingVersion);
  PutU32(header + 12, static_cast<std::uint32_t>(kRingHeaderSize));
  PutU64(header + kRingCapacityOffset, capacity);
  PutU32(header + kRingOwnerOffset, platform::ProcessId());
  PutU32(header + kRingPathLengthOffset, static_cast<std::uint32_t>(openLog.path.size()));
  std::copy(openLog.path.begin(), openLog.path.end(), header + kRingPathOffset);
  std::unique_ptr<RecordQueue, RecordQueueDeleter> queue(new (std::nothrow) RecordQueue);
  if (!queue) {
    *why = "no memory";
    return false;
  }
  const std::string name = RingNamePrefix(openLog.path) +
                           std::to_string(platform::ProcessId()) + "-" +
                           std::to_string(module);
  queue->ring =
      platform::CreateRingFile(name, kRingHeaderSize + static_cast<std::size_t>(capacity),
                               header, sizeof header, why);
  if (!queue->ring) {
    return false;
  }
  std::uint8_t* data = queue->ring->Data();
  queue->records = data + kRingHeaderSize;
  queue->capacity = capacity;
  queue->head = new (data + kRingHeadOffset) std::atomic<std::uint64_t>(0);
  queue->tail = new (data + kRingTailOffset) std::atomic<std::uint64_t>(0);
  // None of the ring's records can be in the log before its end now: a
  // recovery after a kill before the first write searches no further back.
  std::uint64_t logSize = 0;
  queue->appendFrom = new (data + kRingAppendFromOffset)
      std::atomic<std::uint64_t>(openLog.stream->Size(&logSize) ? logSize : 0);
  queue->module = module;
  platform::SetProcessEndDrain(FinishEveryQueue);
  // Counted before the look at the thread: a thread ending meanwhile sees
  // it, or has said it ends before the look (WriterStays).
  g_openQueues[module].fetch_add(1);
  queue->keepsWriter = true;
  if (!g_writerStarted[module].exchange(true) &&
      !platform::StartWriterThread(WriterLoop, module)) {
    g_writerStarted[module].store(false);
    queue->keepsWriter = false;
    g_openQueues[module].fetch_sub(1);
    queue->ring->Remove();
    *why = "no writer thread";
    return false;
  }
  openLog.queue = std::move(queue);
  return true;
}

Queued QueueRecord(RecordQueue& queue, const std::uint8_t* bytes, std::size_t size) {
  bool wake = false;
  {
    const platform::MutexLock producing(&queue.produceLock);
    // A forked child writes synchronously: the ring is its parent's.
    if (!producing.held() || queue.closed || platform::ForkedFromWriter()) {
      return Queued::kClosed;
    }
    const std::uint64_t head = queue.head->load(std::memory_order_relaxed);
    const std::uint64_t tail = queue.tail->load(std::memory_order_acquire);
    if (queue.capacity - (head - tail) < size) {
      if (queue.lost == 0) {
        queue.lostFrom = head;
      }
      if (queue.lost < UINT32_MAX) {
        ++queue.lost;
      }
      return Queued::kFull;
    }
    CopyIn(queue.records, queue.capacity, head, bytes, size);
    queue.head->store(head + size, std::memory_order_release);
    wake = head + size - tail > queue.capacity / 4;
  }
  if (wake && g_writerIdle[queue.module].exchange(false)) {
    platform::SignalWriter(queue.module);
  }
  return Queued::kQueued;
}

void FinishRecordQueue(OpenLog& openLog) {
  RecordQueue& queue = *openLog.queue;
  if (platform::ForkedFromWriter()) {
    return;  // the parent's ring: the parent drains and removes it
  }
  const platform::MutexLock draining(&queue.drainLock);
  if (!draining.held()) {
    FinishAtProcessEnd(queue);
    return;
  }
  DrainHeld(openLog, queue, false);
  bool release = false;
  {
    const platform::MutexLock producing(&queue.produceLock);
    if (queue.closed) {
      return;
    }
    queue.closed = true;
    release = std::exchange(queue.keepsWriter, false);
  }
  if (release) {
    ReleaseWriter(queue.module);
  }
  // What came in meanwhile goes before any synchronous record, which waits
  // for the write lock held here.
  const platform::MutexLock turn(&openLog.writeLock);
  if (!turn.held()) {
    return;
  }
  DrainHeld(openLog, queue, true);
  RemoveRingIfEmpty(queue);
}

std::size_t RecoverLeftRings(OpenLog& openLog) {
  std::size_t appended = 0;
  const std::string prefix = RingNamePrefix(openLog.path);
  constexpr std::size_t kMaxRingFile =
      kRingHeaderSize + static_cast<std::size_t>(kMaxQueueKiB) * 1024;
  platform::ForEachLeftRing(prefix, kMaxRingFile, true, [&](platform::LeftRing& ring) {
    appended += RecoverRing(openLog, ring);
  });
  // A ring whose making a kill cut short holds no record.
  platform::ForEachLeftRing(platform::kRingMakingPrefix + prefix, kMaxRingFile, true,
                            [](platform::LeftRing& ring) { ring.Remove(); });
  return appended;
}

}  // namespace moxtrace::trace
