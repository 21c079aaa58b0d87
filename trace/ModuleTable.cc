// The module names and the open-module table.
#include "trace/ModuleTable.h"

#include <array>
#include <new>
#include <utility>

namespace moxtrace::trace {
namespace {

constexpr std::array<const char*, kModuleCount> kModuleNames = {
    "AUDIO_MAIN_MODULE",     "AUDIO_ENGINE_MODULE",  "AUDIO_QOS_MODULE",
    "VIDEO_CHANNEL_MODULE",  "VIDEO_CODER_MODULE",   "VIDEO_DECODER_MODULE",
    "VIDEO_DEVICE_MODULE",   "VIDEO_QOSRV5_MODULE",  "VIDEO_QOSRV7_MODULE",
    "VIDEO_CAPTURE_MODULE",  "VIDEO_DISPLAY_MODULE", "VIDEO_WEBCAMP_MODULE",
    "VIDEO_RTPBUFF_MODULE",  "VIDEO_SENDER_MODULE",  "VIDEO_RECEIVER_MODULE",
    "MOX_MSGCHANNEL_MODULE", "MOX_BANDTEST_MODULE",  "MOX_PC2PC_MODULE",
    "MOX_P2PCHANNEL_MODULE", "MOX_QOS_MODULE",       "MOX_REPORT_MODULE",
    "PROTOCOL_MODULE",       "DEVICE_MODULE",        "MOX_PC2MPC_MODULE",
    "MOX_PC2PHONE_MODULE",   "GLOBALINFO",           "NULLINFO",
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

// Never destroyed, so that a host thread that still writes while the process
// exits (static destructors run while other threads go on) never meets a
// destroyed table: the library never closes open logs by itself. Built
// before any host code can call the library (a library's initialisation
// runs before that of the code that uses it).
union SlotTable {
  SlotTable() : slots() {}
  ~SlotTable() {}  // NOLINT(modernize-use-equals-default): keeps the slots
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;
  ModuleSlot slots[kOpenableModuleCount];
};
SlotTable g_table;

ModuleSlot* Slot(int module) {
  return IsOpenableModule(module) ? &g_table.slots[module] : nullptr;
}

}  // namespace

ModuleThreshold g_moduleThresholds[kOpenableModuleCount];

const char* ModuleName(int module) {
  if (module < 0 || module >= kModuleCount) {
    return nullptr;
  }
  return kModuleNames[static_cast<std::size_t>(module)];
}

// Sequentially consistent, with the close's exchange, its change of
// generation and its reading of the counter: a use counted in a generation
// that is still current when it looks again is one the close of that
// generation waits for; a use counted too late (the generation changed)
// counts itself again in the new one, and then finds the slot empty or a
// log opened since.
ModuleUse::ModuleUse(int module) : module_(module) {
  ModuleSlot* slot = Slot(module);
  if (slot == nullptr) {
    return;
  }
  for (;;) {
    generation_ = slot->generation.load();
    slot->uses[generation_].value.fetch_add(1);
    if (slot->generation.load() == generation_) {
      break;
    }
    slot->uses[generation_].value.fetch_sub(1);
  }
  log_ = slot->log.load();
}

// The last use of a retired log frees it, when no open or close is under
// way (which would free it itself).
ModuleUse::~ModuleUse() {
  ModuleSlot* slot = Slot(module_);
  if (slot == nullptr || slot->uses[generation_].value.fetch_sub(1) != 1 ||
      slot->retired.load() == nullptr || !slot->openLock.TryLock()) {
    return;
  }
  FreeRetiredLogs(module_);
  slot->openLock.Unlock();
}

OpenLog* FindOpenModule(int module) {
  ModuleSlot* slot = Slot(module);
  return slot != nullptr ? slot->log.load() : nullptr;
}

platform::Mutex& ModuleOpenLock(int module) {
  // Any number has a lock; the numbers that open are 0 to 25.
  return g_table.slots[IsOpenableModule(module) ? module : 0].openLock;
}

void InstallOpenModule(int module, std::unique_ptr<OpenLog> openLog) {
  ModuleSlot* slot = Slot(module);
  if (slot == nullptr || slot->log.load() != nullptr || !openLog) {
    return;
  }
  const int32_t threshold = openLog->levelThreshold;
  slot->log.store(openLog.release());
  g_moduleThresholds[module].value.store(threshold, std::memory_order_relaxed);
}

void RemoveOpenModule(int module) {
  ModuleSlot* slot = Slot(module);
  if (slot == nullptr) {
    return;
  }
  g_moduleThresholds[module].value.store(kClosedThreshold, std::memory_order_relaxed);
  std::unique_ptr<OpenLog> openLog(slot->log.exchange(nullptr));
  if (!openLog) {
    return;
  }
  // New uses count in the other generation; a writer that found the log
  // open finishes its record first: a moment, as a rule.
  const unsigned before = slot->generation.load();
  slot->generation.store(1 - before);
  openLog->retiredGeneration = before;
  for (unsigned round = 0; slot->uses[before].value.load() != 0; ++round) {
    if (platform::ProcessEnding()) {
      (void)openLog.release();  // an ended thread's use: left as it is
      return;
    }
    if (round == kCloseWaitRounds) {
      openLog->nextRetired = slot->retired.load();
      slot->retired.store(openLog.release());
      FreeRetiredLogs(module);  // the use may have ended meanwhile
      return;
    }
    platform::PauseForOtherThreads(round);
  }
  openLog.reset();
  FreeRetiredLogs(module);
}

// A retired log's uses are all counted in the generation it was retired
// from, until they end: when that count is zero, they have (uses counted
// there since found another log, or none).
void FreeRetiredLogs(int module) {
  ModuleSlot* slot = Slot(module);
  if (slot == nullptr || slot->retired.load() == nullptr) {
    return;
  }
  OpenLog* kept = nullptr;
  for (OpenLog* log = slot->retired.exchange(nullptr); log != nullptr;) {
    OpenLog* next = log->nextRetired;
    if (slot->uses[log->retiredGeneration].value.load() == 0) {
      delete log;
    } else {
      log->nextRetired = kept;
      kept = log;
    }
    log = next;
  }
  slot->retired.store(kept);
}

int RetiredLogsForTesting(int module) {
  int count = 0;
  if (ModuleSlot* slot = Slot(module)) {
    for (const OpenLog* log = slot->retired.load(); log != nullptr;
         log = log->nextRetired) {
      ++count;
    }
  }
  return count;
}

}  // namespace moxtrace::trace
