// Torn tails: which ends of a log are proven ours and torn, and that a mend
// completes them by appending and never removes or changes a byte of the
// file, whatever the file holds and whatever happens while it runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DamagedFileTable.h"
#include "MoxTrace.h"
#include "TraceTestSupport.h"
#include "trace/LogRecord.h"
#include "trace/Notes.h"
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

std::string Line(const std::string& message) {
  return "[01:02:03:004]\t" + message + "\n";
}

// Records of growing length, so that the framing cannot match by chance.
std::string Records(int count, const trace::LogKey& key = kTestKey) {
  std::string log;
  for (int i = 0; i < count; ++i) {
    log += Record(Line("record " + std::to_string(i) +
                       std::string(static_cast<std::size_t>(i * 37 % 900), 'x')),
                  key);
  }
  return log;
}

// A record of 540 bytes (N = 536, no pad bytes, so that the time prefix ends
// in the third block): its length field is 18 02 00 00.
const std::string& LongRecord() {
  static const std::string record = Record(Line(std::string(510, 'l')));
  return record;
}

trace::TailCheck Check(const std::string& file) {
  return trace::CheckTail(file, 0, kTestKey);
}

TEST(TailCheck, EveryCutOfTheLastRecordIsCompletedToItsLength) {
  const std::string whole = Records(5);
  const std::string& last = LongRecord();
  ASSERT_EQ(last.size(), 540u);
  EXPECT_EQ(Check(whole).state, trace::TailState::kWhole);
  EXPECT_EQ(Check(whole + last).state, trace::TailState::kWhole);
  for (std::size_t k = 1; k < last.size(); ++k) {
    const trace::TailCheck check = Check(whole + last.substr(0, k));
    ASSERT_EQ(check.state, trace::TailState::kTorn) << k;
    EXPECT_EQ(check.recordAt, whole.size()) << k;
    EXPECT_EQ(check.written, k);
    // A whole length field is kept; one cut short is completed to the
    // shortest length its bytes allow (0x18 alone: 24).
    const std::size_t size = k == 1 ? 4 + 0x18 : last.size();
    EXPECT_EQ(check.size, size) << k;
    EXPECT_EQ(check.completion, std::string(size - k, '\0')) << k;
  }
}

TEST(TailCheck, TheFirstRecordNeedsItsTimePrefix) {
  // With p = 0 the prefix ends in the third block, 4 + 24 bytes in.
  const std::string& first = LongRecord();
  for (std::size_t k = 4; k < 64; ++k) {
    EXPECT_EQ(Check(first.substr(0, k)).state,
              k >= 4 + 24 ? trace::TailState::kTorn : trace::TailState::kUnknown)
        << k;
  }
  // The last byte of the prefix's blocks is a zero of the ciphertext (one
  // record in 256): it is evidence like any other byte.
  std::string zeroEnded;
  do {
    zeroEnded = Record(Line(std::string(510, 'l')));
  } while (zeroEnded[4 + 24 - 1] != '\0');
  EXPECT_EQ(Check(zeroEnded.substr(0, 4 + 24)).state, trace::TailState::kTorn);
  // Another key's first record, torn after its prefix: refuted.
  EXPECT_EQ(trace::CheckTail(first.substr(0, 100), 0, kOtherKey).state,
            trace::TailState::kUnknown);
  // A file of one to three bytes: completed where the bytes allow a length.
  const struct {
    std::string file;
    std::uint32_t size;  // 0: left alone
  } alone[] = {
      {std::string("\x20", 1), 4 + 0x20},
      {std::string("\x00", 1), 4 + 0x100},
      {std::string("\x18\x02", 2), 540},
      {std::string("\x18\x02\x00", 3), 540},
      {std::string("\x18\x02\x01", 3), 0},
      {std::string("\x00\x00", 2), 0},
      {"abc", 0},
  };
  for (const auto& c : alone) {
    const trace::TailCheck check = Check(c.file);
    EXPECT_EQ(check.state,
              c.size != 0 ? trace::TailState::kTorn : trace::TailState::kUnknown)
        << c.size;
    EXPECT_EQ(check.size, c.size);
  }
}

