// The C runtime's free as MoxTrace.dll's own code and the runtime linked
// into it call it: a block freed while the process is ending is left as it
// is. ExitProcess ends every other thread wherever it is, one of them
// perhaps inside the heap with its lock held, and then runs the DLL's exit
// functions, whose runtime frees its table of them: under Wine that free
// then waits on the dead holder for ever, and the process never ends. The
// system takes back the memory anyway. Linked into the DLL only, with the
// linker wrapping free (cmake/WindowsImage.cmake).
#include "platform/Mutex.h"

// The linker's names: the runtime's free, and the one called in its place.
extern "C" void __real_free(void* block);  // NOLINT: the linker's name
extern "C" void __wrap_free(void* block);  // NOLINT: the linker's name

extern "C" void __wrap_free(void* block) {  // NOLINT: the linker's name
  if (block != nullptr && !moxtrace::platform::ProcessEnding()) {
    __real_free(block);
  }
}
