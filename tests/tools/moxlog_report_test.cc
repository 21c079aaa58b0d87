// `moxlog report` run as a user runs it: the key rules, standard input,
// usage errors and exit status, in its own process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "MoxTrace.h"
#include "tools/ReportCalls.h"
#include "tools/RunProgram.h"
#include "tools/TestLogs.h"

namespace moxtrace::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Fixture that gives each test the same known call in two forms: report.log holds the report dump
// as framed trace lines, calls.rec the bare bytes of the struct. The file "key" holds the key that
// Moxlog passes by default, so a test can switch between key sources and compare the output.
class MoxlogReport : public ::testing::Test {
 protected:
  void SetUp() override {
    CMoxReport report;
    FeedKnownCall(report);
    _NewGrossReportStruct gross;
    ASSERT_EQ(report.GetGrossReport(&gross), 1);  // no configuration: no dump written
    // The dump is stamped 08:30:00, the time that the JSON output is checked for below.
    WriteFile(dir_ / "report.log", FrameRecords(DumpLines(report, 8, 30, 0)));
    WriteFile(dir_ / "calls.rec",
              std::string(reinterpret_cast<const char*>(&gross), sizeof gross));
    WriteFile(dir_ / "key", std::string(kKeyHex) + "\n");
  }

  // Runs moxlog in the fixture's directory. With "" as logKey the environment supplies no key,
  // which leaves the command line as the one place a key can come from.
  ProgramResult Moxlog(const std::vector<std::string>& args, std::string logKey = kKeyHex,
                       std::string input = "/dev/null") {
    ProgramSetup setup;
    setup.workDir = dir_.path();
    setup.logKey = std::move(logKey);
    setup.input = std::move(input);
    return RunProgram(MOXLOG_PATH, args, setup);
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  TempDir dir_;
};

TEST_F(MoxlogReport, TakesTheKeyAsDecodeDoes) {
  const std::string log = Path("report.log");
  const std::string json = Moxlog({"report", "--json", log}).out;
  EXPECT_THAT(json, HasSubstr("\"time\":\"08:30:00.000\""));
  EXPECT_EQ(Moxlog({"report", "--json", "--key", kKeyHex, log}, "").out, json);
  EXPECT_EQ(Moxlog({"report", "--json", "--key-file", Path("key"), log}, "").out, json);

  const ProgramResult none = Moxlog({"report", log}, "");
  EXPECT_EQ(none.status, 2);
  EXPECT_THAT(none.err, StartsWith("moxlog: no log key"));
  // A well-formed key that does not fit the log is a failure of the data, status 1; having no key
  // at all is a usage error, status 2.
  const ProgramResult wrong = Moxlog({"report", log}, kOtherKeyHex);
  EXPECT_EQ(wrong.status, 1);
  EXPECT_THAT(wrong.err,
              HasSubstr("offset 0: the first record does not decipher: the key "
                        "is probably wrong"));
  // Raw records are not enciphered.
  const ProgramResult record = Moxlog({"report", "--record", Path("calls.rec")}, "");
  EXPECT_EQ(record.status, 0) << record.err;
  EXPECT_THAT(record.out,
              HasSubstr("Call quality summary: " + Path("calls.rec") + "\n  offset 0\n"));
}

TEST_F(MoxlogReport, ReadsStandardInput) {
  const ProgramResult file = Moxlog({"report", "--csv", Path("report.log")});
  const ProgramResult in = Moxlog({"report", "--csv", "-"}, kKeyHex, Path("report.log"));
  EXPECT_EQ(in.status, 0) << in.err;
  std::string expected = file.out;  // the same row, with "-" for the file
  expected.replace(expected.find(Path("report.log")), Path("report.log").size(), "-");
  EXPECT_EQ(in.out, expected);
  const ProgramResult page =
      Moxlog({"report", "--record", "--html", "-", "-"}, "", Path("calls.rec"));
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_THAT(page.out, StartsWith("<!DOCTYPE html>"));
  // One overview row, drawn by the page's script: file "-", offset 0, no
  // time, poor (4).
  EXPECT_THAT(page.out,
              HasSubstr("<script type=\"application/json\" id=\"files\">[\"-\"]"));
  EXPECT_THAT(page.out,
              HasSubstr("<script type=\"application/json\" id=\"rows\">[[0,0,null,4,"));
}

TEST_F(MoxlogReport, BadUsageAndUnreadableFilesAreFailures) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"report", "--json", "--csv", Path("report.log")}, "excludes"},
      {{"report", "--threads", "0", Path("report.log")}, "--threads"},
      {{"report"}, "FILE is required"},
      {{"report", Path("empty")}, "empty: no log in this folder"},
      {{"report", Path("absent.log")}, "absent.log: cannot open:"},
      {{"report", "--html", Path("no/such/dir/page.html"), Path("report.log")},
       "cannot create"},
  };
  std::filesystem::create_directory(dir_ / "empty");
  WriteFile(dir_ / "empty" / "notes.txt", "not a log\n");
  for (const auto& c : cases) {
    const ProgramResult result = Moxlog(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
}

// Over a customer's folder (or a glob) most logs are other modules': they
// are passed over with one closing count, and the run succeeds when some
// log held a dump. The "tracelevel" hint only when none did.
TEST_F(MoxlogReport, ManyLogsPassOverThoseOfOtherModules) {
  const std::string dump = ReadFile(dir_ / "report.log");
  const std::string lines = FrameRecords({TraceLineAt(8, 0, 0, 0, "audio started")});
  const std::string hint =
      "GetGrossReport writes one only when the \"tracelevel\" of MOX_REPORT_MODULE in "
      "MoxTraceCfg.ini is 1 or lower (the default, 4, drops it)";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // in the folder
    int status;
    std::size_t calls;
    std::string err;  // with DIR for the folder
  } cases[] = {
      {"a dump among other modules' logs and a text file",
       {{"calls.log", dump},
        {"mox_audio.log", lines},
        {"mox_qos.log", lines},
        {"readme.txt", "a text\n"}},
       0,
       1,
       "moxlog: DIR/readme.txt: not a log (its first bytes frame no record), passed "
       "over\nmoxlog: 2 logs without a report dump passed over\n"},
      {"the report module's log without a dump beside one with it",
       {{"calls.log", dump}, {"mox_report.log", lines}, {"mox_audio.log", ""}},
       0,
       1,
       "moxlog: DIR/mox_report.log: no report dump in this log\n"
       "moxlog: 1 log without a report dump passed over\n"},
      {"no dump anywhere",
       {{"mox_audio.log", lines}, {"mox_qos.log", lines}},
       1,
       0,
       "moxlog: 2 logs without a report dump passed over; " + hint + "\n"},
      {"no dump, the report module's log among them",
       {{"mox_report.log", lines}, {"mox_qos.log", lines}},
       1,
       0,
       "moxlog: DIR/mox_report.log: no report dump in this log: " + hint +
           "\nmoxlog: 1 log without a report dump passed over\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder = dir_ / ("customer" + std::to_string(n++));
    std::filesystem::create_directory(folder);
    std::vector<std::string> glob = {"report", "--json"};
    for (const auto& [name, bytes] : c.files) {
      WriteFile(folder / name, bytes);
      if (name.find(".log") != std::string::npos) {
        glob.push_back((folder / name).string());
      }
    }
    std::sort(glob.begin() + 2, glob.end());
    std::string err = c.err;
    for (std::size_t at; (at = err.find("DIR/")) != std::string::npos;) {
      err.replace(at, 3, folder.string());
    }
    const ProgramResult whole = Moxlog({"report", "--json", folder.string()});
    EXPECT_EQ(whole.status, c.status);
    EXPECT_EQ(whole.err, err);
    EXPECT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), c.calls);
    // The same files named one by one, as a shell's glob names them.
    const ProgramResult named = Moxlog(glob);
    EXPECT_EQ(named.status, c.status);
    EXPECT_EQ(named.out, whole.out);
    if (c.err.find("readme") == std::string::npos) {
      EXPECT_EQ(named.err, err);
    }
  }
  // One log named alone keeps its message and status.
  WriteFile(dir_ / "mox_audio.log", lines);
  const ProgramResult alone = Moxlog({"report", Path("mox_audio.log")});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.err, "moxlog: " + Path("mox_audio.log") +
                           ": no report dump in this log: " + hint + "\n");
}

