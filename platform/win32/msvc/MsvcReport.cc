// CMoxReport under the Microsoft C++ ABI, for hosts built with Microsoft's
// compiler: the entry points whose convention differs from GCC's, and the
// vftable with run-time type information in the Microsoft x86 layout.
// MoxTrace.def exports them under their decorated names, beside the members
// whose GCC convention is already Microsoft's, which it exports as aliases.
//
// A report made by a Microsoft-built host carries this vftable; one made by a
// MinGW host, GCC's vtable. The class's code never calls through either: its
// only virtual member is the destructor, which it never calls itself.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "MoxTrace.h"

// Microsoft's member functions are thiscall: `this` in ECX, the arguments on
// the stack, popped by the callee, the result in EAX. fastcall takes its first
// two arguments in ECX and EDX and the rest alike, so a fastcall function
// whose second parameter is an unused stand-in for EDX is such a member, and
// its address is a plain function pointer, as a vftable slot needs.
#define MOXTRACE_MSVC_MEMBER __attribute__((fastcall))

// The entry points, under plain symbol names for MoxTrace.def.
extern "C" {
void* MOXTRACE_MSVC_MEMBER MsvcConstruct(void* self,
                                         void* edx) __asm__("_moxtrace_msvc_construct");
void* MOXTRACE_MSVC_MEMBER
MsvcCopyConstruct(void* self, void* edx,
                  const CMoxReport* other) __asm__("_moxtrace_msvc_copy_construct");
void MOXTRACE_MSVC_MEMBER MsvcDestruct(void* self,
                                       void* edx) __asm__("_moxtrace_msvc_destruct");
void* MOXTRACE_MSVC_MEMBER MsvcDeletingDestruct(
    void* self, void* edx, unsigned flags) __asm__("_moxtrace_msvc_deleting_destruct");
// The class's inline placement forms, which a host built without
// optimisation calls through the DLL: alone and for arrays alike.
void* MsvcPlacementNew(size_t size,
                       void* storage) __asm__("_moxtrace_msvc_new_placement");
void MsvcPlacementDelete(void* block,
                         void* storage) __asm__("_moxtrace_msvc_delete_placement");
}

namespace {

// Run-time type information, as Microsoft's x86 compilers lay it out. typeid
// reads the type descriptor through the locator in the word before slot 0;
// dynamic_cast walks the class hierarchy and compares type names.
struct TypeDescriptor {
  const void* typeInfoVftable;  // ??_7type_info@@6B@ of the C runtime
  void* spare;
  char name[17];
};

struct ClassHierarchyDescriptor;

struct BaseClassDescriptor {
  const TypeDescriptor* type;
  uint32_t containedBases;
  int32_t memberDisplacement;   // where the base lies in the object
  int32_t vbtableDisplacement;  // -1: not a virtual base
  int32_t vbtableOffset;
  uint32_t attributes;
  const ClassHierarchyDescriptor* hierarchy;
};

struct ClassHierarchyDescriptor {
  uint32_t signature;
  uint32_t attributes;  // 0: no multiple or virtual inheritance
  uint32_t baseCount;   // the class itself included
  const BaseClassDescriptor* const* bases;
};

struct CompleteObjectLocator {
  uint32_t signature;  // 0: absolute pointers, as on x86
  uint32_t offset;     // of this vftable in the complete object
  uint32_t constructorOffset;
  const TypeDescriptor* type;
  const ClassHierarchyDescriptor* hierarchy;
};

// The base class descriptor has a hierarchy pointer of its own.
constexpr uint32_t kBaseHasHierarchy = 0x40;

// Written once, while the DLL loads (below): the vftable of type_info lies in
// the C runtime.
TypeDescriptor gTypeDescriptor = {nullptr, nullptr, ".?AVCMoxReport@@"};

extern const ClassHierarchyDescriptor kHierarchy;
const BaseClassDescriptor kSelfAsBase = {&gTypeDescriptor,  0,          0, -1, 0,
                                         kBaseHasHierarchy, &kHierarchy};
// Null-terminated, as Microsoft's compilers emit it.
const BaseClassDescriptor* const kBases[] = {&kSelfAsBase, nullptr};
const ClassHierarchyDescriptor kHierarchy = {0, 0, 1, kBases};
const CompleteObjectLocator kLocator = {0, 0, 0, &gTypeDescriptor, &kHierarchy};

// msvcrt.dll exports the vftable of its type_info as data. Wine's msvcrt.dll
// does not; the pointer stays null there, which typeid and dynamic_cast never
// read, since they compare type names.
bool ResolveTypeInfoVftable() {
  const HMODULE runtime = ::GetModuleHandleA("msvcrt.dll");
  if (runtime != nullptr) {
    gTypeDescriptor.typeInfoVftable =
        reinterpret_cast<const void*>(::GetProcAddress(runtime, "??_7type_info@@6B@"));
  }
  return gTypeDescriptor.typeInfoVftable != nullptr;
}
[[maybe_unused]] const bool kTypeInfoVftableResolved = ResolveTypeInfoVftable();

}  // namespace

