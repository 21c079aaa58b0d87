// The calling thread's failure code, the debugger's output and a line
// appended to a named file: the platform services behind the library's
// failure reasons. The slot holds
// one int per thread and nothing else (never a key, never a pointer to
// memory of the library), so a thread that ends or a library that unloads
// leaves nothing behind.
#ifndef MOXTRACE_PLATFORM_FAILURESLOT_H_
#define MOXTRACE_PLATFORM_FAILURESLOT_H_

namespace moxtrace::platform {

// The calling thread's code; 0 in a thread that never set one.
int ThreadFailureCode();
void SetThreadFailureCode(int code);

// Hands one line of text (UTF-8, without its line end) to the debugger:
// OutputDebugString on Windows, which a debugger or DebugView shows;
// nothing elsewhere.
void WriteDebuggerLine(const char* line);

// Appends `line` and a line end to the file at `path` (created when
// missing) in one write, and closes it again. Never blocks on the open: a
// FIFO without a reader, or a pipe without a server, is passed over, and so
// is any failure.
void AppendDebugLine(const char* path, const char* line);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_FAILURESLOT_H_
