// Once-only initialisation through the kernel's one-time initialisation,
// which needs no thread library and no allocation.
#include "platform/Once.h"

#include <windows.h>

#include "platform/Mutex.h"

namespace moxtrace::platform {
namespace {

struct Call {
  void (*function)(void*);
  void* context;
};

BOOL CALLBACK RunCall(PINIT_ONCE /*once*/, PVOID parameter, PVOID* /*result*/) {
  const Call* call = static_cast<const Call*>(parameter);
  call->function(call->context);
  return TRUE;
}

}  // namespace

static_assert(sizeof(INIT_ONCE) == sizeof(void*), "an INIT_ONCE is one pointer");

void Once::RunOnce(void** state, void (*call)(void*), void* context) {
  // While the process ends, a first run that an ended thread began would be
  // waited for without end, so the work is skipped then: the library's
  // once-only work is a convenience (making the log root), and an open goes
  // on without it.
  if (ProcessEnding()) {
    return;
  }
  Call run{call, context};
  ::InitOnceExecuteOnce(reinterpret_cast<PINIT_ONCE>(state), RunCall, &run, nullptr);
}

}  // namespace moxtrace::platform
