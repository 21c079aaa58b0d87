// OutputMember and the dump that GetGrossReport makes, read back from the
// report module's log file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "MoxTrace.h"
#include "ReportTestSupport.h"
#include "platform/Platform.h"

namespace {

namespace fs = std::filesystem;
using moxtrace::testing::FakeClock;

// SetUp installs this key with MoxSetLogKey and ReadTraceLines deciphers with it. Both must use
// the same bytes, or the records would not read back.
const unsigned char kKey[16] = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78,
                                0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};

// The time prefix of every trace line under FakeClock's local time.
constexpr const char* kPrefix = "[12:34:56:789]\t";

// Keeps the trailing separator: the cut falls one past the last one, so "/a/b/test" gives "/a/b/".
fs::path ExecutableDir() {
  const std::string exe = moxtrace::platform::ExecutablePath();
  return fs::path(exe.substr(0, exe.rfind(moxtrace::platform::PathSeparator()) + 1));
}

// The trace lines of a log file: 4-byte little-endian length, then that many
// enciphered bytes, deciphered with the exported cipher.
std::vector<std::string> ReadTraceLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> lines;
  size_t at = 0;
  // One to three stray bytes at the end cannot hold a length, so they stop the loop and show up in
  // the size check after it.
  while (at + 4 <= bytes.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    // Built byte by byte, so the host's own byte order does not matter: 10 01 00 00 gives 16 + 256
    // = 272. The top byte is widened first because shifting a value of 0x80 or more by 24 would
    // overflow an int.
    const uint32_t n = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
    if (at + 4 + n > bytes.size()) {
      ADD_FAILURE() << "truncated record at " << at;
      break;
    }
    // The extra byte keeps the buffer non-empty even for n = 0. `length` goes in as the capacity
    // and is read afterwards as the size of the plain text.
    std::vector<unsigned char> plain(n + 1);
    int length = static_cast<int>(plain.size());
    if (DecryptLogRecord(p + 4, static_cast<int>(n), kKey, plain.data(), &length) != 1) {
      ADD_FAILURE() << "record at " << at << " does not decipher";
      break;
    }
    lines.emplace_back(reinterpret_cast<const char*>(plain.data()),
                       static_cast<size_t>(length));
    at += 4 + n;
  }
  EXPECT_EQ(at, bytes.size());
  return lines;
}

class DumpLog : public ::testing::Test {
 protected:
  void SetUp() override {
    MoxSetLogKey(kKey);
    root_ = ExecutableDir() / "report-logs";
    fs::remove_all(root_);
    fs::create_directories(root_);
  }

  // The log is closed before its directory is removed, since Windows refuses to delete an open
  // file, and so that no open log carries over into the next test.
  void TearDown() override {
    CloseMoxLogFile(MOX_REPORT_MODULE);
    fs::remove(ExecutableDir() / "MoxTraceCfg.ini");
    fs::remove_all(root_);
  }

  // Switches the report module's log on, with `levelLine` in its section.
  void Configure(const std::string& levelLine) const {
    // The temporary stream is closed at the end of this statement, so the settings are on disk
    // before a test opens the log. `levelLine` comes last to land in the module's section; an
    // empty one leaves the key out.
    std::ofstream(ExecutableDir() / "MoxTraceCfg.ini", std::ios::binary)
        << "[GLOBALINFO]\nTraceFileRoot=" << root_.string()
        << moxtrace::platform::PathSeparator()
        << "\n[MOX_REPORT_MODULE]\ntracemode=open\ntracefilename=report.log\n"
        << levelLine;
  }

  fs::path LogPath() const { return root_ / "report.log"; }

  // Whether the report module's log is open: a message of the highest level
  // passes every threshold but needs an open log.
  static bool ReportLogOpen() {
    // The probe is itself written when the log is open, so it adds a line to whatever a test reads
    // afterwards.
    return MoxLog(MOX_REPORT_MODULE, static_cast<TRACE_LEVEL>(INT32_MAX), "probe") == 1;
  }

  FakeClock clock_;
  fs::path root_;
};

std::vector<std::string> ExpectedLines() {
  std::vector<std::string> lines;
  for (const std::string& message : moxtrace::testing::ReadExpectedDump(
           MOXTRACE_REPORT_TEST_DATA "/dump_expected.txt")) {
    lines.push_back(kPrefix + message + "\n");
  }
  return lines;
}

