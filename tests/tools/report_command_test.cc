// `moxlog report` on dumps that the library wrote and on records it handed
// out: exact JSON and CSV for a call of known values, damaged and cut-off
// dumps, several calls in one log, and many files read at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/CsvCells.h"
#include "tools/ReportCalls.h"
#include "tools/ReportRun.h"
#include "tools/TestLogs.h"
#include "tools/callmodel/CallReport.h"
#include "tools/callmodel/DumpLayout.h"
#include "tools/callmodel/DumpParser.h"
#include "tools/report/ReportCommand.h"
#include "tools/report/ReportCsv.h"
#include "trace/Rotation.h"
#include "trace/TraceTestSupport.h"

namespace moxtrace::testing {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// Runs the command in the test process and returns its exit status with what it wrote to standard
// output and standard error.
Outcome Report(const tools::ReportOptions& options) { return RunReportCaught(options); }

tools::ReportOptions Options(const tools::SinkMaker& format,
                             std::vector<std::string> files) {
  tools::ReportOptions options;
  options.key = kTestKey;
  options.sink = format;
  options.files = std::move(files);
  return options;
}

// The search goes on after the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: an empty string is found at every position and the loop would
// not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos;
       at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Compares with an expected file of data/; MOXTRACE_UPDATE_EXPECTED=1 writes
// the file instead, for a change of format that is meant (review the diff).
void ExpectFile(const std::string& actual, const std::string& name) {
  const std::string path = std::string(MOXTRACE_TOOLS_TEST_DATA) + "/" + name;
  const char* update = std::getenv("MOXTRACE_UPDATE_EXPECTED");
  // Only the exact value "1" updates. The comparison below then reads back what was just written,
  // so an updating run passes whatever the output is.
  if (update != nullptr && std::string(update) == "1") {
    WriteFile(path, actual);
  }
  EXPECT_EQ(actual, ReadFile(path)) << name;
}

// The framed records of a log, each with its length field.
std::vector<std::string> SplitRecords(const std::string& bytes) {
  std::vector<std::string> records;
  // Fewer than four bytes left cannot hold a length field and are ignored. A last record that is
  // cut short is still returned, with the bytes there are, because substr stops at the end.
  for (std::size_t at = 0; at + 4 <= bytes.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    // The length is little-endian and does not count its own four bytes: 10 01 00 00 in hex gives
    // 16 + 256 = 272, a record of 276 bytes in all. The top byte is widened to unsigned first,
    // since shifting a promoted int by 24 could reach its sign bit.
    const uint32_t n = p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
    records.push_back(bytes.substr(at, 4 + n));
    at += 4 + n;
  }
  return records;
}

// Joins the half-open range from `from` to `to`, counted from zero: Join(records, 0, 150) gives
// rows 1 to 150, and Join(dump, 100) gives row 101 and all after it.
std::string Join(const std::vector<std::string>& parts, std::size_t from = 0,
                 std::size_t to = std::string::npos) {
  std::string joined;
  for (std::size_t i = from; i < parts.size() && i < to; ++i) {
    joined += parts[i];
  }
  return joined;
}

// Each case writes the call of known values through the library: its dump
// into report.log, its 212-byte record into call.rec.
class ReportCommand : public TraceLogTest {
 protected:
  void SetUp() override {
    TraceLogTest::SetUp();
    // The module's log has to be configured before the report is made, since the dump goes to that
    // file.
    WriteModuleConfig(MOX_REPORT_MODULE, "report.log", 1);
    clock_.ticks = 1000;
    CMoxReport report;
    FeedKnownCall(report);
    clock_.ticks = 601000;  // ten minutes after the audio start
    // A fatal failure in SetUp keeps the test body from running, so no test works on a call that
    // was never reported.
    ASSERT_EQ(report.GetGrossReport(&gross_), 1);
    // The record is the struct's memory as it stands, so call.rec follows the struct's layout and
    // byte order.
    WriteFile(RecordPath(),
              std::string(reinterpret_cast<const char*>(&gross_), sizeof gross_));
  }

  std::string LogPath() const { return (Dir() / "report.log").string(); }
  std::string RecordPath() const { return (Dir() / "call.rec").string(); }
  std::string Log() const { return ReadFile(LogPath()); }

