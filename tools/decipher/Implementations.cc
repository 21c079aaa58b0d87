// Choosing the implementation of the chain.
#include "tools/decipher/Implementations.h"

#include <cstdlib>

namespace moxtrace::tools::decipher {

// Picks the Implementation that runs the chains, from a fixed list built once on first use. A
// given name is looked up in that list and returned only if the processor supports it, with no
// fallback to another. Without a name the choice relies on the list's order, so a new entry has to
// go in by width.
const std::vector<const Implementation*>& AllImplementations() {
  static const std::vector<const Implementation*> all = {
      &ScalarImplementation(), &Sse2Implementation(), &Avx2Implementation(),
      &Avx512Implementation()};
  return all;
}

const Implementation* FindImplementation(std::string_view name) {
  for (const Implementation* implementation : AllImplementations()) {
    if (implementation->name() == name) {
      return implementation;
    }
  }
  return nullptr;
}

const Implementation* ChooseImplementation(const char* forced, std::string* error) {
  if (forced != nullptr && *forced != '\0') {
    const Implementation* implementation = FindImplementation(forced);
    if (implementation == nullptr) {
      *error = std::string(kForceVariable) + "=" + forced +
               ": not one of scalar, sse2, avx2, avx512";
      return nullptr;
    }
    if (!implementation->supported()) {
      *error =
          std::string(kForceVariable) + "=" + forced + ": this processor cannot run it";
      return nullptr;
    }
    return implementation;
  }
  const auto& all = AllImplementations();
  // Walks from the wide end: with AVX2 but no AVX-512, avx512 is passed over and avx2 is returned.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if ((*it)->supported()) {
      return *it;
    }
  }
  return &ScalarImplementation();
}

const Implementation* ChooseImplementationFromEnvironment(std::string* error) {
  return ChooseImplementation(std::getenv(kForceVariable), error);
}

}  // namespace moxtrace::tools::decipher
