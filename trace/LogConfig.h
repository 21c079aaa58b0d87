// The configuration file beside the executable, and how its values become
// paths. The file is read afresh on every open; nothing of it is cached.
#ifndef MOXTRACE_TRACE_LOGCONFIG_H_
#define MOXTRACE_TRACE_LOGCONFIG_H_

#include <cstddef>
#include <string>

#include "platform/Platform.h"

namespace moxtrace::trace {

inline constexpr const char* kConfigFileName = "MoxTraceCfg.ini";
inline constexpr const char* kGlobalSection = "GLOBALINFO";
inline constexpr const char* kRootKey = "TraceFileRoot";
inline constexpr const char* kModeKey = "tracemode";
inline constexpr const char* kFileNameKey = "tracefilename";
inline constexpr const char* kLevelKey = "tracelevel";
// The queue's size in KiB, in the module's section or, as the default, in
// kGlobalSection; 0 or absent: synchronous writes.
inline constexpr const char* kQueueKey = "tracequeue";
// A module's log is on only for exactly this "tracemode".
inline constexpr const char* kModeOpen = "open";

// The longest configuration file path: the longest path of the platform.
inline constexpr std::size_t kMaxConfigPath = platform::kMaxPath;

// The configuration file's path for the executable at `executablePath`: the
// path cut after its last `separator`, followed by kConfigFileName. Empty
// when `executablePath` is empty or the result would exceed kMaxConfigPath.
std::string ConfigPathFor(const std::string& executablePath, char separator);

// The configuration file of the running process, or empty as above.
std::string ConfigFilePath();

// The log root followed directly by the file name, with no separator put
// between them; empty when that is longer than the longest log path, as a
// cut path would name a file nobody asked for.
std::string JoinLogPath(const std::string& root, const std::string& fileName);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_LOGCONFIG_H_
