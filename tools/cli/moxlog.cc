// moxlog: reads MoxTrace log files. main registers each command's parser
// (cli/), parses, and hands over to the command; the work is done by the
// reader component.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/ToolStart.h"
#include "tools/cli/DecodeCli.h"
#include "tools/cli/ReportCli.h"
#include "tools/key/KeyMask.h"
#include "tools/key/KeySource.h"
#include "tools/key/MaskedStream.h"
#include "tools/message/ExitStatus.h"
#include "trace/LogKey.h"

namespace {

using moxtrace::tools::kExitFailure;

int Usage(std::FILE* err, const std::string& message) {
  (void)std::fprintf(err, "moxlog: %s\n", message.c_str());
  return kExitFailure;
}

// `err` is standard error through `mask`, which learns the key in force
// once a command has loaded it.
int Run(int argc, char** argv, moxtrace::tools::KeyMask& mask, std::FILE* err) {
  CLI::App app("Reads MoxTrace log files.", "moxlog");
  app.set_version_flag("--version", "moxlog " MOXTRACE_VERSION);
  app.require_subcommand(1);
  // A file may be named "/logs/app.log" on Windows too: never read as an
  // option in the "/name" style (the subcommands inherit this).
  app.allow_windows_style_options(false);

  moxtrace::tools::DecodeArguments decodeArgs;
  moxtrace::tools::AddDecodeCommand(app, decodeArgs);
  moxtrace::tools::ReportArguments reportArgs;
  const CLI::App* report = moxtrace::tools::AddReportCommand(app, reportArgs);

  app.add_subcommand("keygen", "Print a fresh random log key as 32 hex digits.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version are successes; every other parse failure is bad usage.
    if (e.get_exit_code() == 0) {
      return app.exit(e);
    }
    // The parser's messages quote arguments, and one of them may be a key
    // put where it does not belong: `err` masks it.
    return Usage(err, std::string(e.what()) + "\nRun with --help for more information.");
  }

  if (report->parsed()) {
    return moxtrace::tools::RunReportCommand(reportArgs, mask, err);
  }
  if (app.got_subcommand("keygen")) {
    std::printf("%s\n", moxtrace::tools::GenerateLogKeyHex().c_str());
    return std::fflush(stdout) == 0 ? 0 : kExitFailure;
  }
  return moxtrace::tools::RunDecodeCommand(decodeArgs, mask, err);
}
}  // namespace

int main(int argc, char** argv) {
  const moxtrace::platform::StandardStreams streams;
  try {
    // UTF-8 on every platform, whatever the code page of a Windows system.
    std::vector<std::string> arguments = moxtrace::platform::Utf8Arguments(argc, argv);
    std::vector<char*> utf8Argv;
    utf8Argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
      utf8Argv.push_back(argument.data());
    }
    utf8Argv.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = utf8Argv.data();
    // getenv is not thread-safe against setenv; it is read here, before
    // any other thread runs.
    moxtrace::tools::KeyMask mask = moxtrace::tools::KeyMaskForRun(
        argc, argv,
        std::getenv(moxtrace::trace::kLogKeyVariable));  // NOLINT(concurrency-mt-unsafe)
    const moxtrace::tools::MaskedStream err(stderr, mask);
    if (err.get() == nullptr) {
      (void)std::fputs("moxlog: cannot set up standard error\n", stderr);
      return kExitFailure;
    }
    try {
      return Run(argc, argv, mask, err.get());
    } catch (const std::exception& e) {
      // A fault of moxlog's own: memory ran out, or a value that had to be
      // there was not (std::optional's value() in the report's JSON or the
      // dump's layout). Say so rather than abort.
      (void)std::fprintf(err.get(), "moxlog: %s\n", e.what());
      return kExitFailure;
    }
  } catch (const std::exception&) {
    // Memory ran out before the masked stream stood: nothing of the run is
    // quoted.
    (void)std::fputs("moxlog: out of memory\n", stderr);
    return kExitFailure;
  }
}
