// Failure codes, their texts, and the lines that MOXTRACE_DEBUG asks for.
#include "trace/Failure.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MoxTrace.h"
#include "platform/FailureSlot.h"
#include "platform/PathProblem.h"
#include "trace/LibraryState.h"
#include "trace/LogKey.h"

namespace moxtrace::trace {
namespace {

constexpr int kFailed = -1;

// The texts by code; the header's values index them.
constexpr const char* kTexts[] = {
    "no failure",
    "no such module: only 0 to 25 open",
    "the executable's path cannot be had or is longer than 255 characters",
    "no MoxTraceCfg.ini beside the executable",
    "MoxTraceCfg.ini is not a regular file",
    "MoxTraceCfg.ini is larger than 1 MiB",
    "MoxTraceCfg.ini cannot be read",
    "no TraceFileRoot in [GLOBALINFO]",
    "the module is off: its tracemode is not \"open\"",
    "no log key: none set by MoxSetLogKey, in MOXTRACE_LOG_KEY or built in",
    "no tracefilename in the module's section",
    "the log's folder does not exist and cannot be made",
    "the log's path is too long",
    "the log's path is not a regular file",
    "no permission to open or create the log",
    "the log cannot be opened",
    "out of memory",
    "the format holds a %n conversion, which is refused",
    "record lost: no space left on device",
    "record lost: the file reached its size limit",
    "record lost: input/output error",
    "record lost: a short write",
    "record lost: the write failed",
    "a lock could not be had (the process is ending, or another holds it)",
    "record lost: the queued module's ring was full",
};
constexpr int kCodeCount = static_cast<int>(sizeof kTexts / sizeof kTexts[0]);
static_assert(kCodeCount == MOXTRACE_ERROR_QUEUE_FULL + 1, "a text for every code");
static_assert(kCodeCount <= 32, "one bit a code in a module's said mask");

// The reasons each module has said since its last successful open
// (trace/LibraryState.h); zero at load.
std::atomic<std::uint32_t>& SaidOf(int module) {
  return CurrentLibraryState()
      .saidReasons[IsOpenableModule(module) ? module : kOpenableModuleCount];
}

// True for the first caller to say `code` for `module`.
bool FirstToSay(int module, int code) {
  const std::uint32_t bit = std::uint32_t{1} << code;
  std::atomic<std::uint32_t>& said = SaidOf(module);
  return (said.load(std::memory_order_relaxed) & bit) == 0 &&
         (said.fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
}

// Where the lines go: nullptr when MOXTRACE_DEBUG is unset or empty.
const char* DebugTarget() {
  const char* target = std::getenv("MOXTRACE_DEBUG");
  return target != nullptr && *target != '\0' ? target : nullptr;
}

// A bounded line: text appended until the buffer is full, with the bytes
// below 0x20 and 0x7F of a path shown as \xNN, so that a hostile name
// cannot write to the terminal.
class Line {
 public:
  Line& Text(const char* text) {
    for (; *text != '\0'; ++text) {
      Put(*text);
    }
    return *this;
  }
  Line& Escaped(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) {
        const char escape[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 15], '\0'};
        Text(escape);
      } else {
        Put(c);
      }
    }
    return *this;
  }
  Line& Number(int value) {
    char digits[16];
    (void)std::snprintf(digits, sizeof digits, "%d", value);
    return Text(digits);
  }
  Line& Module(int module) {
    const char* name = IsOpenableModule(module) ? ModuleName(module) : nullptr;
    return name != nullptr ? Text(name) : Text("module ").Number(module);
  }
  const char* c_str() const { return text_; }

 private:
  void Put(char c) {
    if (length_ + 1 < sizeof text_) {
      text_[length_++] = c;
      text_[length_] = '\0';
    }
  }
  char text_[768] = {};
  std::size_t length_ = 0;
};

void Emit(const char* target, const Line& line) {
  platform::WriteDebuggerLine(line.c_str());
  if (std::strcmp(target, "1") == 0) {
    (void)std::fprintf(stderr, "%s\n", line.c_str());
    return;
  }
  // Opened for each line: lines are rare, and the file may be moved away.
  platform::AppendDebugLine(target, line.c_str());
}

// Sets the thread's code and says the reason once per module.
void Fail(int module, const char* call, int code, const std::string& detail) {
  platform::SetThreadFailureCode(code);
  if (!FirstToSay(module, code)) {
    return;
  }
  const char* target = DebugTarget();
  if (target == nullptr) {
    return;
  }
  Line line;
  line.Text("MoxTrace: ").Module(module).Text(": ").Text(call).Text(": ");
  line.Text(FailureText(code)).Text(" (error ").Number(code).Text(")");
  if (!detail.empty()) {
    line.Text(": ").Escaped(detail);
  }
  Emit(target, line);
}

