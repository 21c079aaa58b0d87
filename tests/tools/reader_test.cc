// The reader component's parts: keys, trace lines, filters, module names,
// and the scanner on a file that is still being written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>
#include <string>

#include "tools/TestLogs.h"
#include "tools/frame/RecordScanner.h"
#include "tools/key/KeySource.h"
#include "tools/record/ModuleNames.h"
#include "tools/record/ParsedLine.h"
#include "tools/record/RecordFilter.h"

namespace moxtrace::tools {
namespace {

using moxtrace::testing::FrameRecord;
using moxtrace::testing::TraceLineAt;

// Whitespace between digits is skipped, but what remains must be exactly 32 hex digits in either
// case. The "0x" row has 32 characters in total, so it fails on the letter x and not on its
// length.
TEST(LogKey, ParsesHexDigitsOnly) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"0123456789abcdeffedcba9876543210", true},
      {"0123456789ABCDEFFEDCBA9876543210", true},
      {" 01234567 89abcdef\nfedcba98\t76543210\n", true},
      {"0123456789abcdeffedcba987654321", false},    // 31 digits
      {"0123456789abcdeffedcba98765432100", false},  // 33 digits
      {"0123456789abcdeffedcba987654321g", false},
      {"0x23456789abcdeffedcba9876543210", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trace::ParseLogKeyHex(c.text).has_value(), c.valid) << c.text;
  }
  const LogKey key = *trace::ParseLogKeyHex(moxtrace::testing::kKeyHex);
  // Only the parsed key gives an end here, so kKey must hold at least as many bytes as LogKey.
  EXPECT_TRUE(std::equal(key.begin(), key.end(), moxtrace::testing::kKey));
}

// A size of exactly 32 shows that the generator puts no separators or line feed into the text,
// although the parser would accept them.
TEST(LogKey, GeneratedKeysAreFreshAndParse) {
  const std::string a = GenerateLogKeyHex();
  const std::string b = GenerateLogKeyHex();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_TRUE(trace::ParseLogKeyHex(a).has_value());
  EXPECT_NE(a, b);
}

// A prefix counts only in the exact form of bracket, two-digit hour, minute and second,
// three-digit milliseconds, bracket, tab. Anything else leaves the time empty.
TEST(ParsedLine, SplitsTimeAndMessage) {
  const ParsedLine line = ParseTraceLine("[09:05:59:007]\tcamera opened\n");
  ASSERT_TRUE(line.time.has_value());
  EXPECT_EQ(FormatTimeOfDay(*line.time), "09:05:59.007");
  EXPECT_EQ(line.message, "camera opened");

  // Only the writer's one line feed goes; the function-exit mark keeps two.
  EXPECT_EQ(ParseTraceLine("[23:59:59:999]\tExiting\n\n\n").message, "Exiting\n\n");
  // A line cut at its full length has no line feed to remove.
  EXPECT_EQ(ParseTraceLine("[00:00:00:000]\tabc").message, "abc");

  // The rows break one rule each: hour above 23, minute above 59, a space in place of the tab, a
  // letter among the digits, and text that ends inside the prefix.
  for (const char* noPrefix :
       {"no prefix\n", "[24:00:00:000]\tx\n", "[00:60:00:000]\tx\n", "[00:00:00:000] x\n",
        "[0a:00:00:000]\tx\n", "[00:00"}) {
    const ParsedLine other = ParseTraceLine(noPrefix);
    EXPECT_FALSE(other.time.has_value()) << noPrefix;
    // Without a valid prefix the text is kept untouched, so even the final line feed stays in the
    // message.
    EXPECT_EQ(other.message, noPrefix);
  }
}

