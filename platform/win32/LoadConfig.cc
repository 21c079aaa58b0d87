// The load-configuration directory of MoxTrace.dll, which the image's
// directory entry points at when the symbol _load_config_used is defined
// (the C runtime Debian packages defines none): lld fills the entry in,
// scripts/pe-finish does after GNU ld. Its one purpose is the SafeSEH table:
// empty, as no code in the image registers a structured exception handler
// (clang and GCC unwind C++ exceptions by DWARF tables on i686 MinGW, and
// the image is marked NO_SEH, see cmake/WindowsImage.cmake), so that the
// system calls no handler in this image. Linked into the DLL only.
#include <windows.h>

#include <cstddef>

namespace {

// IMAGE_LOAD_CONFIG_DIRECTORY32 up to its SEH fields, with the pointer
// fields as pointers so that the table's address is a constant and the
// directory is filled in by the linker, not by code at load.
struct LoadConfig32 {
  DWORD size;
  DWORD timeDateStamp;
  WORD majorVersion;
  WORD minorVersion;
  DWORD globalFlagsClear;
  DWORD globalFlagsSet;
  DWORD criticalSectionDefaultTimeout;
  DWORD deCommitFreeBlockThreshold;
  DWORD deCommitTotalFreeThreshold;
  const void* lockPrefixTable;
  DWORD maximumAllocationSize;
  DWORD virtualMemoryThreshold;
  DWORD processHeapFlags;
  DWORD processAffinityMask;
  WORD csdVersion;
  WORD dependentLoadFlags;
  const void* editList;
  const void* securityCookie;
  const void* seHandlerTable;
  DWORD seHandlerCount;
};
static_assert(sizeof(void*) == 4, "the 32-bit directory");
static_assert(offsetof(LoadConfig32, seHandlerTable) ==
              offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, SEHandlerTable));
static_assert(offsetof(LoadConfig32, seHandlerCount) ==
              offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, SEHandlerCount));
static_assert(sizeof(LoadConfig32) == 0x48);

// The SafeSEH table: no handler.
const DWORD kNoHandlers[1] = {0};

}  // namespace

// The linker finds it by this name; the loader reads it before any code of
// the image runs.
extern "C" __attribute__((used))
const LoadConfig32 _load_config_used = {sizeof(LoadConfig32),
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        nullptr,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        nullptr,
                                        nullptr,
                                        kNoHandlers,
                                        0};
