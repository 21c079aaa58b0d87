// The opening of an instruction set's file, as simdjson brackets its own:
// the headers, the namespace named for the target, its register count, and
// its target region. The file defines before it
//
//   MOXLOG_TARGET            the target's name and namespace: sse2, avx2, ...
//                            (also its CpuFeatures member)
//   MOXLOG_TARGET_ISA        what the region compiles for: "avx2", ...
//   MOXLOG_TARGET_REGISTERS  registers in flight
//   MOXLOG_TARGET_FACTORY    the function of Implementations.h that gives it
//
// then defines its `Ops` (tools/decipher/generic/LaneLoop.h) inside
// #if MOXLOG_X86, and ends with TargetEnd.h. There is deliberately no
// include guard.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tools/decipher/CpuFeatures.h"
#include "tools/decipher/Decipher.h"
#include "tools/decipher/Implementations.h"
#include "tools/decipher/TargetImplementation.h"
#include "tools/decipher/TargetRegion.h"

#if MOXLOG_X86
#include <immintrin.h>
#endif

namespace moxtrace::tools::decipher {
namespace MOXLOG_TARGET {
namespace {

constexpr std::size_t kRegisters = MOXLOG_TARGET_REGISTERS;

#if MOXLOG_X86
MOXLOG_TARGET_REGION(MOXLOG_TARGET_ISA)
#endif
