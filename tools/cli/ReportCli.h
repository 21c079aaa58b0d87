// The command line of `moxlog report`, kept beside the command so that
// moxlog's main only registers it and hands over.
#ifndef MOXTRACE_TOOLS_CLI_REPORTCLI_H_
#define MOXTRACE_TOOLS_CLI_REPORTCLI_H_

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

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

// Runs the parsed command: the ExitStatus, messages on standard error.
int RunReportCommand(ReportArguments& args);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_CLI_REPORTCLI_H_
