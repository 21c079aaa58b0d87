// The close of an instruction set's file opened by TargetBegin.h: the lane
// loop over its `Ops`, the end of its target region and namespace, and its
// Implementation. There is deliberately no include guard.
#if MOXLOG_X86
#include "tools/decipher/generic/LaneLoop.h"

void Run(const ChainJob* jobs, std::size_t count, const KeyWords& key) {
  LaneLoop<kRegisters>::Run(jobs, count, key);
}

MOXLOG_UNTARGET_REGION

constexpr TargetImplementation::RunFunction kRun = &Run;
constexpr std::size_t kLanes = Ops::kWidth * kRegisters;
#else
// Not an x86 build: the path is never supported.
constexpr TargetImplementation::RunFunction kRun = nullptr;
constexpr std::size_t kLanes = 0;
#endif

}  // namespace
}  // namespace MOXLOG_TARGET

#define MOXLOG_TARGET_STRING(name) MOXLOG_TARGET_STRING_OF(name)
#define MOXLOG_TARGET_STRING_OF(name) #name

const Implementation& MOXLOG_TARGET_FACTORY() {
  static const TargetImplementation implementation(
      MOXLOG_TARGET_STRING(MOXLOG_TARGET), MOXLOG_TARGET::kLanes,
      &CpuFeatures::MOXLOG_TARGET, MOXLOG_TARGET::kRun);
  return implementation;
}

}  // namespace moxtrace::tools::decipher

#undef MOXLOG_TARGET_STRING_OF
#undef MOXLOG_TARGET_STRING
#undef MOXLOG_TARGET_FACTORY
#undef MOXLOG_TARGET_REGISTERS
#undef MOXLOG_TARGET_ISA
#undef MOXLOG_TARGET
