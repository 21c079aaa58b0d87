// The key built into the library, in a file of its own: the one source that
// the build-time key reaches, so that a test program can be linked with a
// key of its own and everything else compiled once.
#include "trace/LogKey.h"

#ifndef MOXTRACE_DEFAULT_LOG_KEY
#define MOXTRACE_DEFAULT_LOG_KEY ""
#endif

namespace moxtrace::trace {

const char* BuiltInLogKeyText() { return MOXTRACE_DEFAULT_LOG_KEY; }

}  // namespace moxtrace::trace
