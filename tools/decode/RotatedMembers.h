// The files of a capped log, oldest first: NAME.<k> ... NAME.1 NAME, as the
// library rotates them (NAME.1 the newest of the rotated ones, at most
// NAME.9).
#ifndef MOXTRACE_TOOLS_DECODE_ROTATEDMEMBERS_H_
#define MOXTRACE_TOOLS_DECODE_ROTATEDMEMBERS_H_

#include <functional>
#include <string>
#include <vector>

namespace moxtrace::tools {

inline constexpr int kMostRotatedFiles = 9;

// The members of the log NAME, from the oldest rotated file that `exists`
// finds down to NAME itself. A member missing below the oldest one (a
// rotation killed part-way, a file removed by hand) stays in the list, so
// that reading it reports it as any file that cannot be read.
std::vector<std::string> RotatedMembers(
    const std::string& name, const std::function<bool(const std::string&)>& exists);

// The same, each name looked for on disk; standard input ("-") stays alone.
std::vector<std::string> ExpandRotated(const std::vector<std::string>& names);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_ROTATEDMEMBERS_H_
