// Torn tails: which ends of a log count as proven torn, and that an open
// cuts them only when no other stream has the file open.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "MoxTrace.h"
#include "TraceTestSupport.h"
#include "trace/LogRecord.h"
#include "trace/TailRepair.h"

namespace moxtrace::testing {
namespace {

constexpr trace::LogKey kOtherKey = {0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5, 0x96, 0x87,
                                     0x78, 0x69, 0x5a, 0x4b, 0x3c, 0x2d, 0x1e, 0x0f};

// One whole record of `text` under `key`.
std::string Record(const std::string& text, const trace::LogKey& key = kTestKey) {
  uint8_t bytes[trace::kMaxRecordSize];
  const std::size_t size = trace::EncodeRecord(text.data(), text.size(), key, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

// Records of growing length, so that the framing cannot match by chance.
std::string Records(int count, const trace::LogKey& key = kTestKey) {
  std::string log;
  for (int i = 0; i < count; ++i) {
    log += Record("[01:02:03:004]\trecord " + std::to_string(i) +
                      std::string(static_cast<std::size_t>(i * 37 % 900), 'x') + "\n",
                  key);
  }
  return log;
}

trace::TailCheck Check(const std::string& file) {
  return trace::CheckTail(file, 0, kTestKey);
}

TEST(TailCheck, EveryCutOfTheLastRecordIsTornAndCutBackToTheRecordBefore) {
  const std::string whole = Records(5);
  const std::string last =
      Record("[01:02:03:004]\tthe last one, long enough " + std::string(700, 'y') + "\n");
  EXPECT_EQ(Check(whole).state, trace::TailState::kWhole);
  EXPECT_EQ(Check(whole + last).state, trace::TailState::kWhole);
  for (std::size_t k = 1; k < last.size(); ++k) {
    const trace::TailCheck check = Check(whole + last.substr(0, k));
    ASSERT_EQ(check.state, trace::TailState::kTorn) << k;
    EXPECT_EQ(check.cutAt, whole.size()) << k;
  }
}

TEST(TailCheck, WhatIsLeftAlone) {
  const std::string ours = Records(4);
  const struct {
    const char* what;
    std::string file;
    trace::TailState state;
  } cases[] = {
      {"an empty file", "", trace::TailState::kWhole},
      {"a file under another key", Records(4, kOtherKey), trace::TailState::kUnknown},
      {"another key's whole record after ours", ours + Record("[x]\tother\n", kOtherKey),
       trace::TailState::kUnknown},
      {"bytes that are no record after ours", ours + std::string(3000, '\x7f'),
       trace::TailState::kUnknown},
      {"a text file", std::string(200, 'a') + "\n", trace::TailState::kUnknown},
      {"three stray bytes", "abc", trace::TailState::kUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check(c.file).state, c.state) << c.what;
  }
  // Another key's torn record after ours is torn all the same: it can never
  // become whole.
  const std::string other = Record("[x]\tanother key, cut\n", kOtherKey);
  EXPECT_EQ(Check(ours + other.substr(0, 20)).state, trace::TailState::kTorn);
}

TEST(TailCheck, FirstRecordTornAtTheStartOfTheFile) {
  const std::string first = Record("[01:02:03:004]\tfirst\n");
  const trace::TailCheck check = Check(first.substr(0, 30));
  EXPECT_EQ(check.state, trace::TailState::kTorn);
  EXPECT_EQ(check.cutAt, 0u);
}

TEST(TailCheck, OnlyTheWindowCounts) {
  // A window that begins inside the file holds no record boundary of its
  // own beyond the records that decipher in it.
  const std::string log = Records(40);
  const std::string torn =
      log + Record("[t]\ttorn " + std::string(500, 'z')).substr(0, 99);
  const std::size_t start = torn.size() - trace::kTailWindow;
  const trace::TailCheck check =
      trace::CheckTail(std::string_view(torn).substr(start), start, kTestKey);
  EXPECT_EQ(check.state, trace::TailState::kTorn);
  EXPECT_EQ(check.cutAt, log.size());
  // Nothing that deciphers in the window: left alone.
  const std::string tail = std::string(trace::kTailWindow, '\x7f');
  EXPECT_EQ(trace::CheckTail(tail, 1u << 20, kTestKey).state, trace::TailState::kUnknown);
}

TEST(TailCheck, TornRecordFollowedByWholeOnesIsCutOut) {
  // Two streams of a killed process: one record cut at a page boundary,
  // the other stream's records whole after it.
  const std::string ours = Records(3);
  const std::string longOne = Record("[t]\tlong " + std::string(800, 'l') + "\n");
  const std::string b = Record("[t]\tb\n");
  const std::string other = Record("[t]\tc, a little longer\n");
  const std::string cut = longOne.substr(0, 340);
  const std::size_t at = ours.size();
  const struct {
    const char* what;
    std::string file;
    std::vector<trace::FileRange> kept;
  } cases[] = {
      {"whole records after",
       ours + cut + b + other,
       {{at + cut.size(), at + cut.size() + b.size() + other.size()}}},
      {"and a torn tail",
       ours + cut + b + other.substr(0, 9),
       {{at + cut.size(), at + cut.size() + b.size()}}},
      {"two torn records",
       ours + cut + b + cut + other,
       {{at + cut.size(), at + cut.size() + b.size()},
        {at + 2 * cut.size() + b.size(), at + 2 * cut.size() + b.size() + other.size()}}},
      {"less after it than its length",
       ours + longOne.substr(0, 20) + b,
       {{at + 20, at + 20 + b.size()}}},
  };
  for (const auto& c : cases) {
    const trace::TailCheck check = Check(c.file);
    ASSERT_EQ(check.state, trace::TailState::kTorn) << c.what;
    EXPECT_EQ(check.cutAt, at) << c.what;
    ASSERT_EQ(check.kept.size(), c.kept.size()) << c.what;
    for (std::size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_EQ(check.kept[i].begin, c.kept[i].begin) << c.what << " " << i;
      EXPECT_EQ(check.kept[i].end, c.kept[i].end) << c.what << " " << i;
    }
  }
}

class TornTailOpen : public TraceLogTest {
 protected:
  void SetUp() override {
    TraceLogTest::SetUp();
    WriteConfig(
        "[GLOBALINFO]\nTraceFileRoot=$ROOT\n"
        "[AUDIO_ENGINE_MODULE]\ntracemode=open\ntracefilename=shared.log\n"
        "[VIDEO_CHANNEL_MODULE]\ntracemode=open\ntracefilename=shared.log\n");
  }
  fs::path Log() const { return Dir() / "shared.log"; }
  void Append(const std::string& bytes) const {
    std::ofstream(Log(), std::ios::binary | std::ios::app) << bytes;
  }
};

TEST_F(TornTailOpen, OpenCutsATornTailAndAppendsAfterTheLastWholeRecord) {
  const std::string whole = Records(3);
  Append(whole + Record("[t]\ttorn\n").substr(0, 17));
  ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0);
  EXPECT_EQ(fs::file_size(Log()), whole.size());
  EXPECT_EQ(MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_INFO, "after"), 1);
  const std::vector<std::string> lines = ReadTraceLines(Log());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines.back(), "[12:34:56:789]\tafter\n");
}

TEST_F(TornTailOpen, TornRecordInsideTheWindowIsCutOutAndTheRestKept) {
  const std::string whole = Records(3);
  const std::string torn =
      Record("[t]\ttorn " + std::string(600, 't') + "\n").substr(0, 200);
  const std::string after = Record("[01:02:03:004]\tafter the torn one\n");
  Append(whole + torn + after);
  ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0);
  EXPECT_EQ(ReadFileBytes(Log()), whole + after);
}

