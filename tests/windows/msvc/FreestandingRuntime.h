// What the freestanding hosts built by clang in Microsoft mode take from
// msvcrt.dll, declared here as the C runtime exports it: a few C functions
// and, for C++, the type_info members that typeid uses. msvcrt.def lists the
// same names for the import library.
#ifndef MOXTRACE_TESTS_WINDOWS_MSVC_FREESTANDINGRUNTIME_H_
#define MOXTRACE_TESTS_WINDOWS_MSVC_FREESTANDINGRUNTIME_H_

#include <stddef.h>

#if defined(__cplusplus)
extern "C" {
#endif
__declspec(dllimport) int __cdecl printf(const char* format, ...);
__declspec(dllimport) void __cdecl exit(int status);
__declspec(dllimport) int __cdecl strcmp(const char* a, const char* b);
__declspec(dllimport) void* __cdecl memset(void* to, int byte, size_t n);
__declspec(dllimport) void* __cdecl memcpy(void* to, const void* from, size_t n);
#if defined(__cplusplus)
}

// The type descriptor that typeid refers to: a vftable pointer, a spare word
// and the decorated name.
class type_info {
 public:
  __declspec(dllimport) int operator==(const type_info& other) const;
  __declspec(dllimport) const char* raw_name() const;

 private:
  const void* vftable_;
  void* spare_;
  char name_[1];
};
namespace std {
using ::type_info;
}

inline void* operator new(size_t, void* storage) noexcept { return storage; }
#endif

#endif  // MOXTRACE_TESTS_WINDOWS_MSVC_FREESTANDINGRUNTIME_H_
