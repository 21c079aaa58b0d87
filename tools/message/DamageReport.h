// The one line that moxlog writes for a damaged stretch of a log: where it
// starts, what was wrong there, and where reading goes on.
#ifndef MOXTRACE_TOOLS_MESSAGE_DAMAGEREPORT_H_
#define MOXTRACE_TOOLS_MESSAGE_DAMAGEREPORT_H_

#include <string>

#include "tools/frame/RecordScanner.h"

namespace moxtrace::tools {

// `damage` is a kDamage event; `recordsBefore` is the number of records of
// the same file read before it. A file of which not one record deciphers is
// most likely read with the wrong key, and the line says so. The text has
// no line end and names neither the file nor the key.
std::string DescribeDamage(const ScanEvent& damage, uint64_t recordsBefore);

// `failure` is a kReadError event: "cannot read at offset N: REASON".
std::string DescribeReadError(const ScanEvent& failure);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_MESSAGE_DAMAGEREPORT_H_
