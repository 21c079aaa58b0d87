// The command line of `moxlog decode`, kept beside the command's parser for
// report so that moxlog's main only registers both and hands over.
#ifndef MOXTRACE_TOOLS_CLI_DECODECLI_H_
#define MOXTRACE_TOOLS_CLI_DECODECLI_H_

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "tools/decode/DecodeCommand.h"
#include "tools/key/KeyMask.h"

namespace moxtrace::tools {

struct DecodeArguments {
  std::optional<std::string> keyHex;
  std::optional<std::string> keyFile;
  std::optional<std::string> grep;
  std::optional<std::string> since;
  std::optional<std::string> until;
  std::optional<std::string> label;  // the client of --json lines
  bool rotated = false;              // each FILE stands for the files of a rotated log
  bool rings = false;                // the records of rings a killed process left, too
  // The output form chosen by its flag; none: the plain trace lines.
  std::unique_ptr<output::RecordFormat> format;
  DecodeOptions options;
};

// Adds the "decode" subcommand to `app`; `args` receives its arguments and
// must outlive the parse.
CLI::App* AddDecodeCommand(CLI::App& app, DecodeArguments& args);

// Runs the parsed command on standard output, its messages on `err`, which
// masks the keys of `mask` (the key loaded here is added to it): checks the
// key, the pattern and the times, then decodes. Returns the ExitStatus.
int RunDecodeCommand(DecodeArguments& args, KeyMask& mask, std::FILE* err);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_CLI_DECODECLI_H_
