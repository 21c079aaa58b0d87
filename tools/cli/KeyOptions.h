// The key options that every command taking a log key has, worded once.
#ifndef MOXTRACE_TOOLS_CLI_KEYOPTIONS_H_
#define MOXTRACE_TOOLS_CLI_KEYOPTIONS_H_

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace moxtrace::tools {

// Adds --key and --key-file, which exclude each other, to `command`; their
// values land in `hex` and `file`, which must outlive the parse.
void AddKeyOptions(CLI::App& command, std::optional<std::string>& hex,
                   std::optional<std::string>& file);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_CLI_KEYOPTIONS_H_
