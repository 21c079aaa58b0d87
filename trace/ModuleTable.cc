// The module names and the open-module table.
#include "trace/ModuleTable.h"

#include <array>
#include <new>
#include <utility>

#include "trace/LibraryState.h"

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

ModuleSlot* Slot(int module) {
  return IsOpenableModule(module) ? &CurrentLibraryState().modules.slots[module]
                                  : nullptr;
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
ModuleUse::ModuleUse(int module) : module_(module), slot_(Slot(module)) {
  ModuleSlot* slot = slot_;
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
  ModuleSlot* slot = slot_;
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
  return CurrentLibraryState()
      .modules.slots[IsOpenableModule(module) ? module : 0]
      .openLock;
}

void FollowModuleTable() {
  for (int module = 0; module < kOpenableModuleCount; ++module) {
    const OpenLog* log = FindOpenModule(module);
    g_moduleThresholds[module].value.store(
        log != nullptr ? log->levelThreshold : kClosedThreshold,
        std::memory_order_relaxed);
  }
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
