// Parses and runs `moxlog decode`.
#include "tools/cli/DecodeCli.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Terminal.h"
#include "tools/cli/KeyOptions.h"
#include "tools/key/KeySource.h"
#include "tools/output/JsonFormat.h"
#include "tools/output/PlainFormat.h"
#include "tools/record/ParsedLine.h"
#include "tools/record/RecordFilter.h"

namespace moxtrace::tools {
namespace {

// Declares the options of the decode command and then runs it with what was parsed.
// AddDecodeCommand ties each option to a field of DecodeArguments, so that object must stay alive
// and in place until parsing is done. RunDecodeCommand comes after the parse: it loads the key,
// checks the pattern and the times, sets up standard output and the record format, and hands the
// finished options to DecodeFiles. An error found before that goes through Usage, which prints it
// and gives the exit status to return.
int Usage(std::FILE* err, const std::string& message) {
  (void)std::fprintf(err, "moxlog: %s\n", message.c_str());
  return kExitFailure;
}

// Gives every format the same plain function signature, so that the table can hold a pointer and a
// format is built only when its flag is given.
template <typename Form>
std::unique_ptr<output::RecordFormat> Make() {
  return std::make_unique<Form>();
}

// The output forms beside the plain trace lines, a flag each. A new form is
// a file of its own in output/ and one line here.
struct OutputForm {
  const char* flag;
  const char* help;
  std::unique_ptr<output::RecordFormat> (*make)();
  bool jsonMessages;  // messages on standard error as JSON lines too
};
// The flag callbacks keep references to these entries and run later, during parsing, so the table
// needs its static lifetime.
const OutputForm kOutputForms[] = {
    {"--json",
     "one JSON object a line: file, module, offset, date (after an open note), time "
     "(HH:MM:SS.mmm), text; "
     "messages on standard error as one JSON object a line too",
     Make<output::JsonFormat>, true},
};

}  // namespace

CLI::App* AddDecodeCommand(CLI::App& app, DecodeArguments& args) {
  CLI::App* decode = app.add_subcommand(
      "decode",
      "Write every record's trace line to standard output. Damage is reported on "
      "standard error, one line per damaged stretch, and reading goes on at the next "
      "record that deciphers. An empty file holds no records and reads cleanly. Exit "
      "status: 0 every record read, 1 some record damaged or truncated, 2 bad usage, "
      "no key or a file that cannot be read.");
  AddKeyOptions(*decode, args.keyHex, args.keyFile);
  std::vector<CLI::Option*> forms;
  for (const OutputForm& form : kOutputForms) {
    // The callback runs when the parser meets the flag, not here. One flag sets both the format
    // and the JSON switches, so records and messages cannot disagree about the form.
    forms.push_back(decode->add_flag_callback(
        form.flag,
        [&args, &form] {
          args.format = form.make();
          args.options.jsonMessages = form.jsonMessages;
          args.options.jsonDates = form.jsonMessages;
        },
        form.help));
  }
  // Every form excludes every other, since each would overwrite args.format. With a single entry
  // in the table the inner test drops the only pair; a second entry is covered without a change
  // here.
  for (CLI::Option* form : forms) {
    for (CLI::Option* other : forms) {
      if (other != form) {
        form->excludes(other);
      }
    }
  }
  decode->add_flag("--follow", args.options.follow,
                   "keep reading the files as they grow, until interrupted; a file "
                   "truncated or replaced under its name is read again");
  decode->add_flag("--rotated", args.rotated,
                   "each FILE names a capped log: read FILE.9 ... FILE.1 FILE (those "
                   "from the oldest that exists) in order, as one log");
  decode->add_flag("--rings", args.rings,
                   "after each FILE, also read the records that rings of killed "
                   "processes left for it (acknowledged, not yet in the log)");
  CLI::Option* merge = decode->add_flag(
      "--merge", args.options.merge,
      "interleave the records of all files by time (the day from each log's open "
      "note, else from its file's modification time), each plain line prefixed with "
      "its log's base name");
  decode->add_option("--module", args.options.modules,
                     "keep only the logs of this base name or module (repeatable)");
  decode->add_option("--label", args.label,
                     "the \"client\" field of --json lines (default: the name of the "
                     "one folder given)");
  decode->add_flag("--strict", args.options.strict,
                   "stop reading a file at its first damage");
  // Reading past damage is what decode does; the flag stays for scripts.
  decode->add_flag("--resync", "reading goes on past damage (always so)");
  decode->add_option("--threads", args.options.threads,
                     "threads for deciphering (0: choose)");
  decode->add_option("--grep", args.grep,
                     std::string("only messages that match this ") + GrepSyntax());
  decode->add_option("--since", args.since,
                     "only records from this time of day on (HH:MM:SS[.mmm])");
  decode->add_option("--until", args.until,
                     "only records up to this time of day (HH:MM:SS[.mmm]; without "
                     "milliseconds, to the end of that second)");
  decode
      ->add_option("FILE", args.options.files,
                   "log files or folders of logs; - for standard input")
      ->required();
  // The name is looked up among the options already added, so this has to come after --follow is
  // registered.
  merge->excludes("--follow");
  decode->footer("\nWithout --key or --key-file the key is taken from MOXTRACE_LOG_KEY.");

  return decode;
}

// Changes args as it goes: the format it creates stays owned by args while DecodeFiles runs. The
// key is checked first, so a missing key is reported ahead of a bad pattern or time.
int RunDecodeCommand(DecodeArguments& args, KeyMask& mask, std::FILE* err) {
  const KeyResult key = LoadLogKey(args.keyHex, args.keyFile);
  if (!key.key) {
    return Usage(err, key.error);
  }
  mask.AddKey(*key.key);
  args.options.key = *key.key;

  // Stays empty without --grep and is passed to the filter like that.
  GrepPattern pattern;
  if (args.grep) {
    std::string error;
    pattern = CompileGrep(*args.grep, &error);
    if (!pattern) {
      return Usage(err, "--grep: " + error);
    }
  }
  std::optional<LocalTime> sinceTime;
  std::optional<LocalTime> untilTime;
  // The second argument stands in for milliseconds left unsaid: 0 here and 999 for --until. Giving
  // 12:30:15 to both therefore covers 12:30:15.000 to 12:30:15.999, the whole second.
  if (args.since && !(sinceTime = ParseClockTime(*args.since, /*unsaid=*/0))) {
    return Usage(err, "--since: expected a time of day as HH:MM:SS[.mmm]");
  }
  if (args.until && !(untilTime = ParseClockTime(*args.until, /*unsaid=*/999))) {
    return Usage(err, "--until: expected a time of day as HH:MM:SS[.mmm]");
  }
  args.options.filter = RecordFilter(std::move(pattern), sinceTime, untilTime);
  args.options.rotated = args.rotated;

  args.options.rings = args.rings;

  // Progress only where a person watches standard error, never into a pipe
  // or a file, and not when it would mix into records on the same terminal.
  args.options.showProgress =
      platform::IsTerminal(stderr) && !platform::IsTerminal(stdout);
  if (args.options.follow) {
    // Only --follow asks for this; otherwise options.stop is left as it was.
    args.options.stop = platform::CatchInterrupt();
  }
  // Output in 64 KiB writes rather than glibc's 4 KiB: batches of records
  // larger than the buffer go around it, single records fill it. A terminal
  // keeps its line buffering.
  static char outputBuffer[1 << 16];
  // setvbuf has to come before anything is written to the stream, and the buffer is static because
  // stdout still uses it when it is flushed at exit, after this function has returned.
  if (!platform::IsTerminal(stdout)) {
    (void)std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  }
  if (!args.format) {
    args.format = std::make_unique<output::PlainFormat>();
  }
  // The client of JSON lines: as given, else the one folder's name.
  if (auto* json = dynamic_cast<output::JsonFormat*>(args.format.get())) {
    std::optional<std::string> label = args.label;
    // A label that was given wins, even an empty one. With several paths, or a single one that is
    // not a folder, the label stays unset.
    if (!label && args.options.files.size() == 1) {
      std::error_code error;
      const std::filesystem::path folder =
          std::filesystem::u8path(args.options.files.front());
      if (std::filesystem::is_directory(folder, error)) {
        // Making the path absolute and normal gives even "." a name: from /data/logs it becomes
        // "/data/logs/", whose filename is empty, so the parent path is taken and the label is
        // "logs".
        std::filesystem::path whole =
            std::filesystem::absolute(folder, error).lexically_normal();
        if (whole.filename().empty()) {
          whole = whole.parent_path();  // "logs/" names "logs"
        }
        label = whole.filename().u8string();
      }
    }
    json->SetClient(std::move(label));
  }
  // The options hold a plain pointer, so args.format must not be replaced or reset before
  // DecodeFiles returns.
  args.options.format = args.format.get();
  return DecodeFiles(args.options, stdout, err);
}

}  // namespace moxtrace::tools