  _NewGrossReportStruct gross_{};
};

TEST_F(ReportCommand, JsonAndCsvOfAKnownCallAreExact) {
  const Outcome json = Report(Options(tools::JsonSink, {LogPath()}));
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.err, "");
  ExpectFile(Replace(json.out, LogPath(), "$FILE"), "known_call.json");

  const Outcome csv = Report(Options(tools::CsvSink, {LogPath()}));
  EXPECT_EQ(csv.status, 0) << csv.err;
  ExpectFile(Replace(csv.out, LogPath(), "$FILE"), "known_call.csv");

  // What the expected files hold, checked against the samples fed.
  const Json call = Json::parse(json.out);
  const Json& loss = call["histograms"]["ulAudioPacketLossRateSend"];
  EXPECT_EQ(loss["samples"], 4);
  for (const Json& bucket : loss["buckets"]) {
    EXPECT_EQ(bucket["percent"], 25);
    EXPECT_EQ(bucket["count"], 1);
  }
  const Json& cpu = call["histograms"]["ulCPUUsageDetail"];
  EXPECT_EQ(cpu["buckets"][3]["label"], ">=50");
  EXPECT_EQ(cpu["buckets"][3]["percent"], 33);
  EXPECT_EQ(call["histograms"]["ulInsideVideoSendBRDetail"]["samples"], 3);
  EXPECT_EQ(call["gross"]["ulInsideVideoSendBRSamples"], 900);  // the gap time
  EXPECT_EQ(call["gross"]["ulAudioByteRateAvgRecv"], 8333);
  EXPECT_EQ(call["gross"]["ulDisplayType"], 44);
  EXPECT_EQ(call["errors"]["ulAudioErr"]["bits"]["NoNew"], true);
  EXPECT_EQ(call["errors"]["ulAudioErr"]["bits"]["Play"], false);
  EXPECT_EQ(call["errors"]["ulVideoErr"]["bits"]["No1st"], true);
  EXPECT_EQ(call["time"], "12:34:56.789");
  EXPECT_EQ(call["verdict"]["rating"], "poor");  // 25 % in the lowest audio bucket
}

TEST_F(ReportCommand, TheRecordGivesTheSameGrossReportWithoutWhatOnlyTheDumpHolds) {
  tools::ReportOptions options = Options(tools::JsonSink, {RecordPath()});
  options.record = true;
  options.key.reset();  // a record needs no key
  const Outcome record = Report(options);
  EXPECT_EQ(record.status, 0) << record.err;
  ExpectFile(Replace(record.out, RecordPath(), "$FILE"), "known_record.json");

  const Json fromRecord = Json::parse(record.out);
  const Json fromDump = Json::parse(Report(Options(tools::JsonSink, {LogPath()})).out);
  // The same values, but where one source shows that a field holds no data
  // and the other cannot tell.
  for (const auto& [name, value] : fromDump["gross"].items()) {
    if (!fromRecord["no_data"].contains(name) && !fromDump["no_data"].contains(name)) {
      EXPECT_EQ(fromRecord["gross"][name], value) << name;
    }
  }
  EXPECT_EQ(fromRecord["no_data"]["ulInsideVideoSendBRSamples"],
            "holds the longest video gap or the sample count; a raw record does not say "
            "which");
  EXPECT_EQ(fromDump["no_data"]["ucFECStatus"], "no FEC samples");
  EXPECT_EQ(fromRecord["time"], nullptr);
  EXPECT_EQ(fromRecord["working"], nullptr);
  EXPECT_EQ(fromRecord["flags"], nullptr);
  // The count copied into the gross report is known; one without a copy is
  // not, nor the inside send bit rate's, whose copy holds the gap time.
  EXPECT_EQ(fromRecord["histograms"]["ulVideoSendFrameRateDetail"]["samples"], 4);
  EXPECT_EQ(fromRecord["histograms"]["ulAudioPacketLossRateSend"]["samples"], nullptr);
  EXPECT_EQ(fromRecord["histograms"]["ulInsideVideoSendBRDetail"]["samples"], nullptr);
  EXPECT_EQ(fromRecord["histograms"]["ulInsideVideoSendBRDetail"]["buckets"],
            Json::parse(R"([
              {"min":0,"max":60,"label":"0-60","meaning":"poor","percent":0,"count":null,
               "share":0},
              {"min":61,"max":120,"label":"61-120","meaning":"fair","percent":66,
               "count":null,"share":66},
              {"min":121,"max":200,"label":"121-200","meaning":"good","percent":0,
               "count":null,"share":0},
              {"min":201,"max":null,"label":">=201","meaning":"good","percent":33,
               "count":null,"share":33}])"));

  options.sink = tools::CsvSink;
  const Outcome csv = Report(options);
  ExpectFile(Replace(csv.out, RecordPath(), "$FILE"), "known_record.csv");
}