TEST(ParsedLine, ParsesClockTimes) {
  const std::optional<LocalTime> time = ParseClockTime("12:34:56");
  ASSERT_TRUE(time.has_value());
  EXPECT_EQ(FormatTimeOfDay(*time), "12:34:56.000");
  // Each field needs two digits, and a dot must be followed by one to three digits, so both
  // "12:34:56." and four decimals are refused.
  for (const char* bad : {"12:34", "12:34:56.", "12:34:56.1234", "12:34:56,000",
                          "12:34:56.0a0", "24:00:00", "12:60:00", "1:02:03", ""}) {
    EXPECT_FALSE(ParseClockTime(bad).has_value()) << bad;
  }
  // Milliseconds: a fraction of the second; without them, the given default.
  const struct {
    const char* text;
    // Used as the milliseconds only when the text has no fraction. An explicit ".000" stays 0 even
    // with 999 given, and ".05" becomes 050, since the digits are read as a decimal fraction.
    int unsaid;
    const char* parsed;
  } cases[] = {
      {"12:34:56.789", 0, "12:34:56.789"},   {"12:34:56.5", 0, "12:34:56.500"},
      {"12:34:56.05", 999, "12:34:56.050"},  {"23:59:59", 999, "23:59:59.999"},
      {"00:00:00.000", 999, "00:00:00.000"},
  };
  for (const auto& c : cases) {
    const std::optional<LocalTime> parsed = ParseClockTime(c.text, c.unsaid);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(FormatTimeOfDay(*parsed), c.parsed);
  }
}

TEST(RecordFilter, BoundsTimeToTheSecondAndGrepsTheMessage) {
  // Appending to a deque leaves references to its elements valid. A vector could move the strings
  // as it grows and leave earlier parsed lines dangling.
  std::deque<std::string> lines;  // the parsed lines point into these
  const auto at = [&](int h, int m, int s, int ms,
                      const char* message = "frame dropped") {
    return ParseTraceLine(lines.emplace_back(TraceLineAt(h, m, s, ms, message)));
  };
  // Both bounds are inclusive. The 999 passed for the upper one stretches it over its whole
  // second, so 10:00:05.999 passes and 10:00:06.000 does not. A line without a time can't be
  // placed in the window and is rejected.
  const RecordFilter window(nullptr, ParseClockTime("10:00:00"),
                            ParseClockTime("10:00:05", 999));
  EXPECT_FALSE(window.Accepts(at(9, 59, 59, 999)));
  EXPECT_TRUE(window.Accepts(at(10, 0, 0, 0)));
  EXPECT_TRUE(window.Accepts(at(10, 0, 5, 999)));
  EXPECT_FALSE(window.Accepts(at(10, 0, 6, 0)));
  EXPECT_FALSE(window.Accepts(ParseTraceLine("no time\n")));

  const RecordFilter fine(nullptr, ParseClockTime("10:00:00.250"),
                          ParseClockTime("10:00:00.750"));
  EXPECT_FALSE(fine.Accepts(at(10, 0, 0, 249)));
  EXPECT_TRUE(fine.Accepts(at(10, 0, 0, 250)));
  EXPECT_TRUE(fine.Accepts(at(10, 0, 0, 750)));
  EXPECT_FALSE(fine.Accepts(at(10, 0, 0, 751)));

  // A start later than the end means the window wraps past midnight: 23:30 and 00:30 are inside,
  // 12:00 is outside.
  const RecordFilter overMidnight(nullptr, ParseClockTime("23:00:00"),
                                  ParseClockTime("01:00:00"));
  EXPECT_TRUE(overMidnight.Accepts(at(23, 30, 0, 0)));
  EXPECT_TRUE(overMidnight.Accepts(at(0, 30, 0, 0)));
  EXPECT_FALSE(overMidnight.Accepts(at(12, 0, 0, 0)));

  std::string error;
  const RecordFilter grep(CompileGrep("^frame", &error), std::nullopt, std::nullopt);
  EXPECT_TRUE(grep.Accepts(at(1, 2, 3, 4)));  // the prefix is not part of the message
  EXPECT_FALSE(grep.Accepts(at(1, 2, 3, 4, "a frame")));
}

// Matching ignores case and works with or without the _MODULE ending. "video_device" also contains
// "device", so the longer name has to win over DEVICE_MODULE.
TEST(ModuleNames, FindsTheLongestModuleNameInTheFileName) {
  const struct {
    const char* path;
    const char* module;  // nullptr: none
  } cases[] = {
      {"logs/video_coder.log", "VIDEO_CODER_MODULE"},
      {"logs/VIDEO_DECODER_MODULE.log", "VIDEO_DECODER_MODULE"},
      {"video_device.log", "VIDEO_DEVICE_MODULE"},
      {"device.log", "DEVICE_MODULE"},
      {"C:\\logs\\mox_report.txt", "MOX_REPORT_MODULE"},
      {"audio_qos/other.log", nullptr},  // only the last part of the path counts
      {"call.log", nullptr},
  };
  for (const auto& c : cases) {
    const auto module = ModuleForFileName(c.path);
    if (c.module == nullptr) {
      EXPECT_FALSE(module.has_value()) << c.path;
    } else {
      EXPECT_EQ(module.value_or("none"), c.module) << c.path;
    }
  }
}

