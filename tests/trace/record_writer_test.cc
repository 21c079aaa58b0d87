// Writing records: the level filter, the trace line and its cut, the
// framing on disk, and the function-trace marks.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "MoxTrace.h"
#include "TraceTestSupport.h"
#include "trace/TraceLine.h"

namespace moxtrace::testing {
namespace {

// Sends messages through MoxLog and MoxLogForFuncTrace to one open module and reads the log back,
// decoded by ReadTraceLines or as raw length fields, to check what was filtered, stamped, cut and
// framed. OpenCoder must run before a record can be accepted, and the stamp comes from the
// fixture's clock_, which tests change to get other times. The TraceLine tests skip the log and
// compare the line-building functions with fixed strings and with one another.
class RecordWriter : public TraceLogTest {
 protected:
  fs::path LogFile() const { return Dir() / "coder.log"; }

  // levelLine goes after the last key, so it belongs to the VIDEO_CODER_MODULE section, and it
  // must bring its own line feed. Left empty, the default threshold of 4 applies.
  void OpenCoder(const char* levelLine = "") {
    WriteConfig(std::string("[GLOBALINFO]\nTraceFileRoot=$ROOT\n[VIDEO_CODER_MODULE]\n"
                            "tracemode=open\ntracefilename=coder.log\n") +
                levelLine);
    // A failed ASSERT leaves only this helper; the calling test carries on with a closed module.
    ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  }

  // The length fields of the log file, walked from its first byte.
  std::vector<uint32_t> LengthFields() const {
    const std::string bytes = ReadFileBytes(LogFile());
    std::vector<uint32_t> lengths;
    // Fewer than four bytes at the end are ignored, and a length that points past the end stops
    // the walk after being listed.
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
      uint32_t n = 0;
      // The length is stored low byte first, so the bytes are taken from the last to the first: 10
      // 04 00 00 in hex gives 0x410, which is 1040.
      for (int i = 3; i >= 0; --i) {
        // Without the cast a byte of 0x80 or more could be sign-extended and spoil the bytes above
        // it.
        n = n << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
      }
      lengths.push_back(n);
      at += 4 + n;
    }
    return lengths;
  }
};

TEST(TraceLine, PrefixFromTheTimeGiven) {
  const struct {
    platform::LocalTime time;
    const char* line;
  } cases[] = {
      {{0, 0, 0, 0}, "[00:00:00:000]\tm\n"},
      {{9, 5, 7, 3}, "[09:05:07:003]\tm\n"},
      {{23, 59, 59, 999}, "[23:59:59:999]\tm\n"},
  };
  for (const auto& c : cases) {
    char line[trace::kMaxTraceLine + 1];
    const std::size_t length = trace::FormatTraceLine(c.time, "m", line);
    EXPECT_EQ(std::string(line, length), c.line);
    EXPECT_EQ(line[length], '\0');
  }
}

TEST(TraceLine, CutTo1023Characters) {
  const struct {
    std::size_t message;
    std::size_t line;
    bool lineFeed;
  } cases[] = {{0, 16, true},       {1006, 1022, true},  {1007, 1023, true},
               {1008, 1023, false}, {1009, 1023, false}, {4000, 1023, false}};
  // The prefix takes 15 characters and the line feed one. A message of 1007 just fits, as 15 +
  // 1007 + 1 = 1023; at 1008 the line feed is lost, and from 1009 on message characters go too.
  for (const auto& c : cases) {
    std::string message(c.message, 'm');
    if (c.message > 0) {
      // A different last character shows where the cut falls: with 1008 characters the 'e' is the
      // 1023rd of the line and stays, with 1009 it is gone.
      message.back() = 'e';
    }
    char line[trace::kMaxTraceLine + 1];
    const std::size_t length =
        trace::FormatTraceLine({1, 2, 3, 4}, message.c_str(), line);
    ASSERT_EQ(length, c.line) << c.message;
    EXPECT_EQ(line[length - 1] == '\n', c.lineFeed) << c.message;
    EXPECT_EQ(std::string(line + 15, length - 15),
              (message + "\n").substr(0, trace::kMaxTraceLine - 15));
  }
}

// The writer's one pass (message first, prefix and line feed put around it)
// against FormatTraceLine, for every message length the writer can hold and
// times at the edges of their widths; a time that does not fit is refused.
TEST(TraceLine, OnePassMatchesFormatTraceLine) {
  const platform::LocalTime times[] = {
      {0, 0, 0, 0},  {9, 5, 7, 3},   {23, 59, 59, 999}, {99, 99, 99, 999}, {100, 0, 0, 0},
      {0, -1, 0, 0}, {0, 0, 100, 0}, {0, 0, 0, 1000},   {0, 0, 0, -1}};
  for (const platform::LocalTime& time : times) {
    auto within = [](int value, int limit) { return value >= 0 && value <= limit; };
    // The limits are those of the printed width, not of a real clock, so 99:99:99:999 fits, while
    // an hour of 100 or a negative field does not.
    const bool fits = within(time.hour, 99) && within(time.minute, 99) &&
                      within(time.second, 99) && within(time.millisecond, 999);
    for (std::size_t m : {std::size_t{1}, std::size_t{60}, std::size_t{1006},
                          std::size_t{1007}, trace::kMaxMessageInLine}) {
      const std::string message(m, 'q');
      char expected[trace::kMaxTraceLine + 1];
      const std::size_t expectedLength =
          trace::FormatTraceLine(time, message.c_str(), expected);
      char line[trace::kMaxTraceLine + 1];
      ASSERT_EQ(trace::WriteTraceLinePrefix(time, line), fits)
          << time.hour << ":" << time.minute << ":" << time.second << ":"
          << time.millisecond;
      if (!fits) {
        // Whether the prefix fits depends on the time alone, so the other message lengths would
        // add nothing, and there is no prefix to complete.
        break;
      }
      // std::string::copy adds no terminator; CompleteTraceLine has to put both the line feed and
      // the zero after the message.
      message.copy(line + trace::kTraceLinePrefixLength, m);
      const std::size_t length = trace::CompleteTraceLine(line, m);
      // One character more than the length is compared, so that the terminating zero is checked as
      // well.
      EXPECT_EQ(std::string(line, length + 1), std::string(expected, expectedLength + 1))
          << m;
    }
  }
}

TEST_F(RecordWriter, MessageEndsAtAZeroCharacterTheFormatProduces) {
  OpenCoder();
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "ab%cde %d", '\0', 7), 1);
  const std::string longer(2000, 'l');
  // The formatted text is 4 + 1 + 2000 characters, far over the limit, but the message ends after
  // "head". The line must keep its line feed, so the cut has to go by the zero and not by the
  // formatted length.
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "%s%c%s", "head", '\0',
                   longer.c_str()),
            1);
  EXPECT_EQ(ReadTraceLines(LogFile()), (std::vector<std::string>{
                                           "[12:34:56:789]\tab\n",
                                           "[12:34:56:789]\thead\n",
                                       }));
}

