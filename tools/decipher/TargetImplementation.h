// An instruction set's path as an Implementation: its name, its width, the
// processor feature it needs and its lane loop, compiled in its own file
// for its own target.
#ifndef MOXTRACE_TOOLS_DECIPHER_TARGETIMPLEMENTATION_H_
#define MOXTRACE_TOOLS_DECIPHER_TARGETIMPLEMENTATION_H_

#include <cstddef>
#include <string_view>

#include "tools/decipher/CpuFeatures.h"
#include "tools/decipher/Decipher.h"
#include "tools/decipher/Implementations.h"

namespace moxtrace::tools::decipher {

class TargetImplementation final : public Implementation {
 public:
  using RunFunction = void (*)(const ChainJob* jobs, std::size_t count,
                               const KeyWords& key);

  // `run` is null where the program is not built for the instruction set's
  // processors: the path is then never supported, and a caller that runs it
  // anyway gets the portable path's result.
  constexpr TargetImplementation(std::string_view name, std::size_t lanes,
                                 bool CpuFeatures::*feature, RunFunction run)
      : name_(name), lanes_(lanes), feature_(feature), run_(run) {}

  std::string_view name() const override { return name_; }
  std::size_t lanes() const override { return lanes_; }
  bool supported() const override {
    return run_ != nullptr && DetectedCpuFeatures().*feature_;
  }
  void RunChains(const ChainJob* jobs, std::size_t count,
                 const KeyWords& key) const override {
    if (run_ != nullptr) {
      run_(jobs, count, key);
    } else {
      ScalarImplementation().RunChains(jobs, count, key);
    }
  }

 private:
  std::string_view name_;
  std::size_t lanes_;
  bool CpuFeatures::*feature_;
  RunFunction run_;
};

}  // namespace moxtrace::tools::decipher

#endif  // MOXTRACE_TOOLS_DECIPHER_TARGETIMPLEMENTATION_H_
