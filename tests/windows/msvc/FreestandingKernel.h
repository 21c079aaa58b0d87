// What the freestanding hosts built by clang in Microsoft mode take from
// kernel32.dll, declared as the system exports it (stdcall): a private heap,
// and raising and handling an exception. kernel32.def lists the same names
// for the import library.
#ifndef MOXTRACE_TESTS_WINDOWS_MSVC_FREESTANDINGKERNEL_H_
#define MOXTRACE_TESTS_WINDOWS_MSVC_FREESTANDINGKERNEL_H_

#include <stddef.h>

#if defined(__cplusplus)
extern "C" {
#endif
typedef void* HANDLE;

__declspec(dllimport) HANDLE
    __stdcall HeapCreate(unsigned long options, size_t initial, size_t maximum);
__declspec(dllimport) void* __stdcall HeapAlloc(HANDLE heap, unsigned long flags,
                                                size_t bytes);
__declspec(dllimport) int __stdcall HeapFree(HANDLE heap, unsigned long flags,
                                             void* block);

// The exception records of the vectored handlers, as far as a host reads them.
typedef struct EXCEPTION_RECORD {
  unsigned long ExceptionCode;
  unsigned long ExceptionFlags;
  struct EXCEPTION_RECORD* ExceptionRecord;
  void* ExceptionAddress;
  unsigned long NumberParameters;
  unsigned long ExceptionInformation[15];
} EXCEPTION_RECORD;
typedef struct EXCEPTION_POINTERS {
  EXCEPTION_RECORD* ExceptionRecord;
  void* ContextRecord;
} EXCEPTION_POINTERS;
typedef long(__stdcall* PVECTORED_EXCEPTION_HANDLER)(EXCEPTION_POINTERS* pointers);
#define EXCEPTION_CONTINUE_EXECUTION (-1)
#define EXCEPTION_CONTINUE_SEARCH 0

__declspec(dllimport) void* __stdcall AddVectoredExceptionHandler(
    unsigned long first, PVECTORED_EXCEPTION_HANDLER handler);
__declspec(dllimport) unsigned long __stdcall RemoveVectoredExceptionHandler(
    void* handle);
__declspec(dllimport) void __stdcall RaiseException(unsigned long code,
                                                    unsigned long flags,
                                                    unsigned long count,
                                                    const unsigned long* arguments);
__declspec(dllimport) HANDLE __stdcall LoadLibraryA(const char* name);
#if defined(__cplusplus)
}
#endif

#endif  // MOXTRACE_TESTS_WINDOWS_MSVC_FREESTANDINGKERNEL_H_