TEST_F(ReportCommand, EveryFieldTheDumpShowsReadsBack) {
  // Every byte of both records patterned: each value the dump prints must
  // come back, also those that print as negative numbers.
  CMoxReport patterned;
  // A fixed start value makes the pattern the same in every run; the top byte of each step is
  // used, as it varies most.
  uint32_t x = 0x2545F491;
  for (auto* record : {static_cast<void*>(&patterned.m_oGrossReportStruct),
                       static_cast<void*>(&patterned.m_oNeedTempData)}) {
    // The void pointer has lost the record's type, so the size is chosen by comparing addresses.
    const std::size_t size = record == &patterned.m_oGrossReportStruct
                                 ? sizeof patterned.m_oGrossReportStruct
                                 : sizeof patterned.m_oNeedTempData;
    for (std::size_t i = 0; i < size; ++i) {
      x = x * 1664525u + 1013904223u;
      static_cast<unsigned char*>(record)[i] = static_cast<unsigned char>(x >> 24);
    }
  }
  // The flags lie outside the two patterned records and are set by hand, one of them negative, to
  // show that the sign survives printing and parsing.
  patterned.m_bUseReport = -7;
  patterned.m_bFinishReport = 1;
  patterned.m_bReportTimeOver = 123456;
  reading::DumpParser parser("pattern");
  // The lines go from the writer straight to the parser, without a file, framing or cipher between
  // them, so a mismatch here lies in the format of the rows.
  for (const std::string& line : DumpLines(patterned, 1, 2, 3)) {
    parser.Add(0, line);
  }
  // Finish comes before Take: no line follows the last row to show that the dump is over.
  parser.Finish();
  const std::vector<reading::CallReport> calls = parser.Take();
  ASSERT_EQ(calls.size(), 1u);
  const reading::CallReport& call = calls[0];
  EXPECT_THAT(call.missingRows, ::testing::IsEmpty());
  EXPECT_THAT(call.unreadableRows, ::testing::IsEmpty());
  for (std::size_t i = 0; i < reading::kGrossFieldCount; ++i) {
    const reading::FieldInfo& field = reading::kGrossFields[i];
    uint32_t expected = reading::ReadField(&patterned.m_oGrossReportStruct, field);
    if (std::string(field.name) == "ulDisplayType") {
      // The pattern fills all four bytes of the field, so the expected value is cut to the low one
      // before comparing.
      expected &= 0xFF;  // the dump shows the one byte the intake stores
    }
    EXPECT_EQ(call.Gross(i), expected) << field.name;
  }
  for (std::size_t i = 0; i < reading::kTempFieldCount; ++i) {
    EXPECT_EQ(call.Temp(i),
              reading::ReadField(&patterned.m_oNeedTempData, reading::kTempFields[i]))
        << reading::kTempFields[i].name;
  }
  // Flag 0 is m_bUseReport and flag 2 is m_bReportTimeOver, as set above.
  EXPECT_EQ(call.Flag(0), -7);
  EXPECT_EQ(call.Flag(2), 123456);
}

