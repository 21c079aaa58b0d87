// The failure slot on Linux: a thread_local int of trivial type, which
// needs no constructor, no destructor and no key of its own.
#include "platform/FailureSlot.h"

namespace moxtrace::platform {
namespace {

thread_local int t_failureCode = 0;

}  // namespace

int ThreadFailureCode() { return t_failureCode; }

void SetThreadFailureCode(int code) { t_failureCode = code; }

void WriteDebuggerLine(const char* /*line*/) {}

}  // namespace moxtrace::platform
