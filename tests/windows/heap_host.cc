// A host with a heap of its own, built twice like the report host: by MinGW
// g++ and by clang in Microsoft mode. Its global operator new and delete use
// a private Win32 heap (HeapCreate) and count the blocks, as a host on
// another C runtime or allocator would. Reports made with new, alone, in
// arrays, derived, owned by a unique pointer or placed, come from the
// library's heap and go back to it: the host's heap sees none of them, a
// free on it never fails, and its own blocks balance. Each check prints
// "name: value"; the exit status is the number of checks that failed.
#if defined(_MSC_VER)
#include "windows/msvc/FreestandingKernel.h"
#include "windows/msvc/FreestandingRuntime.h"
#else
#include <windows.h>

#include <cstdio>
#include <memory>
#include <new>
#endif

#include "MoxTrace.h"

#if defined(_MSC_VER)
// The tag of the nothrow forms, as <new> completes it.
namespace std {
struct nothrow_t {
  explicit nothrow_t() = default;
};
}  // namespace std

// The type descriptor of HostReport points at the vftable of type_info,
// which lies in the C runtime of a Microsoft-built program; none here.
extern "C" const void* const HostTypeInfoVftable[1] __asm__("??_7type_info@@6B@") = {
    nullptr};
#endif

namespace {

int failures = 0;

void Check(const char* name, unsigned long value, unsigned long expected) {
  printf("%s: %lu\n", name, value);
  if (value != expected) {
    printf("FAILED %s: expected %lu\n", name, expected);
    ++failures;
  }
}

// The host's heap and what went through it.
struct HostHeap {
  HANDLE heap;
  unsigned long allocated;
  unsigned long freed;
  unsigned long refusedFrees;  // HeapFree failed: a block of another heap
};
HostHeap gHeap = {nullptr, 0, 0, 0};

void* HostAllocate(size_t size) {
  if (gHeap.heap == nullptr) {
    gHeap.heap = HeapCreate(0, 0, 0);
  }
  ++gHeap.allocated;
  return HeapAlloc(gHeap.heap, 0, size != 0 ? size : 1);
}

void HostFree(void* block) {
  if (block == nullptr) {
    return;
  }
  ++gHeap.freed;
  if (!HeapFree(gHeap.heap, 0, block)) {
    ++gHeap.refusedFrees;
  }
}

class HostReport : public CMoxReport {
 public:
  explicit HostReport(int* destroyed) : destroyed_(destroyed) {}
  HostReport(const HostReport&) = delete;
  HostReport& operator=(const HostReport&) = delete;
  ~HostReport() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

// What the host's heap did during one check: nothing, for reports.
class HeapUntouched {
 public:
  explicit HeapUntouched(const char* name)
      : name_(name), allocated_(gHeap.allocated), freed_(gHeap.freed) {}
  HeapUntouched(const HeapUntouched&) = delete;
  HeapUntouched& operator=(const HeapUntouched&) = delete;
  ~HeapUntouched() {
    Check(name_, (gHeap.allocated - allocated_) + (gHeap.freed - freed_), 0);
  }

 private:
  const char* name_;
  unsigned long allocated_;
  unsigned long freed_;
};

#if defined(_MSC_VER)
// What std::unique_ptr<T> does with its object, for a host without a library.
template <typename T>
class UniquePointer {
 public:
  explicit UniquePointer(T* object) : object_(object) {}
  UniquePointer(const UniquePointer&) = delete;
  UniquePointer& operator=(const UniquePointer&) = delete;
  ~UniquePointer() { delete object_; }
  T* operator->() const { return object_; }