TEST(DumpLayout, EachRowHasALabelOfItsOwnAndEachFieldOneRow) {
  std::set<std::string_view> labels;
  // Multisets keep duplicates, so a field shown by two rows counts 2 and fails below just as a
  // field without a row, which counts 0, does.
  std::multiset<std::size_t> gross;
  std::multiset<std::size_t> temp;
  for (std::size_t row = 0; row < report::kDumpRowCount; ++row) {
    const reading::RowLayout& layout = reading::DumpRowLayout(row);
    // No earlier row's label may be the beginning of a later one, or a line of the later row would
    // also fit the earlier label. Equal labels fail too, as each is a beginning of the other.
    for (const std::string_view other : labels) {
      EXPECT_NE(layout.label.substr(0, other.size()), other) << "row " << row + 1;
    }
    labels.insert(layout.label);
    if (layout.target == reading::RowTarget::kGross) {
      gross.insert(layout.field);
    } else if (layout.target == reading::RowTarget::kTemp) {
      temp.insert(layout.field);
    }
  }
  for (std::size_t i = 0; i < reading::kGrossFieldCount; ++i) {
    EXPECT_EQ(gross.count(i), 1u) << reading::kGrossFields[i].name;
  }
  for (std::size_t i = 0; i < reading::kTempFieldCount; ++i) {
    EXPECT_EQ(temp.count(i), 1u) << reading::kTempFields[i].name;
  }
  // The list runs from the highest bit down: 0xC1 is 1100 0001, so entries 0 and 1 (0x80 and 0x40)
  // and entry 7 (0x01) are set, and entry 2 (0x20) is not.
  const auto bits = reading::VideoErrorBits(0xC1);
  ASSERT_EQ(bits.size(), 8u);
  EXPECT_EQ(bits[0].name, "NoNew");
  EXPECT_TRUE(bits[0].set && bits[1].set && bits[7].set && !bits[2].set);
  // Bits that are not set are listed as well, so a value of 0 still gives entries, beginning at
  // 0x20.
  EXPECT_EQ(reading::AudioErrorBits(0).front().mask, 0x20u);
}

TEST_F(ReportCommand, ACutOffDumpGivesWhatItHoldsAndNamesTheRowsMissing) {
  const std::vector<std::string> records = SplitRecords(Log());
  ASSERT_EQ(records.size(), 204u);
  const struct {
    const char* what;
    std::string bytes;
    const char* message;  // one line of standard error
  } cases[] = {
      {"the last records gone", Join(records, 0, 150),
       "offset 0: the dump at 12:34:56.789 is cut short or damaged: rows 151 to 204 "
       "(ulV_RecvFPSSamples to ulV_MaxGapTime) are missing"},
      {"cut inside a record", Join(records, 0, 150) + records[150].substr(0, 9),
       "truncated record: the file ends after 9 of its"},
  };
  for (const auto& c : cases) {
    WriteFile(Dir() / "cut.log", c.bytes);
    const Outcome json = Report(Options(tools::JsonSink, {(Dir() / "cut.log").string()}));
    EXPECT_EQ(json.status, 1) << c.what;
    EXPECT_THAT(json.err, HasSubstr(c.message)) << c.what;
    const Json call = Json::parse(json.out);
    EXPECT_EQ(call["complete"], false);
    EXPECT_EQ(call["missing_rows"].size(), 54u);
    EXPECT_EQ(call["gross"]["ulAudioConnectTime"],
              Json::parse(Report(Options(tools::JsonSink, {LogPath()}))
                              .out)["gross"]["ulAudioConnectTime"]);
    EXPECT_EQ(call["working"]["ulV_MaxGapTime"], nullptr);
    EXPECT_EQ(call["histograms"]["ulVideoTimeDelay"]["buckets"][0]["count"], nullptr);
    EXPECT_EQ(call["histograms"]["ulVideoTimeDelay"]["buckets"][0]["percent"], 50);
  }
}

