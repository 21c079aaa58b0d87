// --key and --key-file.
#include "tools/cli/KeyOptions.h"

namespace moxtrace::tools {

// Binds both key options to the caller's optionals, which stay empty when an option is absent, so
// callers can tell that from a given value.
void AddKeyOptions(CLI::App& command, std::optional<std::string>& hex,
                   std::optional<std::string>& file) {
  CLI::Option* key = command.add_option(
      "--key", hex,
      "the log key, 32 hex digits (visible to other users; prefer --key-file)");
  command.add_option("--key-file", file, "a file holding the log key as 32 hex digits")
      ->excludes(key);
}

}  // namespace moxtrace::tools
