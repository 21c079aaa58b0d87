// The fixed list of modules and the process-wide table of open module logs.
// Any thread may open, write and close any module at any time, several at
// once on one module too: each open log has a lock for its state, a writer
// holds a use of the log while it formats and enciphers outside that lock,
// and a close waits for the uses to end before it frees the log.
#ifndef MOXTRACE_TRACE_MODULETABLE_H_
#define MOXTRACE_TRACE_MODULETABLE_H_

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/Mutex.h"
#include "platform/Platform.h"
#include "trace/LogKey.h"
#include "trace/RecordQueue.h"
#include "trace/RotationPolicy.h"
#include "trace/RotationState.h"
#include "trace/TailRepair.h"

namespace moxtrace::trace {

// TRACE_MODULE runs from 0 to 26; 0 to 25 can be opened, 26 closes the list.
inline constexpr int kModuleCount = 27;
inline constexpr int kOpenableModuleCount = 26;

// The threshold of a module whose configuration sets no "tracelevel".
inline constexpr int32_t kDefaultLevelThreshold = 4;

// The module's name, which is also its section in MoxTraceCfg.ini; nullptr
// for a number outside 0 to 26.
const char* ModuleName(int module);

inline bool IsOpenableModule(int module) {
  return module >= 0 && module < kOpenableModuleCount;
}

// One open module log. It exists exactly while its module is open, and a
// little longer, until the last writer that found it open is done with it.
// What an open sets (path, threshold, key) is never changed afterwards;
// everything else is guarded by `writeLock`.
struct OpenLog {
  OpenLog() = default;
  OpenLog(const OpenLog&) = delete;
  OpenLog& operator=(const OpenLog&) = delete;
  // The key does not outlive the module in memory.
  ~OpenLog() { WipeLogKey(key); }

  // Held for each record's append (rotation, mend and lost-records note
  // included), so that threads writing the module take turns on its state.
  platform::Mutex writeLock;
  std::unique_ptr<platform::AppendFile> stream;
  // The log's path; a capped log is rotated, and followed after another
  // stream rotated it, by this path.
  std::string path;
  int32_t levelThreshold = kDefaultLevelThreshold;
  LogKey key{};  // the key in force when the module was opened
  // Records of this stream that did not reach the file since the last one
  // that did, and why the first of them failed.
  uint32_t lostRecords = 0;
  platform::WriteError lostReason = platform::WriteError::kNone;
  // A record of this stream that reached the file only in part, to be
  // completed before the next record.
  OwnTear ownTear;
  // The size cap, and what the stream knows of its file between checks.
  RotationPolicy rotation;
  RotationState rotationState;
  // A queued module's ring (set by the open, nullptr for a synchronous
  // module): its records reach the log from the library's writer thread.
  std::unique_ptr<RecordQueue, RecordQueueDeleter> queue;
  // The next log of its module that a close took out of the table while a
  // use of it went on, and the generation of uses that this one's are
  // counted in (guarded by the module's ModuleOpenLock).
  OpenLog* nextRetired = nullptr;
  unsigned retiredGeneration = 0;
};

// The writers' uses of one module's open log, on a cache line of their own:
// every written record changes the count, on every writing thread.
struct alignas(64) UseCount {
  std::atomic<unsigned> value{0};
};

// One openable module's place in the table. Uses are counted in two
// generations: a close takes the log out, moves new uses to the other
// generation and waits only for the uses of the one before, so that busy
// writers never keep a close waiting for a moment with no use at all.
struct ModuleSlot {
  std::atomic<OpenLog*> log{nullptr};
  platform::Mutex openLock;
  // Logs taken out of the table while still in use, newest first; written
  // under openLock, read by the end of a use to see whether to free them.
  std::atomic<OpenLog*> retired{nullptr};
  std::atomic<unsigned> generation{0};  // 0 or 1, changed under openLock
  UseCount uses[2];
};

// The open logs of one environment (trace/LibraryState.h). It never frees
// the logs left in it: a close does.
struct ModuleTable {
  ModuleSlot slots[kOpenableModuleCount];
};

// The threshold of a closed module: no level reaches it (a level of this
// value passes the filter, and then finds the module closed).
inline constexpr int32_t kClosedThreshold = std::numeric_limits<int32_t>::max();

// The first filter of every MoxLog call: the threshold of each openable
// module's open log in the table in force, kClosedThreshold while it is
// closed. Constant-initialised (ready before any code of the library runs,
// never destroyed) and kept where a close cannot free it, and apart from the
// table so that the filter reads no pointer first. Written only by
// ModuleTable.cc.
struct ModuleThreshold {
  std::atomic<int32_t> value{kClosedThreshold};
};
extern ModuleThreshold g_moduleThresholds[kOpenableModuleCount];

// Whether a message of `level` to `module` may be written: false for a
// closed module, for a level below the module's threshold and for any
// number that is not an openable module (negative and large numbers
// included). One table read and one comparison; the open log is asked
// again under its use, as a close may come between.
inline bool PassesModuleFilter(int module, int32_t level) {
  return static_cast<unsigned>(module) < static_cast<unsigned>(kOpenableModuleCount) &&
         g_moduleThresholds[module].value.load(std::memory_order_relaxed) <= level;
}

// Sets every threshold from the table in force; for a change of
// environment, while no other thread uses the library.
void FollowModuleTable();

// A writer's use of a module's open log: while it lasts, a close of the
// module waits before it frees the log. Taken on the writing thread, for
// one record.
class ModuleUse {
 public:
  explicit ModuleUse(int module);
  ~ModuleUse();
  ModuleUse(const ModuleUse&) = delete;
  ModuleUse& operator=(const ModuleUse&) = delete;

  // The open log, or nullptr when the module is closed (or no module).
  OpenLog* log() const { return log_; }

 private:
  int module_;
  ModuleSlot* slot_ = nullptr;
  unsigned generation_ = 0;
  OpenLog* log_ = nullptr;
};

// The open log of a module, nullptr when it is closed or no module; only
// for a thread that opens or closes the module, and for tests.
OpenLog* FindOpenModule(int module);

// Opens and closes of one module, one at a time. Held by an open from its
// look at the table until the log is in it, and by a close.
platform::Mutex& ModuleOpenLock(int module);

// Puts `openLog` into the empty slot of an openable module, holding its
// ModuleOpenLock; the table owns it from then on.
void InstallOpenModule(int module, std::unique_ptr<OpenLog> openLog);

// Empties the module's slot, holding its ModuleOpenLock, waits until no
// writer uses the log any more and frees it. A use that lasts longer than
// kCloseWaitRounds of waiting (a write stalled in the system, or a thread
// ended inside MoxLog) does not hold the close up: the log is retired, and
// freed, with its stream, by the first open, close or end of a use that
// finds no use left. While the process is ending, the log is left as it is.
void RemoveOpenModule(int module);

// The rounds of platform::PauseForOtherThreads a close waits for the uses
// of its log: the spinning and yielding rounds, then about 100 ms.
inline constexpr unsigned kCloseWaitRounds = platform::kYieldingRounds + 100;

// Frees the module's retired logs once no use is left; holding its
// ModuleOpenLock. (An open calls it too.)
void FreeRetiredLogs(int module);

// The logs of the module retired and not freed yet; for tests.
int RetiredLogsForTesting(int module);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_MODULETABLE_H_