TEST_F(ReportCommand, ADamagedRowIsLeftOutAndNeverGuessed) {
  std::vector<std::string> records = SplitRecords(Log());
  // Row 39: the bytes in parentheses no longer match the word; row 12: a
  // value that is no number; row 100: a record that does not decipher.
  records[38] = FrameRecord(TraceLineAt(
      12, 34, 56, 789,
      "m_oGrossReportStruct.ulIFramePktsTotalDetail      = 0x0a141432(10,20,20,51)"
      "[0-3][3-4][5-6][>=7] "));
  records[11] = FrameRecord(TraceLineAt(
      12, 34, 56, 789, "m_oGrossReportStruct.ulAudioConnectTime         = 85x "));
  records[99][20] = static_cast<char>(records[99][20] ^ 0x40);
  WriteFile(Dir() / "damaged.log", Join(records));

  const Outcome json =
      Report(Options(tools::JsonSink, {(Dir() / "damaged.log").string()}));
  EXPECT_EQ(json.status, 1);
  EXPECT_THAT(json.err, HasSubstr("does not decipher"));
  EXPECT_THAT(json.err, HasSubstr("row 100 (ulA_AudioFECCountSamples) is missing"));
  EXPECT_THAT(json.err, HasSubstr("rows 12 (ulAudioConnectTime), 39 "
                                  "(ulIFramePktsTotalDetail) do not read as the dump "
                                  "writes them; left out"));
  const Json call = Json::parse(json.out);
  EXPECT_EQ(call["unreadable_rows"], Json::parse("[12, 39]"));
  EXPECT_EQ(call["missing_rows"], Json::parse("[100]"));
  EXPECT_EQ(call["gross"]["ulAudioConnectTime"], nullptr);
  EXPECT_EQ(call["gross"]["ulIFramePktsTotalDetail"], nullptr);
  EXPECT_EQ(call["histograms"]["ulIFramePktsTotalDetail"]["buckets"][0]["percent"],
            nullptr);
  EXPECT_EQ(call["working"]["ulA_AudioFECCountSamples"], nullptr);
  EXPECT_EQ(call["gross"]["ulWidth"], 640);
}

TEST_F(ReportCommand, SeveralCallsInOneLogAmongOtherRecords) {
  const std::vector<std::string> dump = SplitRecords(Log());
  const std::string foreign =
      FrameRecord(TraceLineAt(12, 0, 0, 0, "audio engine: started"));
  const std::string lost = FrameRecord(
      TraceLineAt(12, 0, 0, 1, "MoxTrace: 5 records lost: the disk was full"));
  std::string log =
      foreign + Join(dump, 0, 100) + lost + foreign + Join(dump, 100) + foreign;
  log += Join(dump) + Join(dump, 0, 10);  // a second call, then the start of a third
  WriteFile(Dir() / "three.log", log);

  const Outcome json = Report(Options(tools::JsonSink, {(Dir() / "three.log").string()}));
  EXPECT_EQ(json.status, 1);  // the third is cut short
  std::istringstream lines(json.out);
  std::vector<Json> calls;
  for (std::string line; std::getline(lines, line);) {
    calls.push_back(Json::parse(line));
  }
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0]["complete"], true);
  EXPECT_EQ(calls[1]["complete"], true);
  EXPECT_EQ(calls[0]["gross"], calls[1]["gross"]);
  EXPECT_EQ(calls[0]["offset"], foreign.size());
  EXPECT_EQ(calls[2]["missing_rows"].size(), 194u);
  EXPECT_THAT(json.err, HasSubstr("rows 11 to 204"));
  EXPECT_EQ(std::count(json.err.begin(), json.err.end(), '\n'), 1);
}

// A rotation in the middle of a dump splits it across two files: given in
// order, the two files give the one call whole; the newer alone gives it
// cut short.
TEST_F(ReportCommand, ADumpSplitByARotationIsFoundWholeAcrossBothFiles) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[MOX_REPORT_MODULE]\ntracemode=open\n"
      "tracefilename=split.log\ntracelevel=1\ntracemaxsize=64\ntracekeep=2\n");
  const std::string path = (Dir() / "split.log").string();
  ASSERT_EQ(OpenMoxLogFile(MOX_REPORT_MODULE), 0);
  const std::string padding(180, 'f');
  for (int i = 0; fs::exists(path) && fs::file_size(path) < std::uintmax_t{56} * 1024;
       ++i) {
    MoxLog(MOX_REPORT_MODULE, TRACE_LEVEL_INFO, "filler %d %s", i, padding.c_str());
  }
  CloseMoxLogFile(MOX_REPORT_MODULE);
  clock_.ticks = 1000;
  CMoxReport report;
  FeedKnownCall(report);
  clock_.ticks = 601000;
  _NewGrossReportStruct gross{};
  ASSERT_EQ(report.GetGrossReport(&gross), 1);
  const std::string older = trace::RotatedPath(path, 1);
  ASSERT_TRUE(fs::exists(older));

  const Outcome both = Report(Options(tools::JsonSink, {older, path}));
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(both.err, "");
  const Json call = Json::parse(both.out);
  EXPECT_EQ(call["complete"], true);
  EXPECT_EQ(call["file"], older);
  EXPECT_EQ(call["gross"],
            Json::parse(Report(Options(tools::JsonSink, {LogPath()})).out)["gross"]);

  const Outcome newer = Report(Options(tools::JsonSink, {path}));
  EXPECT_EQ(newer.status, 1);
  EXPECT_EQ(Json::parse(newer.out)["complete"], false);
}

