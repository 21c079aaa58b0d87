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

// One openable module's place in the table.
struct ModuleSlot {
  std::atomic<OpenLog*> log{nullptr};
  platform::Mutex openLock;
  UseCount uses;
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

// Sequentially consistent, with the close's exchange and its reading of the
// counter: either the close sees this use, or this use sees the slot empty.
ModuleUse::ModuleUse(int module) : module_(module) {
  ModuleSlot* slot = Slot(module);
  if (slot == nullptr) {
    return;
  }
  slot->uses.value.fetch_add(1);
  log_ = slot->log.load();
}

ModuleUse::~ModuleUse() {
  if (ModuleSlot* slot = Slot(module_)) {
    slot->uses.value.fetch_sub(1);
  }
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
  // A writer that found the log open finishes its record first: a moment,
  // or as long as a stalled write of a live thread lasts.
  for (unsigned round = 0; slot->uses.value.load() != 0; ++round) {
    if (platform::ProcessEnding()) {
      (void)openLog.release();  // an ended thread's use: left as it is
      return;
    }
    platform::PauseForOtherThreads(round);
  }
}

}  // namespace moxtrace::trace