// A record cut off at the end of a file that is still growing is waited
// for; once the rest lands it is read whole. With `final` it is truncated.
TEST(RecordScanner, WaitsForARecordThatIsStillBeingWritten) {
  const moxtrace::testing::TempDir dir;
  const auto path = dir / "growing.log";
  moxtrace::testing::WriteFile(path, "");
  // Opened while the file is still empty and kept open throughout, so the scanner has to pick up
  // bytes appended after it has already met the end.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  const std::string line = TraceLineAt(8, 0, 0, 1, "packet lost");
  const std::string record = FrameRecord(line);
  RecordScanner scanner(file, *trace::ParseLogKeyHex(moxtrace::testing::kKeyHex),
                        /*strict=*/false);

  std::size_t written = 0;
  // Appends only the bytes from written up to end, so successive calls build the record piece by
  // piece without repeating any.
  const auto writeUpTo = [&](std::size_t end) {
    moxtrace::testing::WriteFile(path, record.substr(written, end - written),
                                 /*append=*/true);
    written = end;
  };

  // With no bytes pending the answer is kEnd; kWaiting is for a record that has begun. Neither is
  // final, as later calls on the same scanner go on reading.
  EXPECT_EQ(scanner.Next(false).kind, ScanEvent::Kind::kEnd);
  for (const std::size_t end : {std::size_t{2}, std::size_t{4}, record.size() - 1}) {
    writeUpTo(end);
    EXPECT_EQ(scanner.Next(false).kind, ScanEvent::Kind::kWaiting) << end;
  }
  writeUpTo(record.size());
  // The text comes back complete, so the earlier kWaiting calls must not have used up the partial
  // bytes.
  const ScanEvent event = scanner.Next(false);
  ASSERT_EQ(event.kind, ScanEvent::Kind::kRecord);
  EXPECT_EQ(event.text, line);
  EXPECT_EQ(scanner.Next(true).kind, ScanEvent::Kind::kEnd);

  // Starts a second copy of the record behind the first, of which only 10 bytes are written.
  written = 0;
  writeUpTo(10);
  EXPECT_EQ(scanner.Next(false).kind, ScanEvent::Kind::kWaiting);
  const ScanEvent cut = scanner.Next(true);
  EXPECT_EQ(cut.kind, ScanEvent::Kind::kDamage);
  EXPECT_EQ(cut.problem, ScanEvent::Problem::kCutShort);
  EXPECT_EQ(cut.resume, ScanEvent::Resume::kEndOfStream);
  EXPECT_EQ(cut.offset, record.size());
  EXPECT_EQ(cut.size, 10u);
  // need is the full length of the record, not the part that is missing; size is what the file
  // really holds of it.
  EXPECT_EQ(cut.need, record.size());
  EXPECT_EQ(scanner.Next(true).kind, ScanEvent::Kind::kEnd);
  (void)std::fclose(file);
}

// A record torn by a crash, with the next run's records after it, is not
// waited for on a growing file: the whole record inside it shows that it
// will never be completed.
TEST(RecordScanner, ATornRecordDoesNotHoldBackTheRecordsAfterIt) {
  // The long message makes the first record need far more bytes than the file holds after the cut,
  // which is what kCutShort reports.
  const std::string tornLine = TraceLineAt(8, 0, 0, 0, std::string(400, 't'));
  const std::string nextLine = TraceLineAt(8, 0, 0, 1, "after the restart");
  const std::string torn = FrameRecord(tornLine).substr(0, 20);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string bytes = torn + FrameRecord(nextLine);
  (void)std::fwrite(bytes.data(), 1, bytes.size(), file);
  // A stream open for both writing and reading must be repositioned between the two; this also
  // puts the scan at offset 0.
  std::rewind(file);
  RecordScanner scanner(file, *trace::ParseLogKeyHex(moxtrace::testing::kKeyHex),
                        /*strict=*/false);

  const ScanEvent damage = scanner.Next(false);
  ASSERT_EQ(damage.kind, ScanEvent::Kind::kDamage);
  EXPECT_EQ(damage.problem, ScanEvent::Problem::kCutShort);
  EXPECT_EQ(damage.resume, ScanEvent::Resume::kNextRecord);
  // The damage ends exactly where the next record begins, after 20 bytes, so the following call
  // can return that record whole.
  EXPECT_EQ(damage.size, torn.size());
  const ScanEvent next = scanner.Next(false);
  ASSERT_EQ(next.kind, ScanEvent::Kind::kRecord);
  EXPECT_EQ(next.text, nextLine);
  EXPECT_EQ(scanner.Next(false).kind, ScanEvent::Kind::kEnd);
  (void)std::fclose(file);
}

