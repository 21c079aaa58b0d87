// Options of `moxlog report`, and the key rules of `moxlog decode`.
#include "tools/cli/ReportCli.h"

#include <cstdio>

#include "tools/cli/KeyOptions.h"
#include "tools/message/ExitStatus.h"

namespace moxtrace::tools {

// Declares the options of the report command and, once they are parsed, turns them into one run.
// Parsing writes straight into the ReportArguments and its nested ReportOptions. RunReportCommand
// then fills in what no option sets directly, the sink and the key, before RunReport does the
// work.
CLI::App* AddReportCommand(CLI::App& app, ReportArguments& args) {
  CLI::App* report = app.add_subcommand(
      "report",
      "Read the call-quality reports in report dumps (the report module's log) or, with "
      "--record, in files of 212-byte gross reports, and write one call each: a text "
      "summary, JSON lines, CSV or an HTML page. Exit status: 0 every call read whole, 1 "
      "a dump cut short or damaged, a log without a dump, a record truncated or not a "
      "gross report, 2 bad usage, no key or a file "
      "that cannot be read.");
  AddKeyOptions(*report, args.keyHex, args.keyFile);
  report->add_flag(
      "--record", args.options.record,
      "the files hold raw 212-byte gross reports, back to back; no key needed");
  CLI::Option* json =
      report->add_flag("--json", args.json, "one JSON object a line, one line a call");
  CLI::Option* csv = report->add_flag(
      "--csv", args.csv,
      "a header line, then one row a call, for spreadsheets and databases");
  CLI::Option* html =
      report
          ->add_option("--html", args.html,
                       "write one self-contained HTML page with charts to OUT (- for "
                       "standard output)")
          ->option_text("OUT");
  // With the next line this covers all three pairs, so at most one form is set after a parse and
  // the order of the tests in RunReportCommand does not matter.
  json->excludes(csv)->excludes(html);
  csv->excludes(html);
  // The range is checked only on a given value: 0 or 1025 fails the parse, while without the
  // option the field keeps its initial value.
  report
      ->add_option("--threads", args.options.threads,
                   "how many files to read at once (default: one per processor)")
      ->check(CLI::Range(1u, 1024u));
  report
      ->add_option("FILE", args.options.files,
                   "logs or record files; - for standard input")
      ->required();
  // MOXTRACE_RULES_PATH must be a string literal, as it is joined to its neighbours at compile
  // time.
  report->footer(
      "\nWithout --key or --key-file the key is taken from MOXTRACE_LOG_KEY. Values that "
      "a source does not hold (a record has no working record, no time and most sample "
      "counts) and values that hold no data are null in JSON and \\N in CSV. Findings "
      "and their thresholds: " MOXTRACE_RULES_PATH " (man moxlog for the rest).");
  return report;
}

int RunReportCommand(ReportArguments& args, KeyMask& mask, std::FILE* err) {
  ReportOptions& options = args.options;
  // The one place that names the formats: each a sink of its own file.
  if (args.json) {
    options.sink = JsonSink;
  } else if (args.csv) {
    options.sink = CsvSink;
  } else if (args.html) {
    // The path is copied into the closure, and HtmlSink runs only when the sink is called, so a
    // key failure below returns before that.
    options.sink = [path = *args.html] { return HtmlSink(path); };
  }
  // Raw records are not enciphered: they need a key only when one is named.
  if (!options.record || args.keyHex || args.keyFile) {
    const KeyResult key = LoadLogKey(args.keyHex, args.keyFile);
    if (!key.key) {
      (void)std::fprintf(err, "moxlog: %s\n", key.error.c_str());
      return kExitFailure;
    }
    // This must come before RunReport, whose messages go to the same masked stream.
    mask.AddKey(*key.key);
    options.key = key.key;
  }
  return RunReport(options, stdout, err);
}

}  // namespace moxtrace::tools
