// OpenMoxLogFile and CloseMoxLogFile: the configuration decides whether a
// module's log is on, where its file lies and which level it needs.
#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "MoxTrace.h"
#include "platform/Mutex.h"
#include "platform/Once.h"
#include "platform/Platform.h"
#include "trace/Failure.h"
#include "trace/LibraryState.h"
#include "trace/LogConfig.h"
#include "trace/LogKey.h"
#include "trace/ModuleTable.h"
#include "trace/Notes.h"
#include "trace/OpenNote.h"
#include "trace/RecordAppend.h"
#include "trace/RecordQueue.h"
#include "trace/Rotation.h"
#include "trace/RotationPolicy.h"
#include "trace/TailRepair.h"
#include "trace/Wipe.h"

namespace moxtrace::trace {
namespace {

constexpr int kOpened = 0;

// Clears the open's copy of the key on every way out of the open; the
// module's record keeps its own.
class KeyWipe {
 public:
  explicit KeyWipe(LogKey& key) : key_(key) {}
  ~KeyWipe() { WipeLogKey(key_); }
  KeyWipe(const KeyWipe&) = delete;
  KeyWipe& operator=(const KeyWipe&) = delete;

 private:
  LogKey& key_;
};

// The queue's size in KiB: the module's "tracequeue", else GLOBALINFO's.
int QueueKiB(const platform::ProfileFile& config, const char* section) {
  const int global = config.Int(kGlobalSection, kQueueKey, 0);
  return config.Int(section, kQueueKey, global);
}

// What rings of killed processes left of this log goes in first, before
// this open's own records; then a queued module gets its ring, or one note
// says why it writes synchronously.
void StartQueue(OpenLog& openLog, int module, const platform::ProfileFile& config,
                const char* section) {
  RecoverLeftRings(openLog);
  const int kib = QueueKiB(config, section);
  if (kib <= 0) {
    return;
  }
  std::string why;
  if (AttachRecordQueue(openLog, module, kib, &why)) {
    return;
  }
  char message[kMessageBufferSize];
  FormatQueueNotUsedNote(why.c_str(), message);
  uint8_t bytes[kMaxRecordSize];
  const std::size_t size = EncodeNoteRecord(message, openLog.key, bytes);
  const platform::MutexLock turn(&openLog.writeLock);
  if (turn.held()) {
    AppendRecord(openLog, bytes, size);
  }
}

MOXTRACE_CLEARS_REGISTERS int OpenModule(int module) {
  // Only 0 to 25 open; for any other number nothing is read.
  if (!IsOpenableModule(module)) {
    return OpenFailed(module, MOXTRACE_ERROR_NO_MODULE);
  }
  // One open or close of the module at a time, from the look at the table
  // to the log's place in it. Refused only while the process ends with an
  // ended thread inside an open or close of this module.
  const platform::MutexLock opening(&ModuleOpenLock(module));
  if (!opening.held()) {
    return FindOpenModule(module) != nullptr
               ? OpenedAlready()
               : OpenFailed(module, MOXTRACE_ERROR_LOCK_NOT_HAD);
  }
  FreeRetiredLogs(module);
  const char* section = ModuleName(module);

  // The configuration file beside the executable, read once for this open.
  // Only a regular file of modest size is read at all.
  const std::string configPath = ConfigFilePath();
  if (configPath.empty()) {
    return OpenFailed(module, MOXTRACE_ERROR_NO_EXECUTABLE_PATH);
  }
  const std::unique_ptr<platform::ProfileFile> config =
      platform::OpenProfileFile(configPath);
  if (!config) {
    return ConfigOpenFailed(module, configPath);
  }

  // The log root; an empty value counts as absent.
  const std::string root = config->Path(kGlobalSection, kRootKey);
  if (root.empty()) {
    return OpenFailed(module, MOXTRACE_ERROR_NO_ROOT, configPath);
  }

  // The module is on only for exactly "open".
  const std::string mode = config->String(section, kModeKey);
  if (mode.empty() || mode != kModeOpen) {
    return OpenFailed(module, MOXTRACE_ERROR_MODULE_OFF, configPath);
  }

  // Without a key no log could ever be read, so nothing is created. A
  // module that is open already has its key, and stays open.
  LogKey key{};
  const KeyWipe wipe(key);
  if (!CurrentLogKey(key)) {
    return FindOpenModule(module) != nullptr ? OpenedAlready() : NoKeyFailed(module);
  }

  // Once in the life of the library (of its state: a test's starts afresh),
  // with the root of this moment. Modules may be opened from many threads at
  // once: the others wait until the first has created the root, so that none
  // of them opens its file before the root exists. A failure (the directory
  // exists, its parent does not) is ignored: it shows when the file is
  // opened.
  LibraryState& state = CurrentLibraryState();
  state.firstOpen.Run([&root, &state] {
    platform::MakeDirectory(root);
    state.firstOpenDone.store(true);
  });

  // An open module keeps its stream, path, threshold and key; its
  // "tracelevel" is not read again.
  if (FindOpenModule(module) != nullptr) {
    return OpenedAlready();
  }

  // The file name, joined to the root with no separator put between.
  const std::string fileName = config->Path(section, kFileNameKey);
  if (fileName.empty()) {
    return OpenFailed(module, MOXTRACE_ERROR_NO_FILE_NAME, configPath);
  }
  // Refused whole rather than cut: a cut path names a file nobody asked for.
  std::string path = JoinLogPath(root, fileName);
  if (path.empty()) {
    return OpenFailed(module, MOXTRACE_ERROR_PATH_TOO_LONG, root);
  }

  // The table stays unchanged when the file cannot be opened (or is no
  // regular file).
  std::unique_ptr<platform::AppendFile> stream = OpenLogFile(path);
  if (!stream) {
    return LogOpenFailed(module, path);
  }
  // A record cut short by a crash or a full disk would hide everything
  // appended after it, so a torn tail proven ours is completed first (only
  // when no other stream has the file open). Nothing in the file changes.
  RepairTornTail(*stream, key);
  // So are those of a capped log's rotated files, which a rotation may have
  // moved away torn while another stream had them open.
  const RotationPolicy rotation = ReadRotationPolicy(*config, section);
  if (rotation.capBytes != 0) {
    MendRotatedTails(path, key);
  }

  // Without memory for the record the stream is closed again and the
  // module stays closed.
  std::unique_ptr<OpenLog> openLog(new (std::nothrow) OpenLog);
  if (!openLog) {
    return OpenFailed(module, MOXTRACE_ERROR_OUT_OF_MEMORY);
  }
  openLog->stream = std::move(stream);
  openLog->levelThreshold = config->Int(section, kLevelKey, kDefaultLevelThreshold);
  openLog->rotation = rotation;
  openLog->path = std::move(path);
  openLog->key = key;
  if (WritesOpenNote(*config, section)) {
    AppendOpenNote(*openLog);
  }
  StartQueue(*openLog, module, *config, section);
  OpenSucceeded(module, openLog->path);
  InstallOpenModule(module, std::move(openLog));
  return kOpened;
}

}  // namespace

}  // namespace moxtrace::trace

int OpenMoxLogFile(TRACE_MODULE module) {
  // Nothing may leave the boundary: the paths and values are strings, whose
  // allocation could throw.
  try {
    return moxtrace::trace::OpenModule(module);
  } catch (...) {
    return moxtrace::trace::OpenFailed(module, MOXTRACE_ERROR_OUT_OF_MEMORY);
  }
}

int CloseMoxLogFile(TRACE_MODULE module) {
  // Freeing the record closes its stream, once the writers that found the
  // module open are done. While the process ends with an ended thread
  // inside an open or close of the module, nothing is done.
  if (!moxtrace::trace::IsOpenableModule(module)) {
    return 1;
  }
  const moxtrace::platform::MutexLock closing(&moxtrace::trace::ModuleOpenLock(module));
  if (closing.held()) {
    // A queued module's ring goes to the log first; its later records, of
    // writers that found it open, go synchronously.
    moxtrace::trace::OpenLog* openLog = moxtrace::trace::FindOpenModule(module);
    if (openLog != nullptr && openLog->queue) {
      moxtrace::trace::FinishRecordQueue(*openLog);
    }
    moxtrace::trace::RemoveOpenModule(module);
  }
  return 1;
}
