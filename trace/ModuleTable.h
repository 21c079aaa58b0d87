// The fixed list of modules and the process-wide table of open module logs.
// The table is shared by all threads without a lock: one module is opened,
// written and closed by one thread at a time, and different modules touch
// different slots.
#ifndef MOXTRACE_TRACE_MODULETABLE_H_
#define MOXTRACE_TRACE_MODULETABLE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "trace/LogKey.h"
#include "trace/RotationPolicy.h"
#include "trace/RotationState.h"
#include "trace/TailRepair.h"

namespace moxtrace::trace {

// TRACE_MODULE runs from 0 to 26; 0 to 25 can be opened, 26 closes the list.
inline constexpr int kModuleCount = 27;
inline constexpr int kOpenableModuleCount = 26;
// Slots of the open-module table. Only 0 to 25 are ever filled; the rest
// always read as empty.
inline constexpr int kOpenModuleSlots = 10000;

// The threshold of a module whose configuration sets no "tracelevel".
inline constexpr int32_t kDefaultLevelThreshold = 4;

// The module's name, which is also its section in MoxTraceCfg.ini; nullptr
// for a number outside 0 to 26.
const char* ModuleName(int module);

inline bool IsOpenableModule(int module) {
  return module >= 0 && module < kOpenableModuleCount;
}

// One open module log. It exists exactly while its module is open.
struct OpenLog {
  OpenLog() = default;
  OpenLog(const OpenLog&) = delete;
  OpenLog& operator=(const OpenLog&) = delete;
  // The key does not outlive the module in memory.
  ~OpenLog() { WipeLogKey(key); }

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
};

// The open-module table itself: zero at load, one slot a module. Read it
// through FindOpenModule; only ModuleTable.cc writes it.
extern OpenLog* g_openModules[kOpenModuleSlots];

// The record of an open module; nullptr when the module is not open,
// whatever the number (negative and large numbers included). Inline, as
// every MoxLog call starts here, the filtered ones too.
inline OpenLog* FindOpenModule(int module) {
  return static_cast<unsigned>(module) < static_cast<unsigned>(kOpenModuleSlots)
             ? g_openModules[module]
             : nullptr;
}

// Puts `record` into the empty slot of an openable module; the table owns it
// from then on.
void InstallOpenModule(int module, std::unique_ptr<OpenLog> openLog);

// Empties the module's slot and hands its record (or nullptr) to the caller.
std::unique_ptr<OpenLog> RemoveOpenModule(int module);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_MODULETABLE_H_
