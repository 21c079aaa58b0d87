// The operating-system services that the trace log and the report use. This
// folder is the only place that knows the operating system: one
// implementation per platform, picked by CMake. Everything here returns plain
// data and reports failure by value; nothing throws.
#ifndef MOXTRACE_PLATFORM_PLATFORM_H_
#define MOXTRACE_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace moxtrace::platform {

// The longest executable path, profile value and log path, in characters,
// that the trace log accepts (the fixed buffers of 256 and 260 characters).
inline constexpr std::size_t kMaxExecutablePath = 255;
inline constexpr std::size_t kMaxProfileValue = 255;
inline constexpr std::size_t kMaxLogPath = 259;

struct LocalTime {
  int hour = 0;  // 0 to 23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// The separator that ends a directory in a path: '\\' on Windows, '/' else.
char PathSeparator();

// The full path of the running executable. Empty when it cannot be had or is
// longer than kMaxExecutablePath characters: a cut path would name another
// directory.
std::string ExecutablePath();

// Reads a value as the private-profile functions of Win32 do: the value of
// `key` in `section` of the INI file at `file`, cut to kMaxProfileValue
// characters; empty when the file, section or key is missing.
std::string ReadProfileString(const char* section, const char* key,
                              const std::string& file);

// Reads an integer the way GetPrivateProfileIntA does; `fallback` when the
// key is missing or its value empty.
int ReadProfileInt(const char* section, const char* key, int fallback,
                   const std::string& file);

// Creates one directory level; its parent must exist. Failure (for instance
// because it exists) is ignored, as the caller has no use for it.
void MakeDirectory(const std::string& path);

// The local time of day, from the system clock or the test clock.
LocalTime CurrentLocalTime();

// The 32-bit millisecond tick counter; it wraps about every 49.7 days.
uint32_t TickCount();

// A log file opened for appending in binary mode, created when missing and
// not inherited by child processes.
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  // Appends n bytes in one write of the operating system, so that a crash or
  // a second appender on the same file never splits them. The result is not
  // reported: the trace log has no use for it.
  virtual void Append(const void* data, std::size_t n) = 0;
};

// nullptr when the file cannot be opened.
std::unique_ptr<AppendFile> OpenAppendFile(const std::string& path);

// Test seam: a clock that stands in for the system's local time and tick
// counter while it is installed.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() const = 0;
  virtual uint32_t Ticks() const = 0;
};

// Installs `clock` (which must outlive its use) in place of the system's;
// nullptr restores the system's. Not for concurrent use with the readers.
void SetClockForTesting(const Clock* clock);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_PLATFORM_H_