 private:
  T* object_;
};
template <typename T>
UniquePointer<T> MakeUnique() {
  return UniquePointer<T>(new T());
}
#else
template <typename T>
using UniquePointer = std::unique_ptr<T>;
template <typename T>
UniquePointer<T> MakeUnique() {
  return std::make_unique<T>();
}
#endif

unsigned long Takes(CMoxReport* report) {
  return static_cast<unsigned long>(report->WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, 5));
}

void CheckHostHeapCounts() {
  // The host's own objects do go to its heap, and come back.
  const unsigned long before = gHeap.allocated;
  int* own = new int(7);
  Check("host block on the host heap", gHeap.allocated - before, 1);
  delete own;
}

void CheckNewAndDelete() {
  const HeapUntouched untouched("host heap untouched by new, delete");
  CMoxReport* single = new CMoxReport;
  Check("new gives a report", single != nullptr && Takes(single) == 1 ? 1 : 0, 1);
  delete single;
}

void CheckArrays() {
  const HeapUntouched untouched("host heap untouched by new[], delete[]");
  CMoxReport* several = new CMoxReport[3];
  Check("new[] gives reports", Takes(&several[2]) + Takes(&several[0]), 2);
  delete[] several;
}

void CheckDerived() {
  const HeapUntouched untouched("host heap untouched by a derived class");
  int destroyed = 0;
  CMoxReport* derived = new HostReport(&destroyed);
  Check("derived takes samples", Takes(derived), 1);
  delete derived;
  Check("derived deleted through the base", static_cast<unsigned long>(destroyed), 1);
  HostReport* direct = new HostReport(&destroyed);
  delete direct;
  Check("derived deleted as itself", static_cast<unsigned long>(destroyed), 2);
}

void CheckOwners() {
  const HeapUntouched untouched("host heap untouched by unique pointers");
  UniquePointer<CMoxReport> made = MakeUnique<CMoxReport>();
  UniquePointer<CMoxReport> wrapped(new CMoxReport);
  Check("unique pointers hold reports",
        Takes(made.operator->()) + Takes(wrapped.operator->()), 2);
}

void CheckNothrow() {
  const HeapUntouched untouched("host heap untouched by nothrow new");
  const std::nothrow_t nothrow;
  CMoxReport* single = new (nothrow) CMoxReport;
  CMoxReport* several = new (nothrow) CMoxReport[2];
  Check("nothrow new gives reports", Takes(single) + Takes(&several[1]), 2);
  delete single;
  delete[] several;
}

// Placement into the host's own storage: the host's heap holds it, and the
// host's delete frees it after an explicit destructor call.
void CheckPlacement() {
  const unsigned long allocated = gHeap.allocated;
  const unsigned long freed = gHeap.freed;
  void* storage = ::operator new(sizeof(CMoxReport));
  CMoxReport* placed = new (storage) CMoxReport();
  Check("placed report takes samples", Takes(placed), 1);
  placed->~CMoxReport();
  ::operator delete(storage);
  Check("placement storage from the host heap, and back",
        (gHeap.allocated - allocated) + (gHeap.freed - freed), 2);
}

#if defined(_MSC_VER)
// Slot 0 of the vftable as Microsoft's compiler calls it: flags 1 for
// `delete p`, flags 3 for `delete[] p` of an array made by new[] (clang calls
// the class's operator delete[] itself instead).
using DeletingDestructor = void*(__thiscall*)(void* self, unsigned flags);

DeletingDestructor SlotZero(const void* report) {
  return *static_cast<const DeletingDestructor* const*>(report)[0];
}

void CheckSlotZero() {
  const HeapUntouched untouched("host heap untouched by slot 0");
  CMoxReport* single = new CMoxReport;
  Check("slot 0, flags 1, gives the block", SlotZero(single)(single, 1) == single ? 1 : 0,
        1);
  CMoxReport* several = new CMoxReport[3];
  void* const block = reinterpret_cast<unsigned char*>(several) - sizeof(size_t);
  Check("slot 0, flags 3, gives the block",
        SlotZero(several)(several, 3) == block ? 1 : 0, 1);
}
#endif

int RunChecks() {
  CheckHostHeapCounts();
  CheckNewAndDelete();
  CheckArrays();
  CheckDerived();
  CheckOwners();
  CheckNothrow();
  CheckPlacement();
#if defined(_MSC_VER)
  CheckSlotZero();
#endif
  Check("host heap balanced", gHeap.allocated - gHeap.freed, 0);
  Check("host frees refused", gHeap.refusedFrees, 0);
  if (failures == 0) {
    printf("[  PASSED  ] done\n");
  }
  return failures;
}

}  // namespace

// The host's global allocation functions: every new of the program that no
// class replaces.
void* operator new(size_t size) { return HostAllocate(size); }
void* operator new[](size_t size) { return HostAllocate(size); }
void operator delete(void* block) noexcept { HostFree(block); }
void operator delete[](void* block) noexcept { HostFree(block); }
void operator delete(void* block, size_t) noexcept { HostFree(block); }
void operator delete[](void* block, size_t) noexcept { HostFree(block); }

#if defined(_MSC_VER)
extern "C" void __cdecl HostMain() { exit(RunChecks()); }
#else
int main() { return RunChecks(); }
#endif