// The vftable: the locator, then the one slot, the deleting destructor. Its
// exported name, ??_7CMoxReport@@6B@, means the address of slot 0, which is
// what a report's vtable pointer holds; the assembler names that word.
struct MsvcVftable {
  const CompleteObjectLocator* locator;
  void*(MOXTRACE_MSVC_MEMBER* deletingDestructor)(void*, void*, unsigned);
};
extern "C" const MsvcVftable moxtrace_msvc_vftable_block = {&kLocator,
                                                            &MsvcDeletingDestruct};
__asm__(
    ".globl _moxtrace_msvc_vftable\n\t"
    ".set _moxtrace_msvc_vftable, _moxtrace_msvc_vftable_block + 4");

namespace {

void UseMsvcVftable(void* report) {
  const void* const vftable = &moxtrace_msvc_vftable_block.deletingDestructor;
  std::memcpy(report, &vftable, sizeof vftable);
}

}  // namespace

// Microsoft's constructors return `this`.
void* MsvcConstruct(void* self, void* /*edx*/) {
  new (self) CMoxReport();
  UseMsvcVftable(self);
  return self;
}

void* MsvcCopyConstruct(void* self, void* /*edx*/, const CMoxReport* other) {
  new (self) CMoxReport(*other);
  UseMsvcVftable(self);
  return self;
}

// The destructor as the host calls it by name: not virtually, freeing nothing.
void MsvcDestruct(void* self, void* /*edx*/) {
  static_cast<CMoxReport*>(self)->CMoxReport::~CMoxReport();
}

// Slot 0. Flag bit 0: free the memory; bit 1: `self` is the first element of
// an array made by new[], whose element count lies in the word before it.
// The result is the start of the memory block. The memory goes back to the
// class's own heap, where its operator new and new[] took it: the host's
// `new CMoxReport` and `new CMoxReport[n]` call those, exported by the DLL.
void* MsvcDeletingDestruct(void* self, void* /*edx*/, unsigned flags) {
  constexpr unsigned kFree = 1;
  constexpr unsigned kArray = 2;
  auto* const report = static_cast<CMoxReport*>(self);
  if ((flags & kArray) == 0) {
    report->CMoxReport::~CMoxReport();
    if ((flags & kFree) != 0) {
      CMoxReport::operator delete(self);
    }
    return self;
  }
  void* const block = static_cast<char*>(self) - sizeof(uint32_t);
  uint32_t count = 0;
  std::memcpy(&count, block, sizeof count);
  // Elements are destroyed in the reverse order of their construction.
  while (count > 0) {
    --count;
    report[count].CMoxReport::~CMoxReport();
  }
  if ((flags & kFree) != 0) {
    CMoxReport::operator delete[](block);
  }
  return block;
}

void* MsvcPlacementNew(size_t size, void* storage) {
  return CMoxReport::operator new(size, storage);
}

void MsvcPlacementDelete(void* block, void* storage) {
  CMoxReport::operator delete(block, storage);
}