TEST_F(ReportCommand, ManyFilesComeOutInTheirOrderOnAnyNumberOfThreads) {
  // Files of one, two or no calls, a missing one among them.
  std::vector<std::string> files;
  const std::string log = Log();
  for (int i = 0; i < 120; ++i) {
    const std::string name = (Dir() / ("call" + std::to_string(i) + ".log")).string();
    WriteFile(name, i % 7 == 0 ? std::string() : i % 5 == 0 ? log + log : log);
    files.push_back(name);
  }
  // Files of many calls, among others: a file that is not the one whose
  // turn it is holds a few calls, then waits.
  for (const std::size_t big : {std::size_t{3}, std::size_t{4}, std::size_t{61}}) {
    std::string many;
    for (int i = 0; i < 100; ++i) {
      many += log;
    }
    WriteFile(files[big], many);
  }
  files.insert(files.begin() + 60, (Dir() / "absent.log").string());
  tools::ReportOptions options = Options(tools::CsvSink, files);
  options.threads = 1;
  const Outcome one = Report(options);
  options.threads = 8;
  const Outcome eight = Report(options);
  EXPECT_EQ(one.status, 2);
  EXPECT_EQ(eight.status, 2);
  EXPECT_EQ(eight.out, one.out);
  EXPECT_EQ(eight.err, one.err);
  EXPECT_THAT(one.err, HasSubstr("absent.log: cannot open:"));
  // 120 files: 18 empty, 20 with two calls, three with a hundred, the rest
  // with one.
  EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1 + 79 + 2 * 20 + 300);
}

// Hands a call to the test as soon as the command hands it over.
class WatchedSink final : public tools::ReportSink {
 public:
  std::string Format(const reading::CallValue& call) const override {
    return call.callId;
  }
  void Take(const reading::CallValue&, std::string, std::FILE*) override {
    const std::lock_guard<std::mutex> lock(mutex);
    ++taken;
    changed.notify_all();
  }
  std::mutex mutex;
  std::condition_variable changed;
  int taken = 0;
};

