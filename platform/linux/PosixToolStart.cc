// A tool's start on POSIX: arguments are bytes, UTF-8 where the user's
// names are, and streams carry bytes already.
#include "platform/ToolStart.h"

namespace moxtrace::platform {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

StandardStreams::StandardStreams() = default;
StandardStreams::~StandardStreams() = default;

}  // namespace moxtrace::platform