TEST_F(TornTailOpen, NoCutWhileAnotherStreamHasTheFileOpen) {
  // The audio stream is live; what it may be appending is not cut.
  ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0);
  ASSERT_EQ(MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_INFO, "whole"), 1);
  const std::uintmax_t wholeSize = fs::file_size(Log());
  Append(Record("[t]\thalf done\n").substr(0, 21));
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CHANNEL_MODULE), 0);
  EXPECT_EQ(fs::file_size(Log()), wholeSize + 21);

  // Once no stream has the file, the next open cuts it.
  CloseMoxLogFile(AUDIO_ENGINE_MODULE);
  CloseMoxLogFile(VIDEO_CHANNEL_MODULE);
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CHANNEL_MODULE), 0);
  EXPECT_EQ(fs::file_size(Log()), wholeSize);
}

TEST_F(TornTailOpen, FileOfAnotherKeyIsLeftAlone) {
  const std::string other = Records(3, kOtherKey);
  Append(other + Record("[t]\tx\n", kOtherKey).substr(0, 3));
  ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0);
  EXPECT_EQ(fs::file_size(Log()), other.size() + 3);
}

TEST_F(TornTailOpen, HugeLogIsCheckedOnlyAtItsEnd) {
  // A sparse file of 5 GiB of zeros: only the window at its end is read,
  // nothing in it deciphers, and it is left alone.
  const std::uintmax_t size = 5ull << 30;
  { std::ofstream(Log(), std::ios::binary).flush(); }
  std::error_code error;
  fs::resize_file(Log(), size, error);
  if (error) {
    GTEST_SKIP() << "no sparse file of 5 GiB here: " << error.message();
  }
  const std::string whole = Records(2);
  Append(whole + whole.substr(0, 40));
  ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0);
  EXPECT_EQ(fs::file_size(Log()), size + whole.size());
  CloseMoxLogFile(AUDIO_ENGINE_MODULE);
  fs::remove(Log());
}

}  // namespace
}  // namespace moxtrace::testing
