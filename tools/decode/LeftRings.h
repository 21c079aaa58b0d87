// The rings that a queued module's process left when it was killed: records
// acknowledged to the host that had not reached the log yet. The library's
// next open of the log appends them; until then a reader can show them.
#ifndef MOXTRACE_TOOLS_DECODE_LEFTRINGS_H_
#define MOXTRACE_TOOLS_DECODE_LEFTRINGS_H_

#include <cstdio>
#include <string>
#include <vector>

namespace moxtrace::tools {

struct LeftRingRecords {
  std::string name;     // the ring's file name in the user's ring folder
  std::string records;  // its waiting records, framed as in a log
};

// The left rings of the log `file` (named as the library names it; its
// absolute path is tried too), each with the records it holds. Reads each
// ring with read() and only tests its lock, so that a library that finds
// it meanwhile still takes it up.
std::vector<LeftRingRecords> FindLeftRings(const std::string& file);

// A ring's records as a stream to be read like a log, from its start: a
// private copy of no name (platform::OpenPrivateCopy), closed by the
// reader. Null, with *problem set to what is said in the log's name, when
// the copy cannot be made.
std::FILE* OpenLeftRingRecords(const std::string& records, std::string* problem);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_LEFTRINGS_H_
