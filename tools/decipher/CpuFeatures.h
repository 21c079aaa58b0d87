// What the processor and its operating system can run, asked once.
#ifndef MOXTRACE_TOOLS_DECIPHER_CPUFEATURES_H_
#define MOXTRACE_TOOLS_DECIPHER_CPUFEATURES_H_

namespace moxtrace::tools::decipher {

struct CpuFeatures {
  bool sse2 = false;
  bool avx2 = false;
  bool avx512 = false;  // AVX-512 F and BW
};

const CpuFeatures& DetectedCpuFeatures();

}  // namespace moxtrace::tools::decipher

#endif  // MOXTRACE_TOOLS_DECIPHER_CPUFEATURES_H_
