// The lines of one file's messages.
#include "tools/message/FileMessages.h"

#include <algorithm>
#include <utility>

namespace moxtrace::tools {

void FileMessages::Say(int status, const std::string& text) {
  lines_ += "moxlog: " + file_ + ": " + text + "\n";
  Raise(status);
}

// The status never falls: after kExitFailure (2), raising to kExitDamaged (1) leaves 2.
void FileMessages::Raise(int status) { status_ = std::max(status_, status); }

// Only the lines are emptied; status_ still counts those already taken.
std::string FileMessages::Take() { return std::exchange(lines_, std::string()); }

}  // namespace moxtrace::tools
