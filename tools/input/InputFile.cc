// Opening, buffering and closing an input.
#include "tools/input/InputFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/StreamFiles.h"

namespace moxtrace::tools::input {

std::FILE* OpenInput(const std::string& name, std::string* reason) {
  if (name == "-") {
    return stdin;
  }
  // A failed lookup counts as no directory, so a missing file goes on to the open below and gets
  // its reason from errno.
  std::error_code ignored;
  if (std::filesystem::is_directory(std::filesystem::u8path(name), ignored)) {
    *reason = "cannot read: it is a directory";
    return nullptr;
  }
  std::FILE* file = platform::OpenSharedForReading(name);
  if (file == nullptr) {
    *reason = std::string("cannot open: ") + std::strerror(errno);
  }
  return file;
}

void CloseInput(std::FILE* file) {
  // fclose must not be given null, which OpenInput returns on failure.
  if (file != nullptr && file != stdin) {
    (void)std::fclose(file);
  }
}

void StreamBuffer::Attach(std::FILE* file) {
  // CloseInput leaves stdin open, so it could still point at bytes_ after this object frees them.
  if (file == stdin) {
    return;
  }
  // Later files reuse the same bytes, so close one stream before attaching the next.
  if (!bytes_) {
    bytes_.reset(new char[kSize]);
  }
  (void)std::setvbuf(file, bytes_.get(), _IOFBF, kSize);
}

}  // namespace moxtrace::tools::input
