// moxlog: reads MoxTrace log files. The arguments are parsed here; the work
// is done by the reader component (DecodeCommand and its parts).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/ReportCli.h"
#include "tools/decode/DecodeCommand.h"
#include "tools/key/LogKey.h"
#include "tools/os/Console.h"
#include "tools/record/RecordFilter.h"
#include "tools/record/TraceLine.h"

namespace {

using moxtrace::tools::kExitFailure;

int Usage(const std::string& message) {
  (void)std::fprintf(stderr, "moxlog: %s\n", message.c_str());
  return kExitFailure;
}

int Run(int argc, char** argv) {
  CLI::App app("Reads MoxTrace log files.", "moxlog");
  app.set_version_flag("--version", "moxlog " MOXTRACE_VERSION);
  app.require_subcommand(1);

  CLI::App* decode = app.add_subcommand(
      "decode",
      "Write every record's trace line to standard output. Damage is reported on "
      "standard error, one line per damaged stretch, and reading goes on at the next "
      "record that deciphers. An empty file holds no records and reads cleanly. Exit "
      "status: 0 every record read, 1 some record damaged or truncated, 2 bad usage, "
      "no key or a file that cannot be read.");
  std::optional<std::string> keyHex;
  std::optional<std::string> keyFile;
  std::optional<std::string> grep;
  std::optional<std::string> since;
  std::optional<std::string> until;
  moxtrace::tools::DecodeOptions options;
  CLI::Option* keyOption = decode->add_option(
      "--key", keyHex,
      "the log key, 32 hex digits (visible to other users; prefer --key-file)");
  decode->add_option("--key-file", keyFile, "a file holding the log key as 32 hex digits")
      ->excludes(keyOption);
  decode->add_flag("--json", options.json,
                   "one JSON object a line: file, module, offset, time, text");
  decode->add_flag("--follow", options.follow,
                   "keep reading the files as they grow, until interrupted; a file "
                   "truncated or replaced under its name is read again");
  decode->add_flag("--strict", options.strict, "stop reading a file at its first damage");
  // Reading past damage is what decode does; the flag stays for scripts.
  decode->add_flag("--resync", "reading goes on past damage (always so)");
  decode->add_option("--threads", options.threads, "threads for deciphering (0: choose)");
  decode->add_option("--grep", grep,
                     "only messages that match this regular expression (RE2 syntax)");
  decode->add_option("--since", since,
                     "only records from this time of day on (HH:MM:SS)");
  decode->add_option("--until", until, "only records up to this time of day (HH:MM:SS)");
  decode->add_option("FILE", options.files, "log files; - for standard input")
      ->required();
  decode->footer("\nWithout --key or --key-file the key is taken from MOXTRACE_LOG_KEY.");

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
    // put where it does not belong.
    const std::string message =
        moxtrace::tools::HideKeys(e.what(), moxtrace::tools::KeyArguments(argc, argv));
    return Usage(message + "\nRun with --help for more information.");
  }

  if (report->parsed()) {
    return moxtrace::tools::RunReportCommand(reportArgs);
  }
  if (app.got_subcommand("keygen")) {
    std::printf("%s\n", moxtrace::tools::GenerateLogKeyHex().c_str());
    return std::fflush(stdout) == 0 ? 0 : kExitFailure;
  }

  const moxtrace::tools::KeyResult key = moxtrace::tools::LoadLogKey(keyHex, keyFile);
  if (!key.key) {
    return Usage(key.error);
  }
  options.key = *key.key;

  moxtrace::tools::GrepPattern pattern;
  if (grep) {
    std::string error;
    pattern = moxtrace::tools::CompileGrep(*grep, &error);
    if (!pattern) {
      return Usage("--grep: not a valid regular expression: " + error);
    }
  }
  std::optional<moxtrace::tools::TimeOfDay> sinceTime;
  std::optional<moxtrace::tools::TimeOfDay> untilTime;
  if (since && !(sinceTime = moxtrace::tools::ParseClockTime(*since))) {
    return Usage("--since: expected a time of day as HH:MM:SS");
  }
  if (until && !(untilTime = moxtrace::tools::ParseClockTime(*until))) {
    return Usage("--until: expected a time of day as HH:MM:SS");
  }
  options.filter =
      moxtrace::tools::RecordFilter(std::move(pattern), sinceTime, untilTime);

  // Progress only where a person watches standard error, never into a pipe
  // or a file, and not when it would mix into records on the same terminal.
  options.showProgress =
      moxtrace::tools::IsTerminal(stderr) && !moxtrace::tools::IsTerminal(stdout);
  if (options.follow) {
    options.stop = moxtrace::tools::CatchInterrupt();
  }
  // Output in 64 KiB writes rather than glibc's 4 KiB: batches of records
  // larger than the buffer go around it, single records fill it. A terminal
  // keeps its line buffering.
  static char outputBuffer[1 << 16];
  if (!moxtrace::tools::IsTerminal(stdout)) {
    (void)std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  }
  return moxtrace::tools::RunDecode(options, stdout, stderr);
}
}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    // Only running out of memory can get here; say so rather than abort.
    (void)std::fprintf(stderr, "moxlog: %s\n", e.what());
    return kExitFailure;
  }
}