TEST(TailCheck, AMendStoppedPartWayIsCompletedAgain) {
  // A full disk or a kill stopped the completion after some of its zeros:
  // they prove nothing, and the bytes before them are judged as before.
  const std::string ours = Records(3);
  const std::string& torn = LongRecord();
  const std::string zeros(30, '\0');
  const struct {
    const char* what;
    std::string file;
    trace::TailState state;
  } cases[] = {
      {"10 bytes after ours", ours + torn.substr(0, 10) + zeros, trace::TailState::kTorn},
      {"the first record, its prefix there", torn.substr(0, 40) + zeros,
       trace::TailState::kTorn},
      {"the first record, before its prefix", torn.substr(0, 20) + zeros,
       trace::TailState::kUnknown},
  };
  for (const auto& c : cases) {
    const trace::TailCheck check = Check(c.file);
    EXPECT_EQ(check.state, c.state) << c.what;
    if (c.state == trace::TailState::kTorn) {
      EXPECT_EQ(check.recordAt + check.size, c.file.size() + check.completion.size());
      EXPECT_EQ(check.size, torn.size()) << c.what;
    }
  }
}

TEST(TailCheck, WhatIsLeftAlone) {
  const std::string ours = Records(4);
  const std::string other = Records(4, kOtherKey);
  const std::string otherTorn = Record(Line(std::string(300, 'o')), kOtherKey);
  const struct {
    const char* what;
    std::string file;
    trace::TailState state;
  } cases[] = {
      {"an empty file", "", trace::TailState::kWhole},
      {"a file under another key", other, trace::TailState::kWhole},
      {"another key's whole record after ours", ours + Record(Line("other"), kOtherKey),
       trace::TailState::kWhole},
      {"another key's torn record after ours", ours + otherTorn.substr(0, 100),
       trace::TailState::kUnknown},
      {"another key's log, its first record torn", otherTorn.substr(0, 200),
       trace::TailState::kUnknown},
      {"bytes that are no record after ours", ours + std::string(3000, '\x7f'),
       trace::TailState::kUnknown},
      {"a text file", std::string(131, 'a') + "\n", trace::TailState::kUnknown},
      {"three stray bytes", "abc", trace::TailState::kUnknown},
      {"three stray bytes after ours", ours + "abc", trace::TailState::kUnknown},
      {"a torn record with whole ones after", ours + LongRecord().substr(0, 300) + ours,
       trace::TailState::kWhole},
      {"a key change: the new key's records after an old torn one",
       other + otherTorn.substr(0, 100) + ours, trace::TailState::kWhole},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check(c.file).state, c.state) << c.what;
  }
}

TEST(TailCheck, DamageBeforeTheEndStaysAndTheEndIsStillMended) {
  const std::string ours = Records(3);
  const trace::TailCheck check =
      Check(ours + LongRecord().substr(0, 300) + ours + LongRecord().substr(0, 50));
  EXPECT_TRUE(check.damageBefore);
  EXPECT_EQ(check.state, trace::TailState::kTorn);
  EXPECT_EQ(check.recordAt, 2 * ours.size() + 300);
}

TEST(TailCheck, OnlyTheWindowCounts) {
  const std::string log = Records(40);
  const std::string torn = log + LongRecord().substr(0, 99);
  const std::size_t start = torn.size() - trace::kTailWindow;
  const trace::TailCheck check =
      trace::CheckTail(std::string_view(torn).substr(start), start, kTestKey);
  EXPECT_EQ(check.state, trace::TailState::kTorn);
  EXPECT_EQ(check.recordAt, log.size());
  // Nothing that deciphers in the window: left alone.
  const std::string tail = std::string(trace::kTailWindow, '\x7f');
  EXPECT_EQ(trace::CheckTail(tail, 1u << 20, kTestKey).state, trace::TailState::kUnknown);
}

TEST(TornRecordNote, FixedWording) {
  char message[trace::kMessageBufferSize];
  trace::FormatTornRecordNote(81920, 64, 536, message);
  EXPECT_STREQ(message,
               "MoxTrace: torn record at offset 81920 completed (64 of 536 bytes "
               "were written)");
  trace::FormatTornRecordNote(5ull << 30, 3, 28, message);
  EXPECT_STREQ(message,
               "MoxTrace: torn record at offset 5368709120 completed (3 of 28 "
               "bytes were written)");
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
  void TearDown() override {
    environment_.SetMendSeam(nullptr);
    TraceLogTest::TearDown();
  }
  fs::path Log() const { return Dir() / "shared.log"; }
  std::string Bytes() const { return ReadFileBytes(Log()); }
  void Append(const std::string& bytes) const {
    std::ofstream(Log(), std::ios::binary | std::ios::app) << bytes;
  }
  void Replace(const std::string& bytes) const {
    std::ofstream(Log(), std::ios::binary | std::ios::trunc) << bytes;
  }
};

