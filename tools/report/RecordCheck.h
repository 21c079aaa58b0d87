// Whether 212 bytes can be a gross report that the library handed out: the
// invariants every such record holds, so that `--record` on any other bytes
// (a log, a dump's text) says so rather than reading calls out of them.
#ifndef MOXTRACE_TOOLS_REPORT_RECORDCHECK_H_
#define MOXTRACE_TOOLS_REPORT_RECORDCHECK_H_

#include <string>

namespace moxtrace::tools {

// Empty when the record holds every invariant, else the first it breaks:
// - a histogram word is 0, or its four shares lie in 0 to 100 and add to 97
//   to 100 (each share is cut down on its own, losing less than 1);
// - a copied sample count is 0 exactly when its word is (the count of the
//   inside send bit rate may hold the longest video gap instead);
// - the reserved bytes, the four fields nothing writes and the upper three
//   bytes of ulDisplayType are 0;
// - the resend share is at most 100.
std::string GrossRecordProblem(const unsigned char* bytes);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_RECORDCHECK_H_
