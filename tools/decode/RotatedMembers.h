// The files of a capped log, oldest first: NAME.<k> ... NAME.1 NAME, as the
// library rotates them (NAME.1 the newest of the rotated ones, at most
// NAME.9).
#ifndef MOXTRACE_TOOLS_DECODE_ROTATEDMEMBERS_H_
#define MOXTRACE_TOOLS_DECODE_ROTATEDMEMBERS_H_

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileIdentity.h"

namespace moxtrace::tools {

inline constexpr int kMostRotatedFiles = 9;

// The members of the log NAME, from the oldest rotated file that `exists`
// finds down to NAME itself. A member missing below the oldest one (a
// rotation killed part-way, a file removed by hand) stays in the list, so
// that reading it reports it as any file that cannot be read.
std::vector<std::string> RotatedMembers(
    const std::string& name, const std::function<bool(const std::string&)>& exists);

// One member of a rotated log as it was found: its name then, and the file
// opened under it: null where the member is missing, or where it cannot be
// read (`problem`, what moxlog says of it, as input::OpenInput words it).
struct OpenedMember {
  std::string name;
  std::FILE* stream = nullptr;
  platform::FileIdentity identity;
  std::string problem;
};

// Opens the members of the log NAME, oldest first, as they stand at one
// moment: while a rotation renames them, the names are looked at again
// until the files opened are those found under their names before and
// after, so that each file of the set is opened once and none is left out.
// The caller closes the streams.
std::vector<OpenedMember> OpenRotatedSet(const std::string& name);

// The members set[first] to set[last], all missing, as one note for
// standard error, "NAME.3 to NAME.2: missing ...": a gap in the numbers (a
// rotation stopped part-way, a file removed by hand) is said once, and
// reading goes on.
std::string RotatedGapNote(const std::vector<OpenedMember>& set, std::size_t first,
                           std::size_t last);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_ROTATEDMEMBERS_H_