// A clock reading whose fields overflow their widths (no system clock gives
// one) makes a longer prefix, and the line is cut as the format cuts it.
TEST_F(RecordWriter, TimeBeyondTheFieldWidthsKeepsTheLongerPrefix) {
  OpenCoder();
  clock_.now = {123, 4, 5, 6789};
  const std::string message(1100, 'w');
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "short"), 1);
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "%s", message.c_str()), 1);
  const std::string prefix = "[123:04:05:6789]\t";
  // This prefix has 17 characters instead of 15, which leaves 1006 for the long message and no
  // room for its line feed.
  EXPECT_EQ(ReadTraceLines(LogFile()),
            (std::vector<std::string>{prefix + "short\n",
                                      prefix + message.substr(0, 1023 - prefix.size())}));
}

TEST_F(RecordWriter, LevelFilterAgainstTheThreshold) {
  const struct {
    const char* levelLine;
    int level;
    int result;
  } cases[] = {
      {"", 3, 0},
      {"", 4, 1},
      {"", 5, 1},
      {"", INT_MIN, 0},
      {"", INT_MAX, 1},
      {"tracelevel=6\n", 5, 0},
      {"tracelevel=6\n", 6, 1},
      {"tracelevel=-2\n", -3, 0},
      {"tracelevel=-2\n", -2, 1},
      {"tracelevel=0\n", 0, 1},
      {"tracelevel=0\n", -1, 0},
  };
  // A record passes when its level is equal to or above the threshold, compared as signed numbers:
  // with a threshold of -2, level -2 is written and -3 is not.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.levelLine) + " level " + std::to_string(c.level));
    // Logs are appended to, so the previous row's record would otherwise be counted again. For the
    // first row there is nothing to remove, which fs::remove accepts.
    fs::remove(LogFile());
    OpenCoder(c.levelLine);
    EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, static_cast<TRACE_LEVEL>(c.level), "lvl"),
              c.result);
    EXPECT_EQ(ReadTraceLines(LogFile()).size(), static_cast<std::size_t>(c.result));
    // Opening a module that is still open keeps its old threshold, so without the close the next
    // row's levelLine would have no effect.
    CloseMoxLogFile(VIDEO_CODER_MODULE);
  }
}

TEST_F(RecordWriter, WritesTheStampedLine) {
  OpenCoder();
  clock_.now = {7, 8, 9, 10};
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "frame %d of %s: %5.2f", 42,
                   "cam", 3.14159),
            1);
  // Changed between two records of one open log, to show that the time is taken per record and not
  // at the open.
  clock_.now = {23, 59, 59, 999};
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_ERROR, "late"), 1);
  EXPECT_EQ(ReadTraceLines(LogFile()),
            (std::vector<std::string>{"[07:08:09:010]\tframe 42 of cam:  3.14\n",
                                      "[23:59:59:999]\tlate\n"}));
}