// Whatever is done to a log, the scanner ends, its events cover the bytes
// in order without gaps, every line it hands out is one that was written,
// and, reading past damage, every record that is still whole is found.
TEST(RecordScanner, DamagedLogsGiveEveryWholeRecordAndNothingElse) {
  std::vector<std::string> records;
  std::set<std::string> written;
  std::string log;
  for (int i = 0; i < 40; ++i) {
    // The second and the number differ for each i, so all 40 lines are distinct. The padding grows
    // from 0 to 429 characters to vary the record lengths.
    const std::string line = TraceLineAt(
        7, 0, i, 0,
        "line " + std::to_string(i) + std::string(static_cast<size_t>(i * 11), '+'));
    written.insert(line);
    records.push_back(FrameRecord(line));
    log += records.back();
  }
  const LogKey key = *trace::ParseLogKeyHex(moxtrace::testing::kKeyHex);
  // A fixed seed repeats the same damage on each run of a build, so a failing round can be
  // reproduced.
  uint32_t seed = 1;
  const auto random = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so they are dropped. range must
    // not be zero.
    return (seed >> 8) % range;
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string damaged = log;
    for (uint32_t edits = 1 + random(4); edits > 0; --edits) {
      const std::size_t at = random(static_cast<uint32_t>(damaged.size()));
      switch (random(3)) {
        case 0:  // a flipped byte
          // The XOR value is 1 to 255, never 0, so the byte always changes.
          damaged[at] =
              static_cast<char>(static_cast<uint8_t>(damaged[at]) ^ (1 + random(255)));
          break;
        case 1:  // bytes lost
          damaged.erase(at, 1 + random(40));
          break;
        default:  // bytes inserted
          damaged.insert(at, std::string(1 + random(40), static_cast<char>(random(256))));
          break;
      }
    }
    // Counted on the final bytes and not derived from the edits, because one edit can hit several
    // records, or none when it falls between two.
    const auto whole = static_cast<uint64_t>(
        std::count_if(records.begin(), records.end(), [&](const std::string& record) {
          return damaged.find(record) != std::string::npos;
        }));
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    (void)std::fwrite(damaged.data(), 1, damaged.size(), file);
    for (const bool strict : {false, true}) {
      std::rewind(file);
      RecordScanner scanner(file, key, strict);
      uint64_t covered = 0;
      bool stopped = false;
      for (int events = 0;; ++events) {
        // Bounds the loop, so a scanner that stops making progress fails the test instead of
        // hanging it.
        ASSERT_LT(events, 1000) << "the scanner does not end";
        const ScanEvent event = scanner.Next(true);
        if (event.kind == ScanEvent::Kind::kEnd) {
          break;
        }
        ASSERT_FALSE(stopped) << "an event after strict reading stopped";
        ASSERT_TRUE(event.kind == ScanEvent::Kind::kRecord ||
                    event.kind == ScanEvent::Kind::kDamage);
        // Each event must start where the previous one ended, which rules out both gaps and
        // overlaps.
        EXPECT_EQ(event.offset, covered);
        covered += event.size;
        if (event.kind == ScanEvent::Kind::kRecord) {
          EXPECT_EQ(written.count(std::string(event.text)), 1u);
        } else {
          // The comparison adds 1 when reading has stopped, so only a kStopped event may be empty.
          // Other damage must cover at least one byte, or the scan would not advance.
          EXPECT_GT(event.size + (event.resume == ScanEvent::Resume::kStopped), 0u);
          // In strict mode the first damage ends the reading, and only kEnd may follow.
          stopped = strict;
        }
      }
      // Strict reading may leave the rest of the file unread, so the totals hold only for the
      // other mode.
      if (!strict) {
        EXPECT_EQ(covered, damaged.size());
        EXPECT_EQ(scanner.recordsRead(), whole);
      }
    }
    (void)std::fclose(file);
  }
}

}  // namespace
}  // namespace moxtrace::tools