TEST_F(TornTailOpen, DamagedFileTable) {
  for (const damaged::Case& c : damaged::Cases()) {
    Replace(c.file);
    ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0) << c.what;
    CloseMoxLogFile(AUDIO_ENGINE_MODULE);
    const std::string after = Bytes();
    damaged::ExpectLeft(c, after);
    // Once mended, another open finds nothing more to do.
    ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0) << c.what;
    CloseMoxLogFile(AUDIO_ENGINE_MODULE);
    EXPECT_EQ(Bytes(), after) << c.what;
  }
}

TEST_F(TornTailOpen, AMendedFileReadsWithOneDamagedStretch) {
  const std::string ours = Records(3);
  Append(ours + LongRecord().substr(0, 100));
  ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0);
  EXPECT_EQ(MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_INFO, "after"), 1);
  const SearchedLog log = ReadSearching(Bytes());
  EXPECT_EQ(log.damaged, 1);
  ASSERT_EQ(log.lines.size(), 5u);
  EXPECT_EQ(log.lines[3], "[12:34:56:789]\tMoxTrace: torn record at offset " +
                              std::to_string(ours.size()) +
                              " completed (100 of 540 bytes were written)\n");
  EXPECT_EQ(log.lines[4], "[12:34:56:789]\tafter\n");
}

TEST_F(TornTailOpen, NoMendWhileAnotherStreamHasTheFileOpen) {
  // The audio stream is live; what it may be appending is not touched.
  ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0);
  ASSERT_EQ(MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_INFO, "whole"), 1);
  Append(LongRecord().substr(0, 21));
  const std::string before = Bytes();
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CHANNEL_MODULE), 0);
  EXPECT_EQ(Bytes(), before);

  // Once no stream has the file, the next open completes it.
  CloseMoxLogFile(AUDIO_ENGINE_MODULE);
  CloseMoxLogFile(VIDEO_CHANNEL_MODULE);
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CHANNEL_MODULE), 0);
  ExpectOnlyAppended(before, Bytes());
  EXPECT_EQ(ReadSearching(Bytes()).lines.size(), 2u);
}

// Runs `action` where the mend has checked the file.
template <typename Action>
class SeamAction final : public platform::MendSeam {
 public:
  explicit SeamAction(Action action) : action_(action) {}
  void Checked() override { action_(); }

 private:
  Action action_;
};

TEST_F(TornTailOpen, WritesDuringAPausedMendAreNeverOverwrittenOrSwallowed) {
  // Between the check and the append another program (a stream that did not
  // get its lock, a stalled process) appends whole records: the mend must
  // not complete the torn record any more, as its zeros would land after
  // them.
  const std::string ours = Records(3);
  const std::string theirs = Records(20);
  Append(ours + LongRecord().substr(0, 64));
  const std::string before = Bytes();
  auto write = [this, &theirs] { Append(theirs); };
  SeamAction<decltype(write)> seam(write);
  environment_.SetMendSeam(&seam);
  ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0);
  environment_.SetMendSeam(nullptr);
  EXPECT_EQ(Bytes(), before + theirs);
  EXPECT_EQ(MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_INFO, "after"), 1);
  const SearchedLog log = ReadSearching(Bytes());
  EXPECT_EQ(log.damaged, 1);
  EXPECT_EQ(log.lines.size(), 3u + 20u + 1u);
}

TEST_F(TornTailOpen, HugeLogIsCheckedOnlyAtItsEnd) {
  // A sparse file of 5 GiB of zeros with records and a torn one after it:
  // only the window at its end is read.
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
  CloseMoxLogFile(AUDIO_ENGINE_MODULE);
  // The torn record at the end is completed; what was there stays.
  std::string end;
  {
    std::ifstream in(Log(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(size));
    end.assign(std::istreambuf_iterator<char>(in), {});
  }
  ExpectOnlyAppended(whole + whole.substr(0, 40), end);
  EXPECT_EQ(Check(end).state, trace::TailState::kWhole);
  EXPECT_EQ(ReadSearching(end).lines.size(), 3u);
  fs::remove(Log());
}

}  // namespace
}  // namespace moxtrace::testing
