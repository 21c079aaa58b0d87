// Why an open or a record failed: the calling thread's code for
// MoxTraceLastError, and the MOXTRACE_DEBUG lines (one per reason per module
// until the module's next successful open, so a full disk cannot flood).
// Each failure point of the trace log makes one call here; nothing here runs
// on the path of a call that succeeds or is filtered, but for the line of a
// successful open.
#ifndef MOXTRACE_TRACE_FAILURE_H_
#define MOXTRACE_TRACE_FAILURE_H_

#include <string>

#include "platform/Platform.h"
#include "trace/ModuleTable.h"

namespace moxtrace::trace {

// The fixed text of a MOXTRACE_ERROR_* code; "unknown failure" for others.
const char* FailureText(int code);

// The MOXTRACE_ERROR_* code of a write that did not reach the file whole.
int WriteFailureCode(platform::WriteError error);

// An OpenMoxLogFile of `module` failed with `code`; `detail` (a path, or
// empty) goes into the debug line. Returns -1, the open's result.
int OpenFailed(int module, int code, const std::string& detail = std::string());

// No key is in force for an open of `module`. The debug line says when
// MOXTRACE_LOG_KEY is set but is no key (never what it holds), since the
// developer who set it would otherwise look for a key that is missing.
int NoKeyFailed(int module);

// The configuration file at `path` could not be opened: the code from a
// look at the path (missing, no regular file, too large, unreadable).
int ConfigOpenFailed(int module, const std::string& path);

// The log file at `path` could not be opened: the code from a look at it.
int LogOpenFailed(int module, const std::string& path);

// The open of `module` succeeded: clears the thread's code, lets each of
// the module's reasons be said again, and says which file is open.
void OpenSucceeded(int module, const std::string& path);

// The module was open already: clears the thread's code. Returns 0.
int OpenedAlready();

// A MoxLog to `openLog` failed with `code`. Returns false, its result.
bool RecordFailed(const OpenLog& openLog, int code);
// A MoxLog to `module` failed with `code` before it used the module's log.
bool RecordFailed(int module, int code);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_FAILURE_H_
