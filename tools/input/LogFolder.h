// The logs of a folder, for `moxlog decode DIR` and `moxlog report DIR`: the
// files that can be logs, each rotated set in its own order, and the files
// that cannot, to be named once and passed over.
#ifndef MOXTRACE_TOOLS_INPUT_LOGFOLDER_H_
#define MOXTRACE_TOOLS_INPUT_LOGFOLDER_H_

#include <string>
#include <vector>

namespace moxtrace::tools::input {

// One input as given, expanded: a folder stands for its logs.
struct ExpandedInputs {
  std::vector<std::string> files;  // in reading order
  struct PassedOver {
    std::string file;
    std::string reason;  // "not a log: ...", without the file's name
  };
  std::vector<PassedOver> passedOver;
  std::vector<std::string> foldersWithoutLog;  // a failure each: nothing to read
  // Folders among the inputs: a folder given is a request for its logs
  // alone, so that a file without a dump may be passed over.
  bool anyFolder = false;
};

// Each name that is a folder stands for the regular files directly in it
// that can be logs (subfolders are not entered), in the order of their
// base names, a rotated set NAME.9 ... NAME.1 NAME oldest first; any other
// name stays as it is, in its place (a missing file is the reader's to
// report). A file can be a log when it is empty or when its first length
// field (and the next, when the file holds it) is one the library writes:
// text, an INI file or a CSV export never is.
// With `setsByName`, a rotated set is listed by its NAME alone, for a
// caller that reads each NAME as its set (decode --rotated).
ExpandedInputs ExpandFolders(const std::vector<std::string>& names,
                             bool setsByName = false);

// Whether `name` is a folder (false for "-" and for what cannot be looked at).
bool IsFolder(const std::string& name);

}  // namespace moxtrace::tools::input

#endif  // MOXTRACE_TOOLS_INPUT_LOGFOLDER_H_