TEST_F(DumpLog, FinishedReportWritesEveryRowAtLevelOne) {
  Configure("tracelevel=1\n");
  CMoxReport r;
  moxtrace::testing::FillWithPattern(r);
  // No test code opens the log here: OutputMember opens it, writes the rows and closes it again.
  EXPECT_EQ(r.OutputMember(), 2);
  EXPECT_FALSE(ReportLogOpen());

  const auto lines = ReadTraceLines(LogPath());
  const auto expected = ExpectedLines();
  ASSERT_EQ(lines.size(), 204u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], expected[i]) << "row " << i + 1;
  }
}

// Reports that dump on several threads at once: each dump's rows stand
// together and whole, none cut off by another dump's close.
TEST_F(DumpLog, DumpsOnSeveralThreadsAtOnceStandOneAfterAnother) {
  Configure("tracelevel=1\n");
  constexpr int kThreads = 4;
  constexpr int kDumpsEach = 3;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      CMoxReport r;
      moxtrace::testing::FillWithPattern(r);
      for (int d = 0; d < kDumpsEach; ++d) {
        EXPECT_EQ(r.OutputMember(), 2);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  const auto lines = ReadTraceLines(LogPath());
  const auto expected = ExpectedLines();
  ASSERT_EQ(lines.size(), expected.size() * kThreads * kDumpsEach);
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i], expected[i % expected.size()]) << "line " << i;
  }
}

TEST_F(DumpLog, DefaultThresholdDropsTheDumpAndStillClosesTheHostsLog) {
  Configure("");                                    // no tracelevel: threshold 4
  ASSERT_EQ(OpenMoxLogFile(MOX_REPORT_MODULE), 0);  // the host's own open
  CMoxReport r;
  r.m_bFinishReport = 1;
  EXPECT_EQ(r.OutputMember(), 2);
  EXPECT_FALSE(ReportLogOpen());
  EXPECT_TRUE(fs::exists(LogPath()));
  // The open created the file, but the rows that pass at tracelevel 1 fall below threshold 4, so
  // it stays empty.
  EXPECT_EQ(fs::file_size(LogPath()), 0u);
}

TEST_F(DumpLog, UnfinishedReportTouchesNoLog) {
  Configure("tracelevel=1\n");
  ASSERT_EQ(OpenMoxLogFile(MOX_REPORT_MODULE), 0);
  CMoxReport r;
  EXPECT_EQ(r.OutputMember(), 0);
  EXPECT_TRUE(ReportLogOpen());  // writes the one probe record
  EXPECT_EQ(ReadTraceLines(LogPath()).size(), 1u);
}

TEST_F(DumpLog, HandOverDumpsTheRecordTheCallerReceivedOnce) {
  Configure("tracelevel=0\n");
  CMoxReport r;
  r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_RECV, 4321);
  r.WriteGrossReport(REPORT_SOLO_AUDIO_ERROR, 0x25);
  r.SetReport(0);
  _NewGrossReportStruct record{};
  ASSERT_EQ(r.GetGrossReport(&record), 1);
  EXPECT_EQ(r.GetGrossReport(&record), 0);  // no second dump

  const auto lines = ReadTraceLines(LogPath());
  // Still one dump's worth of rows, which shows that the refused second call appended nothing.
  ASSERT_EQ(lines.size(), 204u);
  EXPECT_EQ(lines[2], std::string(kPrefix) + "MOXINT m_bUseReport      = 0 \n");
  EXPECT_EQ(lines[3], std::string(kPrefix) + "MOXINT m_bFinishReport   = 1 \n");
  EXPECT_EQ(lines[26], std::string(kPrefix) +
                           "m_oGrossReportStruct.ulAudioBytesRecv           = 4321 \n");
  // 0x25 is 32 + 4 + 1, so the NoNew, CreateChannel and Engine columns show their bit values and
  // the other three show 0.
  EXPECT_EQ(lines[36], std::string(kPrefix) +
                           "AudioErr[NoNew:Play:REC:CreateChannel:SelDevice:Engine]= "
                           "0x00000025(32,0,0,4,0,1)\n");
}

}  // namespace
