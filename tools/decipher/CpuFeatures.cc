// The compiler's processor query also checks that the operating system
// saves the wide registers (XGETBV), so a feature reported here can be used.
#include "tools/decipher/CpuFeatures.h"

#include "tools/decipher/TargetRegion.h"

namespace moxtrace::tools::decipher {
namespace {

CpuFeatures Detect() {
  CpuFeatures features;
#if MOXLOG_X86
  __builtin_cpu_init();
  features.sse2 = __builtin_cpu_supports("sse2") != 0;
  features.avx2 = __builtin_cpu_supports("avx2") != 0;
  features.avx512 =
      __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
#endif
  return features;
}

}  // namespace

const CpuFeatures& DetectedCpuFeatures() {
  static const CpuFeatures features = Detect();
  return features;
}

}  // namespace moxtrace::tools::decipher
