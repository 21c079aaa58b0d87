// OpenMoxLogFile and CloseMoxLogFile: the configuration decides whether a
// module's log is on, where its file lies and which level it needs.
#include "trace/ModuleLog.h"

#include <atomic>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "MoxTrace.h"
#include "platform/Platform.h"
#include "trace/LogConfig.h"
#include "trace/LogKey.h"
#include "trace/ModuleTable.h"

namespace moxtrace::trace {
namespace {

constexpr int kOpened = 0;
constexpr int kFailed = -1;

// Set by the first open that finds its module switched on, right after it
// has tried to create the log root. Atomic because different modules may be
// opened from different threads at once; exactly one of them creates the
// root.
std::atomic<bool> g_firstOpenDone{false};

int OpenModule(int module) {
  // Only 0 to 25 open; for any other number nothing is read.
  if (!IsOpenableModule(module)) {
    return kFailed;
  }
  const char* section = ModuleName(module);

  // The configuration file beside the executable.
  const std::string configPath = ConfigFilePath();
  if (configPath.empty()) {
    return kFailed;
  }

  // The log root; an empty value counts as absent.
  const std::string root =
      platform::ReadProfileString(kGlobalSection, kRootKey, configPath);
  if (root.empty()) {
    return kFailed;
  }

  // The module is on only for exactly "open".
  const std::string mode = platform::ReadProfileString(section, kModeKey, configPath);
  if (mode.empty() || mode != kModeOpen) {
    return kFailed;
  }

  // Without a key no log could ever be read, so nothing is created.
  const std::optional<LogKey> key = CurrentLogKey();
  if (!key) {
    return kFailed;
  }

  // Once in the life of the library, with the root of this moment. A
  // failure (the directory exists, its parent does not) is ignored: it shows
  // when the file is opened.
  if (!g_firstOpenDone.exchange(true)) {
    platform::MakeDirectory(root);
  }

  // An open module keeps its stream, path, threshold and key; its
  // "tracelevel" is not read again.
  if (FindOpenModule(module) != nullptr) {
    return kOpened;
  }

  // The file name, joined to the root with no separator put between.
  const std::string fileName =
      platform::ReadProfileString(section, kFileNameKey, configPath);
  if (fileName.empty()) {
    return kFailed;
  }
  std::string path = JoinLogPath(root, fileName);

  // The table stays unchanged when the file cannot be opened.
  std::unique_ptr<platform::AppendFile> stream = platform::OpenAppendFile(path);
  if (!stream) {
    return kFailed;
  }

  // Without memory for the record the stream is closed again and the
  // module stays closed.
  std::unique_ptr<ModuleRecord> record(new (std::nothrow) ModuleRecord);
  if (!record) {
    return kFailed;
  }
  record->stream = std::move(stream);
  record->levelThreshold =
      platform::ReadProfileInt(section, kLevelKey, kDefaultLevelThreshold, configPath);
  record->path = std::move(path);
  record->key = *key;
  InstallOpenModule(module, std::move(record));
  return kOpened;
}

}  // namespace

bool FirstOpenDone() { return g_firstOpenDone.load(); }

}  // namespace moxtrace::trace

int OpenMoxLogFile(TRACE_MODULE module) {
  // Nothing may leave the boundary: the paths and values are strings, whose
  // allocation could throw.
  try {
    return moxtrace::trace::OpenModule(module);
  } catch (...) {
    return moxtrace::trace::kFailed;
  }
}

int CloseMoxLogFile(TRACE_MODULE module) {
  // Destroying the record closes its stream.
  moxtrace::trace::RemoveOpenModule(module).reset();
  return 1;
}