TEST_F(ReportCommand, ACallGoesOutAsSoonAsItIsReadNotWhenItsInputEnds) {
  // A pipe that gives the second record only once the first call has come
  // out: a command that kept a file's calls until its end would wait for
  // ever (here, until the writer gives up).
  const std::string pipe = (Dir() / "records.fifo").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto sink = std::make_shared<WatchedSink>();
  bool outBeforeTheEnd = false;
  std::thread writer([&] {
    std::FILE* out = std::fopen(pipe.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    (void)std::fwrite(&gross_, sizeof gross_, 1, out);
    (void)std::fflush(out);
    {
      std::unique_lock<std::mutex> lock(sink->mutex);
      outBeforeTheEnd = sink->changed.wait_for(lock, std::chrono::seconds(30),
                                               [&] { return sink->taken == 1; });
    }
    (void)std::fwrite(&gross_, sizeof gross_, 1, out);
    (void)std::fclose(out);
  });
  tools::ReportOptions options = Options(
      [sink] {
        struct Shared final : tools::ReportSink {
          explicit Shared(std::shared_ptr<WatchedSink> s) : sink(std::move(s)) {}
          std::string Format(const reading::CallValue& c) const override {
            return sink->Format(c);
          }
          void Take(const reading::CallValue& c, std::string t, std::FILE* o) override {
            sink->Take(c, std::move(t), o);
          }
          std::shared_ptr<WatchedSink> sink;
        };
        return std::unique_ptr<tools::ReportSink>(new Shared(sink));
      },
      {pipe});
  options.record = true;
  options.key.reset();
  const Outcome outcome = Report(options);
  writer.join();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(outBeforeTheEnd);
  EXPECT_EQ(sink->taken, 2);
}

TEST_F(ReportCommand, CsvColumnsAfterTodaysGiveIdsDurationsCountsAndExactShares) {
  // The log and the record of the known call, and a copy of each.
  const std::string copy = (Dir() / "copy.log").string();
  const std::string recordCopy = (Dir() / "copy.rec").string();
  WriteFile(copy, Log());
  WriteFile(recordCopy, ReadFile(RecordPath()));
  const Outcome dumps = Report(Options(tools::CsvSink, {LogPath(), copy}));
  tools::ReportOptions options = Options(tools::CsvSink, {RecordPath(), recordCopy});
  options.record = true;
  const Outcome records = Report(options);
  const Json json = Json::parse(Report(Options(tools::JsonSink, {LogPath()})).out);

  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(dumps.out + records.out);
  for (std::string line; std::getline(lines, line);) {
    rows.push_back(CsvCells(line));
  }
  ASSERT_EQ(rows.size(), 6u);  // two headers, four calls
  const std::vector<std::string>& header = rows[0];
  const auto at = [&header](const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) -
                                    header.begin());
  };
  // Today's columns stand where they stood; the new ones follow, in order.
  const std::size_t first = tools::FirstTableColumnCount();
  EXPECT_EQ(header[first - 1], "finding_process_cpu");
  const std::vector<std::string> added = {"rules_version", "call_id", "duration_ms",
                                          "longest_gap_ms", "because"};
  for (std::size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(header[first + i], added[i]);
  }
  EXPECT_EQ(header[first + 5], "ulAudioPacketLossRateSend_count1");
  EXPECT_EQ(header[first + 5 + std::size_t{4} * 17], "ulAudioPacketLossRateSend_share1");
  EXPECT_EQ(header.back(), "finding_length");
  for (const auto& row : rows) {
    EXPECT_EQ(row.size(), header.size());
  }
  const auto& dump = rows[1];
  const auto& record = rows[4];
  // Equal sources, equal ids; a dump and a record are different bytes.
  EXPECT_EQ(dump[at("call_id")], rows[2][at("call_id")]);
  EXPECT_EQ(record[at("call_id")], rows[5][at("call_id")]);
  EXPECT_NE(dump[at("call_id")], record[at("call_id")]);
  EXPECT_EQ(dump[at("call_id")].size(), 16u);
  EXPECT_EQ(dump[at("rules_version")], "2");
  // Ten minutes from the audio start, from the byte rates.
  const double duration = std::stod(dump[at("duration_ms")]);
  EXPECT_NEAR(duration, 600000, 100);
  EXPECT_EQ(record[at("duration_ms")], dump[at("duration_ms")]);
  EXPECT_EQ(dump[at("longest_gap_ms")], "900");
  EXPECT_EQ(record[at("longest_gap_ms")], "\\N");  // a record does not say
  EXPECT_EQ(dump[at("because")], json["verdict"]["because"]);
  // Counts and exact shares from the dump; a record holds neither.
  for (const auto& [name, histogram] : json["histograms"].items()) {
    for (std::size_t i = 0; i < 4; ++i) {
      const Json& bucket = histogram["buckets"][i];
      const std::string number = std::to_string(i + 1);
      std::string count = name;
      count.append("_count").append(number);
      std::string share = name;
      share.append("_share").append(number);
      EXPECT_EQ(dump[at(count)],
                bucket["count"].is_null() ? "\\N" : bucket["count"].dump())
          << name;
      EXPECT_EQ(dump[at(share)], histogram["shares_exact"] && !bucket["share"].is_null()
                                     ? bucket["share"].dump()
                                     : "\\N")
          << name;
      EXPECT_EQ(record[at(count)], "\\N") << name;
      EXPECT_EQ(record[at(share)], "\\N") << name;
    }
  }

  // A call without audio has no duration: \N, never 0.
  CMoxReport video;
  for (int i = 0; i < 20; ++i) {
    video.WriteGrossReport(REPORT_SOLO_VIDEO_PACKETS_SEND, 30);
  }
  _NewGrossReportStruct silent{};
  ASSERT_EQ(video.GetGrossReport(&silent), 1);
  WriteFile(RecordPath(),
            std::string(reinterpret_cast<const char*>(&silent), sizeof silent));
  options.files = {RecordPath()};
  const Outcome quiet = Report(options);
  std::istringstream quietLines(quiet.out);
  std::string line;
  std::getline(quietLines, line);
  std::getline(quietLines, line);
  EXPECT_EQ(CsvCells(line)[at("duration_ms")], "\\N");
}

}  // namespace
}  // namespace moxtrace::testing