TEST_F(MoxlogReport, ATruncatedRecordFileGivesItsWholeRecords) {
  const std::string one = ReadFile(Path("calls.rec"));
  // Two whole records of 212 bytes and the first 100 bytes of a third: the second starts at offset
  // 212, the cut one at 2 * 212 = 424.
  WriteFile(dir_ / "cut.rec", one + one + one.substr(0, 100));
  const ProgramResult result =
      Moxlog({"report", "--record", "--json", Path("cut.rec")}, "");
  EXPECT_EQ(result.status, 1);
  // One line of JSON for each whole record; the cut record adds none, and is reported on standard
  // error with status 1.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2);
  EXPECT_THAT(result.out, HasSubstr("\"offset\":212,"));
  EXPECT_EQ(result.err,
            "moxlog: " + Path("cut.rec") +
                ": offset 424: truncated gross report: the file ends after 100 "
                "of its 212 bytes\n");
}

// JSON, CSV and the text go out call by call, so that one log of many dumps
// (a client appending every call to one file) takes no more memory than a
// log of a few: the peak grows by less than a megabyte a hundred calls here
// would take when kept. At full size (20,000 dumps in one log, within 64 MB):
// python3 bench/report_page_bench.py, see its --memory-calls.
TEST_F(MoxlogReport, ALogOfManyDumpsTakesNoMoreMemoryThanALogOfFew) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's allocator keeps freed memory in quarantine, so that the
  // peak grows with the work done whatever the program keeps.
  GTEST_SKIP() << "memory is measured in builds without a sanitizer";
#endif
  const std::string dump = ReadFile(Path("report.log"));
  const auto logOf = [&](int calls, const char* name) {
    std::string log;
    for (int i = 0; i < calls; ++i) {
      log += dump;
    }
    WriteFile(dir_ / name, log);
    return Path(name);
  };
  const std::string few = logOf(50, "few.log");
  const std::string many = logOf(1500, "many.log");
  const std::vector<std::vector<std::string>> commands = {
      {"report", "--json"}, {"report", "--csv"}, {"report"}};
  for (const std::vector<std::string>& command : commands) {
    std::vector<std::string> fewArgs = command;
    fewArgs.push_back(few);
    std::vector<std::string> manyArgs = command;
    manyArgs.push_back(many);
    const ProgramResult small = Moxlog(fewArgs);
    const ProgramResult large = Moxlog(manyArgs);
    ASSERT_EQ(small.status, 0) << small.err;
    ASSERT_EQ(large.status, 0) << large.err;
    // Kept whole, 1,450 more calls would take 30 MB or more as JSON.
    EXPECT_LT(large.peakKib, small.peakKib + 8L * 1024) << command.back();
  }
}

}  // namespace
}  // namespace moxtrace::testing
