// The module names and the open-module table.
#include "trace/ModuleTable.h"

#include <array>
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

bool IsSlot(int module) { return module >= 0 && module < kOpenModuleSlots; }

}  // namespace

// Plain pointers, zero at load, so that no destructor runs at unload: the
// library never closes open logs by itself, and a host thread that still
// writes while the process exits must not meet a destroyed table.
OpenLog* g_openModules[kOpenModuleSlots] = {};

const char* ModuleName(int module) {
  if (module < 0 || module >= kModuleCount) {
    return nullptr;
  }
  return kModuleNames[static_cast<std::size_t>(module)];
}

void InstallOpenModule(int module, std::unique_ptr<OpenLog> openLog) {
  if (!IsOpenableModule(module) || g_openModules[module] != nullptr) {
    return;
  }
  g_openModules[module] = openLog.release();
}

std::unique_ptr<OpenLog> RemoveOpenModule(int module) {
  if (!IsSlot(module)) {
    return nullptr;
  }
  return std::unique_ptr<OpenLog>(std::exchange(g_openModules[module], nullptr));
}

}  // namespace moxtrace::trace
