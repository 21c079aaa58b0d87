// The global allocation functions of MoxTrace.dll, for the library and the
// C++ runtime linked into it; the host's own are not touched. Linked into
// the DLL only.
//
// Reporting a failed allocation by throwing std::bad_alloc needs heap memory
// in this runtime: the exception state of a thread is allocated on its first
// use, and when that fails the runtime aborts, ending the host. So an
// allocation that the C runtime's heap refuses is served from a fixed reserve
// of the DLL instead, and the open fails or succeeds as the rest of it says.
// The library's needs are bounded: about 1 KiB for each open module and at
// most about 40 KiB while one module is opened (its tail repair included),
// so the reserve keeps every module open and several opens at once going
// with the heap exhausted. Only a reserve that is used up as well throws.
#include <windows.h>

#include <cstdlib>
#include <new>

#include "platform/ReserveHeap.h"

namespace {

constexpr std::size_t kReserveSize = std::size_t{256} * 1024;

// Zero-initialised statics: usable before any constructor of the DLL runs,
// and their pages cost no memory until the heap first fails.
alignas(moxtrace::platform::ReserveHeap::kAlignment) unsigned char g_reserveBuffer
    [kReserveSize];
moxtrace::platform::ReserveHeap g_reserve(g_reserveBuffer, kReserveSize);
SRWLOCK g_reserveLock = SRWLOCK_INIT;

void* Allocate(std::size_t size) noexcept {
  if (void* block = std::malloc(size != 0 ? size : 1)) {
    return block;
  }
  ::AcquireSRWLockExclusive(&g_reserveLock);
  void* block = g_reserve.Take(size);
  ::ReleaseSRWLockExclusive(&g_reserveLock);
  return block;
}

void Free(void* block) noexcept {
  if (block == nullptr) {
    return;
  }
  if (g_reserve.Owns(block)) {
    ::AcquireSRWLockExclusive(&g_reserveLock);
    g_reserve.Give(block);
    ::ReleaseSRWLockExclusive(&g_reserveLock);
    return;
  }
  std::free(block);
}

void* AllocateOrThrow(std::size_t size) {
  if (void* block = Allocate(size)) {
    return block;
  }
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }
