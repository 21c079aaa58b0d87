// The check of a command's output at its end.
#include "tools/output/FlushOutput.h"

#include <cerrno>
#include <cstring>

namespace moxtrace::tools {

bool FlushOutput(std::FILE* out, std::FILE* err) {
  if (std::fflush(out) != 0 || std::ferror(out)) {
    (void)std::fprintf(err, "moxlog: cannot write the output: %s\n",
                       std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace moxtrace::tools