// The module whose open log this is, by a look at the table (a pointer
// compared, never followed); a log that a close retired meanwhile is named
// as no module.
int ModuleOf(const OpenLog& openLog) {
  for (int module = 0; module < kOpenableModuleCount; ++module) {
    if (FindOpenModule(module) == &openLog) {
      return module;
    }
  }
  return kOpenableModuleCount;
}

}  // namespace

const char* FailureText(int code) {
  return code >= 0 && code < kCodeCount ? kTexts[code] : "unknown failure";
}

int WriteFailureCode(platform::WriteError error) {
  switch (error) {
    case platform::WriteError::kNoSpace:
      return MOXTRACE_ERROR_DISK_FULL;
    case platform::WriteError::kTooLarge:
      return MOXTRACE_ERROR_SIZE_LIMIT;
    case platform::WriteError::kIo:
      return MOXTRACE_ERROR_IO;
    case platform::WriteError::kNone:
    case platform::WriteError::kShortWrite:
      return MOXTRACE_ERROR_SHORT_WRITE;
    case platform::WriteError::kLockNotHad:
      return MOXTRACE_ERROR_LOCK_NOT_HAD;
    case platform::WriteError::kQueueFull:
      return MOXTRACE_ERROR_QUEUE_FULL;
    case platform::WriteError::kOther:
      break;
  }
  return MOXTRACE_ERROR_WRITE_FAILED;
}

int OpenFailed(int module, int code, const std::string& detail) {
  Fail(module, "OpenMoxLogFile", code, detail);
  return kFailed;
}

int NoKeyFailed(int module) {
  // Called only when no key is in force, so a variable that is set did not
  // parse.
  const char* variable = std::getenv(kLogKeyVariable);
  const bool setButBad = variable != nullptr && *variable != '\0';
  return OpenFailed(
      module, MOXTRACE_ERROR_NO_KEY,
      setButBad ? std::string(kLogKeyVariable) + " is set but does not hold 32 hex digits"
                : std::string());
}

int ConfigOpenFailed(int module, const std::string& path) {
  int code = MOXTRACE_ERROR_CONFIG_UNREADABLE;
  switch (platform::ProbePath(path, false, platform::kMaxProfileFileSize)) {
    case platform::PathProblem::kMissing:
    case platform::PathProblem::kNoDirectory:
      code = MOXTRACE_ERROR_NO_CONFIG;
      break;
    case platform::PathProblem::kNotRegular:
      code = MOXTRACE_ERROR_CONFIG_NOT_REGULAR;
      break;
    case platform::PathProblem::kTooLarge:
      code = MOXTRACE_ERROR_CONFIG_TOO_LARGE;
      break;
    case platform::PathProblem::kNoAccess:
    case platform::PathProblem::kTooLong:
    case platform::PathProblem::kOther:
      break;
  }
  return OpenFailed(module, code, path);
}

int LogOpenFailed(int module, const std::string& path) {
  int code = MOXTRACE_ERROR_OPEN_FAILED;
  switch (platform::ProbePath(path, true, 0)) {
    case platform::PathProblem::kMissing:
    case platform::PathProblem::kNoDirectory:
      code = MOXTRACE_ERROR_NO_DIRECTORY;
      break;
    case platform::PathProblem::kNotRegular:
      code = MOXTRACE_ERROR_NOT_REGULAR;
      break;
    case platform::PathProblem::kNoAccess:
      code = MOXTRACE_ERROR_NO_ACCESS;
      break;
    case platform::PathProblem::kTooLong:
      code = MOXTRACE_ERROR_PATH_TOO_LONG;
      break;
    case platform::PathProblem::kTooLarge:
    case platform::PathProblem::kOther:
      break;
  }
  return OpenFailed(module, code, path);
}

void OpenSucceeded(int module, const std::string& path) {
  platform::SetThreadFailureCode(MOXTRACE_ERROR_NONE);
  SaidOf(module).store(0, std::memory_order_relaxed);
  const char* target = DebugTarget();
  if (target == nullptr || path.empty()) {
    return;
  }
  Line line;
  line.Text("MoxTrace: ").Module(module).Text(": opened ").Escaped(path);
  Emit(target, line);
}

int OpenedAlready() {
  platform::SetThreadFailureCode(MOXTRACE_ERROR_NONE);
  return 0;
}

bool RecordFailed(const OpenLog& openLog, int code) {
  Fail(ModuleOf(openLog), "MoxLog", code, openLog.path);
  return false;
}

bool RecordFailed(int module, int code) {
  Fail(module, "MoxLog", code, std::string());
  return false;
}

}  // namespace moxtrace::trace

int MoxTraceLastError(char* text, unsigned size) {
  const int code = moxtrace::platform::ThreadFailureCode();
  if (text != nullptr && size != 0) {
    const char* reason = moxtrace::trace::FailureText(code);
    const std::size_t length = std::strlen(reason);
    const std::size_t kept = length < size - 1u ? length : size - 1u;
    std::memcpy(text, reason, kept);
    text[kept] = '\0';
  }
  return code;
}
