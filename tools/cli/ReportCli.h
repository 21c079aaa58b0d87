// The command line of `moxlog report`, kept beside the command so that
// moxlog's main only registers it and hands over.
#ifndef MOXTRACE_TOOLS_CLI_REPORTCLI_H_
#define MOXTRACE_TOOLS_CLI_REPORTCLI_H_

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>

#include "tools/key/KeyMask.h"
#include "tools/report/ReportCommand.h"

namespace moxtrace::tools {

struct ReportArguments {
  std::optional<std::string> keyHex;
  std::optional<std::string> keyFile;
  bool json = false;
  bool csv = false;
  std::optional<std::string> html;
  ReportOptions options;
};

// Adds the "report" subcommand to `app`; `args` receives its arguments and
// must outlive the parse.
CLI::App* AddReportCommand(CLI::App& app, ReportArguments& args);

// Runs the parsed command: the ExitStatus, messages on `err`, which masks
// the keys of `mask`; the key loaded here is added to it.
int RunReportCommand(ReportArguments& args, KeyMask& mask, std::FILE* err);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_CLI_REPORTCLI_H_
