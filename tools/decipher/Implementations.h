// The implementations of the chain, and the choice among them: the widest
// that the processor runs, unless MOXLOG_DECIPHER names one (for tests and
// measurements).
#ifndef MOXTRACE_TOOLS_DECIPHER_IMPLEMENTATIONS_H_
#define MOXTRACE_TOOLS_DECIPHER_IMPLEMENTATIONS_H_

#include <string>
#include <string_view>
#include <vector>

#include "tools/decipher/Decipher.h"

namespace moxtrace::tools::decipher {

inline constexpr const char* kForceVariable = "MOXLOG_DECIPHER";

const Implementation& ScalarImplementation();
const Implementation& Sse2Implementation();
const Implementation& Avx2Implementation();
const Implementation& Avx512Implementation();

// All of them, narrowest first, whether supported here or not.
const std::vector<const Implementation*>& AllImplementations();

// The one named, or null.
const Implementation* FindImplementation(std::string_view name);

// The widest supported one, or the one that `forced` names when it is not
// null or empty. Null, with the reason in `error`, when `forced` names none
// or one this processor cannot run.
const Implementation* ChooseImplementation(const char* forced, std::string* error);

// ChooseImplementation with MOXLOG_DECIPHER from the environment.
const Implementation* ChooseImplementationFromEnvironment(std::string* error);

}  // namespace moxtrace::tools::decipher

#endif  // MOXTRACE_TOOLS_DECIPHER_IMPLEMENTATIONS_H_
