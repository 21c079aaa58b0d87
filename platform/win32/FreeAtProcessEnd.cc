// The C runtime's free as MoxTrace.dll's own code and the runtime linked
// into it call it: a block freed while the process is ending is left as it
// is. ExitProcess ends every other thread wherever it is, one of them
// perhaps inside the heap with its lock held, and then runs the DLL's exit
// functions, whose runtime frees its table of them: under Wine that free
// then waits on the dead holder for ever, and the process never ends. The
// system takes back the memory anyway. Linked into the DLL only, with the
// linker wrapping the import (cmake/WindowsImage.cmake).
#include <windows.h>

#include "platform/Mutex.h"

using FreeFunction = void(__cdecl*)(void*);

// The linker's names: the import's pointer, and the one called in its place.
extern "C" FreeFunction g_systemFree asm("___real__imp__free");
extern "C" FreeFunction g_freeUnlessEnding asm("___wrap__imp__free");

namespace {

void __cdecl FreeUnlessEnding(void* block) {
  if (block != nullptr && !moxtrace::platform::ProcessEnding()) {
    g_systemFree(block);
  }
}

}  // namespace

FreeFunction g_freeUnlessEnding = FreeUnlessEnding;
