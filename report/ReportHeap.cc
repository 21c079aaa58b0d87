// CMoxReport's own allocation functions: every report that the host makes
// with new, alone or in an array, is allocated and freed here, by the C
// runtime that the library itself uses, whatever heap the host has.
#include <cstdlib>

#include "MoxTrace.h"

namespace {
// A zero-byte request still gets a block of its own, as operator new must.
void* Allocate(size_t size) noexcept { return std::malloc(size != 0 ? size : 1); }
}  // namespace

void* CMoxReport::operator new(size_t size) noexcept { return Allocate(size); }

void* CMoxReport::operator new[](size_t size) noexcept { return Allocate(size); }

void CMoxReport::operator delete(void* block) noexcept { std::free(block); }

void CMoxReport::operator delete[](void* block) noexcept { std::free(block); }