TEST_F(RecordWriter, EmptyMessageWritesNothingButIsAccepted) {
  OpenCoder();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"  // the empty format is the case
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, ""), 1);
#pragma GCC diagnostic pop
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "%s", ""), 1);
  // A zero character that the format produces ends the message.
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "%c tail", '\0'), 1);
  // Not even a bare stamp is written, although FormatTraceLine itself turns an empty message into
  // a line of 16 characters.
  EXPECT_EQ(fs::file_size(LogFile()), 0u);
}

TEST_F(RecordWriter, RefusedWithoutAnOpenModuleOrAFormat) {
  OpenCoder();
  // The module is open here, so the null format alone is the reason for the refusal.
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, nullptr), 0);
  for (int m : {5, 26, -1, 9999, 10000, INT_MIN, INT_MAX}) {
    EXPECT_EQ(MoxLog(static_cast<TRACE_MODULE>(m), TRACE_LEVEL_ERROR, "x"), 0) << m;
    // This call returns nothing, so the file size at the end of the test is what shows that it
    // wrote nothing.
    MoxLogForFuncTrace(static_cast<TRACE_MODULE>(m), TRACE_LEVEL_ERROR, "f");
  }
  CloseMoxLogFile(VIDEO_CODER_MODULE);
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_ERROR, "closed"), 0);
  EXPECT_EQ(fs::file_size(LogFile()), 0u);
}

TEST_F(RecordWriter, LongMessagesAreCutAtTheLongestTraceLine) {
  OpenCoder();
  const std::string fits(1007, 'a');
  const std::string cut = std::string(1007, 'b') + "z";
  const std::string longer = cut + std::string(3000, 'c');
  for (const std::string* message : {&fits, &cut, &longer}) {
    EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "%s", message->c_str()), 1);
  }
  const std::vector<std::string> lines = ReadTraceLines(LogFile());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[12:34:56:789]\t" + fits + "\n");
  EXPECT_EQ(lines[1], "[12:34:56:789]\t" + cut);
  // Once the cut applies, the rest of the message leaves no sign: 1008 and 4008 characters give
  // the same line.
  EXPECT_EQ(lines[2], lines[1]);
  // The three lines have 1023 characters each, with or without a line feed, and so the same cipher
  // length.
  EXPECT_EQ(LengthFields(), (std::vector<uint32_t>{1040, 1040, 1040}));
}

TEST_F(RecordWriter, FramingIsLengthThenCipherFromFirstByteToLast) {
  OpenCoder();
  std::vector<std::string> expected;
  std::size_t size = 0;
  // The step of 37 is odd, so the line lengths run through every remainder modulo 8 and the
  // padding is tried in each position. The last two messages, 1037 and 1074 characters, are past
  // the cut.
  for (std::size_t n = 1; n <= 1100; n += 37) {
    const std::string message(n, static_cast<char>('a' + n % 26));
    ASSERT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "%s", message.c_str()), 1);
    char line[trace::kMaxTraceLine + 1];
    const std::size_t length = trace::FormatTraceLine(clock_.now, message.c_str(), line);
    expected.emplace_back(line, length);
    size += 4 + trace::CipherLength(length);
  }
  EXPECT_EQ(ReadTraceLines(LogFile()), expected);
  // The sum of length fields and ciphers is the whole file, which leaves no room for a header, a
  // gap or a trailer.
  EXPECT_EQ(fs::file_size(LogFile()), size);
  for (uint32_t n : LengthFields()) {
    EXPECT_EQ(n % 8, 0u);
    EXPECT_GE(n, 32u);
    EXPECT_LE(n, 1040u);
  }
}

TEST_F(RecordWriter, FunctionTraceMarksEntryAndExit) {
  OpenCoder("tracelevel=5\n");
  MoxLogForFuncTrace(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "Below");
  EXPECT_EQ(fs::file_size(LogFile()), 0u);
  // A single call writes both marks, entry and exit. The exit line ends in three line feeds, which
  // leaves two blank lines after it in the text.
  MoxLogForFuncTrace(VIDEO_CODER_MODULE, TRACE_LEVEL_WARNING, "Encode");
  EXPECT_EQ(ReadTraceLines(LogFile()),
            (std::vector<std::string>{
                "[12:34:56:789]\t++++++++++ Entering [Encode] ++++++++++\n",
                "[12:34:56:789]\t---------- Exiting  [Encode] ----------\n\n\n"}));
}

TEST_F(RecordWriter, ReopenedModuleAppendsToItsFile) {
  OpenCoder();
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "before"), 1);
  EXPECT_EQ(CloseMoxLogFile(VIDEO_CODER_MODULE), 1);
  // The same configuration is written again and the same file opened; both lines found below mean
  // that an open does not truncate an existing log.
  OpenCoder();
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "after"), 1);
  EXPECT_EQ(
      ReadTraceLines(LogFile()),
      (std::vector<std::string>{"[12:34:56:789]\tbefore\n", "[12:34:56:789]\tafter\n"}));
}

}  // namespace
}  // namespace moxtrace::testing
