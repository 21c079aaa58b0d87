// Numbers as the reader's outputs write them for people.
#ifndef MOXTRACE_TOOLS_CALLMODEL_FORMATNUMBER_H_
#define MOXTRACE_TOOLS_CALLMODEL_FORMATNUMBER_H_

#include <cstdint>
#include <string>

namespace moxtrace::reading {

std::string Count(uint32_t value);    // "60"
std::string Percent(uint32_t value);  // "35 %"
std::string Hex(uint32_t value);      // "0x80004005", as the dump writes codes

}  // namespace moxtrace::reading

#endif  // MOXTRACE_TOOLS_CALLMODEL_FORMATNUMBER_H_
