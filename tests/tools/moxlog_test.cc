// moxlog run as a user runs it: its own process, real log files in a fresh
// directory, its output, messages and exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/RunProgram.h"
#include "tools/TestLogs.h"

namespace moxtrace::testing {
namespace {

using ::testing::HasSubstr;

class MoxlogTest : public ::testing::Test {
 protected:
  ProgramResult Moxlog(const std::vector<std::string>& args, std::string logKey = kKeyHex,
                       std::string input = "/dev/null") {
    return RunProgram(MOXLOG_PATH, args, Setup(std::move(logKey), std::move(input)));
  }

  // The defaults are the key that the test logs are enciphered with and an empty standard input,
  // so a test names just what it changes. An empty logKey means that the environment gives no key.
  ProgramSetup Setup(std::string logKey = kKeyHex,
                     std::string input = "/dev/null") const {
    ProgramSetup setup;
    setup.workDir = dir_.path();
    setup.logKey = std::move(logKey);
    setup.input = std::move(input);
    return setup;
  }

  // Waits until the file at `path` holds `expected`, or 20 s have passed,
  // and returns what it holds: moxlog runs in a process of its own, so its
  // output is looked at until it is there.
  static std::string WaitForFile(const std::filesystem::path& path,
                                 const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      std::string text = ReadFile(path);
      if (text == expected || std::chrono::steady_clock::now() > deadline) {
        return text;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Writes `lines` as a log and returns its path.
  std::string Log(const std::string& name, const std::vector<std::string>& lines) {
    // WriteFile replaces what the file held unless append is passed, so reusing a name starts a
    // new log.
    WriteFile(dir_ / name, FrameRecords(lines));
    return (dir_ / name).string();
  }

  TempDir dir_;
};

// Lines that cover the edges of the format: midnight and the last millisecond of the day, a
// one-character message, a message with extra line feeds at its end, and a line of the full
// length. In the last one the 15 characters before the message and 1008 of message make 1023, so
// substr drops the line feed.
std::vector<std::string> SampleLines() {
  return {
      TraceLineAt(0, 0, 0, 0, "x"),  // the shortest line the writer makes
      TraceLineAt(9, 15, 2, 31, "audio engine started, 48000 Hz"),
      TraceLineAt(9, 15, 2, 32, "++++++++++ Entering [OpenCamera] ++++++++++"),
      TraceLineAt(9, 15, 2, 40, "---------- Exiting  [OpenCamera] ----------\n\n"),
      // A full line of 1023 characters, cut without its line feed.
      TraceLineAt(23, 59, 59, 999, std::string(1008, 'm')).substr(0, 1023),
  };
}

// The text that decode should print for these lines. Nothing is put between them, so a missing or
// an added line feed shows up as a difference.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) {
    all += line;
  }
  return all;
}

TEST_F(MoxlogTest, WritesEveryTraceLineExactly) {
  const std::vector<std::string> lines = SampleLines();
  const ProgramResult result = Moxlog({"decode", Log("a.log", lines)});
  EXPECT_EQ(result.status, 0);
  // The last sample has no line feed, so this also checks that decode does not add one.
  EXPECT_EQ(result.out, Joined(lines));
  EXPECT_EQ(result.err, "");
}

TEST_F(MoxlogTest, ReadsSeveralFilesAndStandardInputInOrder) {
  const std::vector<std::string> first = {TraceLineAt(1, 0, 0, 0, "first file")};
  const std::vector<std::string> second = {TraceLineAt(2, 0, 0, 0, "second file"),
                                           TraceLineAt(2, 0, 0, 1, "its second line")};
  const std::vector<std::string> piped = {TraceLineAt(3, 0, 0, 0, "from standard input")};
  const std::string a = Log("a.log", first);
  const std::string b = Log("b.log", second);
  const std::string c = Log("c.log", piped);
  // "-" stands between the two names, so standard input must come out second, after a.log and
  // before b.log, whatever order the inputs are read in.
  const ProgramResult result = Moxlog({"decode", a, "-", b}, kKeyHex, c);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, Joined(first) + Joined(piped) + Joined(second));
}

TEST_F(MoxlogTest, JsonGivesOneObjectPerRecord) {
  std::vector<std::string> lines = SampleLines();
  // Two bytes that cannot occur in UTF-8. JSON text must be valid UTF-8, so they cannot be passed
  // through as they are.
  lines.push_back(TraceLineAt(1, 2, 3, 4, "bytes \xff\xfe not UTF-8"));
  // The file name matters here: the module in each object is expected to be VIDEO_CODER_MODULE for
  // video_coder.log.
  const std::string path = Log("video_coder.log", lines);
  const ProgramResult result = Moxlog({"decode", "--json", path});
  ASSERT_EQ(result.status, 0) << result.err;

  std::istringstream out(result.out);
  std::string text;
  uint64_t offset = 0;
  for (const std::string& line : lines) {
    // An assertion that ends the test, because parsing the stale or empty text after a failed read
    // would only hide the cause.
    ASSERT_TRUE(std::getline(out, text));
    const nlohmann::json object = nlohmann::json::parse(text);
    EXPECT_EQ(object["file"], path);
    EXPECT_EQ(object["module"], "VIDEO_CODER_MODULE");
    EXPECT_EQ(object["offset"], offset);
    // Characters 1 to 8 of a line are the time and 10 to 12 the milliseconds; the JSON joins them
    // with a point, as in 09:15:02.031.
    EXPECT_EQ(object["time"], line.substr(1, 8) + "." + line.substr(10, 3));
    std::string message = line.substr(15);
    // Just one line feed is taken off, so a message that ends in several keeps the others in its
    // JSON text. back() needs a message that is not empty, which holds for all the lines above.
    if (message.back() == '\n') {
      message.pop_back();
    }
    if (message.find('\xff') == std::string::npos) {
      EXPECT_EQ(object["text"], message);
    } else {
      // Each invalid byte becomes one U+FFFD, whose UTF-8 form is EF BF BD: two bad bytes give two
      // replacement characters.
      EXPECT_EQ(object["text"], "bytes \xEF\xBF\xBD\xEF\xBF\xBD not UTF-8");
    }
    // Offsets count the framed record, its 4 length bytes included, and not the length of the
    // text, so they point at places in the log file itself.
    offset += FrameRecord(line).size();
  }
  // No object may follow the last line.
  EXPECT_FALSE(std::getline(out, text));
}

// An open note dates the records after it, in --json only: by the batches
// and by the scanner (standard input) alike; plain lines stay as written.
TEST_F(MoxlogTest, JsonDatesTheRecordsAfterAnOpenNote) {
  const std::vector<std::string> lines = {
      TraceLineAt(23, 59, 0, 0, "before any note"),
      TraceLineAt(23, 59, 1, 0, "MoxTrace: opened 2027-01-03 +0100 pid 7 MoxTrace 1.0.0"),
      TraceLineAt(23, 59, 2, 0, "late"),
      TraceLineAt(0, 0, 1, 0, "MoxTrace: opened 2027-01-04 +0100 pid 8 MoxTrace 1.0.0"),
      TraceLineAt(0, 0, 2, 0, "early"),
      TraceLineAt(0, 0, 3, 0, "text \"MoxTrace: opened 1999-01-01\" quoted"),
  };
  const char* dates[] = {nullptr,      "2027-01-03", "2027-01-03",
                         "2027-01-04", "2027-01-04", "2027-01-04"};
  const std::string path = Log("noted.log", lines);
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "standard input" : "a file");
    const ProgramResult result = piped ? Moxlog({"decode", "--json", "-"}, kKeyHex, path)
                                       : Moxlog({"decode", "--json", path});
    ASSERT_EQ(result.status, 0) << result.err;
    std::istringstream out(result.out);
    std::string text;
    for (const char* date : dates) {
      ASSERT_TRUE(std::getline(out, text));
      const nlohmann::json object = nlohmann::json::parse(text);
      if (date == nullptr) {
        EXPECT_FALSE(object.contains("date")) << text;
      } else {
        EXPECT_EQ(object.value("date", ""), date) << text;
      }
    }
    EXPECT_FALSE(std::getline(out, text));
  }
  EXPECT_EQ(Moxlog({"decode", path}).out, Joined(lines));
}

TEST_F(MoxlogTest, TakesTheKeyFromOptionFileOrEnvironment) {
  const std::vector<std::string> lines = {TraceLineAt(4, 5, 6, 7, "keyed")};
  const std::string log = Log("k.log", lines);
  WriteFile(dir_ / "key.txt", "01234567 89ABCDEF\nfedcba98 76543210\n");
  const std::string keyFile = (dir_ / "key.txt").string();

  EXPECT_EQ(Moxlog({"decode", log}).out, Joined(lines));
  EXPECT_EQ(Moxlog({"decode", "--key", kKeyHex, log}, "").out, Joined(lines));
  EXPECT_EQ(Moxlog({"decode", "--key-file", keyFile, log}, "").out, Joined(lines));
  // The option wins over the environment.
  EXPECT_EQ(Moxlog({"decode", "--key", kKeyHex, log}, kOtherKeyHex).out, Joined(lines));

  const struct {
    std::vector<std::string> args;
    std::string env;
    const char* message;
  } failures[] = {
      {{"decode", log}, "", "no log key"},
      {{"decode", log}, "00112233", "MOXTRACE_LOG_KEY: expected 32 hex digits"},
      {{"decode", "--key", "0123456789abcdeffedcba98765432zz", log},
       "",
       "--key: expected"},
      {{"decode", "--key-file", (dir_ / "missing").string(), log},
       "",
       "missing: cannot read the key file: No such file or directory"},
      {{"decode", "--key-file", (dir_ / ".").string(), log},
       "",
       "cannot read the key file: "},
      {{"decode", "--key-file", log, log}, "", "does not hold 32 hex digits"},
      {{"decode", "--key", kKeyHex, "--key-file", keyFile, log}, "", "excludes"},
  };
  for (const auto& f : failures) {
    const ProgramResult result = Moxlog(f.args, f.env);
    EXPECT_EQ(result.status, 2) << f.message;
    EXPECT_THAT(result.err, HasSubstr(f.message));
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, ::testing::Not(HasSubstr("0123456789abcdeffedcba98765432")));
  }
}

// Wherever a key is given, and whatever else is wrong with the command line,
// no message shows it: not the parser's usage errors, which quote the
// arguments they did not expect, nor moxlog's own.
TEST_F(MoxlogTest, NoMessageShowsAKey) {
  const std::string log = Log("k.log", {TraceLineAt(4, 5, 6, 7, "keyed")});
  // Upper case in the first half and lower case in the second, so the halves checked below are
  // different strings and each is found if a message quotes it as typed.
  const std::string key = "0123456789ABCDEFfedcba9876543210";
  // Not hex at all, yet it was given as a key, so it must stay out of the messages just as a
  // well-formed one must.
  const std::string notAKey = "my secret pass phrase";
  WriteFile(dir_ / "key.txt", key + "\n");
  const std::string keyFile = (dir_ / "key.txt").string();
  // Each case holds a key or phrase and is wrong in some way, so that moxlog has to print a
  // message. key + "0" has 33 digits: too long to be a key, but it contains the whole of one.
  const struct {
    std::vector<std::string> args;
    std::string env;  // MOXTRACE_LOG_KEY
  } cases[] = {
      {{"--key", key, "decode", log}, ""},
      {{"--key=" + key, "decode", log}, ""},
      {{"keygen", "--key", key}, ""},
      {{"keygen", "--key=" + key}, ""},
      {{key, "decode", log}, ""},
      {{"decode", "--key", key}, ""},
      {{"decode", "--key", key, "--key", key, log}, ""},
      {{"decode", "--key", key, "--key-file", keyFile, log}, ""},
      {{"decode", "--key=" + key, "--bogus", log}, ""},
      {{"decode", "--key", key, "--threads", key, log}, ""},
      {{"decode", "--key", key + "0", log}, ""},
      {{"decode", "--key", notAKey, "--bogus", log}, ""},
      {{"--key", notAKey, "decode", log}, ""},
      {{"decode", "--key", notAKey, log}, ""},
      {{"decode", "--bogus", log}, key},
      {{"decode", log}, key + "0"},
      {{"decode", log}, notAKey},
      {{"decode", "--key-file", keyFile, "--bogus", log}, ""},
      {{"decode", "--key-file", keyFile, "--grep", "(", log}, ""},
  };
  for (const auto& c : cases) {
    std::string command;
    for (const std::string& arg : c.args) {
      command += " " + arg;
    }
    SCOPED_TRACE(command);
    const ProgramResult result = Moxlog(c.args, c.env);
    EXPECT_EQ(result.status, 2);
    // Without this check a run that failed silently would pass the checks for the secrets below.
    EXPECT_NE(result.err, "");
    // The halves are searched for one at a time, so a message that shows 16 digits of the key
    // fails as well as one that shows them all.
    for (const std::string& secret : {key.substr(0, 16), key.substr(16), notAKey}) {
      EXPECT_THAT(result.err, ::testing::Not(HasSubstr(secret)));
      EXPECT_THAT(result.out, ::testing::Not(HasSubstr(secret)));
    }
  }
}

// The shapes in which a key reaches a message, for both commands: glued to
// the option, given to --key-file by mistake, in a file name that cannot be
// opened, in a bad pattern (whole, or in parts that the parser quotes one
// at a time), in capitals, split by spaces. Masked wherever it stands,
// whatever source the key of the run came from; the trace lines on standard
// output stay exactly as written, key or no key in them.
TEST_F(MoxlogTest, EveryShapeOfAKeyIsMaskedInBothCommands) {
  const std::string key = kKeyHex;
  std::string upper = key;
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const std::string spaced = key.substr(0, 8) + " " + key.substr(8, 8) + " " +
                             key.substr(16, 8) + "\t" + key.substr(24);
  const std::string log = Log("k.log", {TraceLineAt(4, 5, 6, 7, "keyed")});
  const std::string missing = (dir_ / "gone").string() + "/";
  WriteFile(dir_ / "key.txt", spaced + "\n");
  const std::string keyFile = (dir_ / "key.txt").string();
  const struct {
    std::vector<std::string> args;  // after the command
    std::string env;                // MOXTRACE_LOG_KEY
    bool decodeOnly;
  } shapes[] = {
      {{"--key" + key, log}, "", false},
      {{"--key" + upper, log}, key, false},
      {{"--key=" + key, "--threads", key, log}, "", false},
      {{"--key", spaced, "--threads", spaced, log}, "", false},
      {{"--key-file", key, log}, "", false},
      {{"--key-file", upper, log}, key, false},
      {{"--key-file=" + key, log}, "", false},
      {{"--key-file", spaced, log}, "", false},
      {{"--key-file", keyFile, "--threads", key.substr(8, 16), log}, "", false},
      {{"--key-file=" + keyFile, "--threads", upper.substr(4, 12), log}, "", false},
      {{missing + key + ".log"}, key, false},
      {{missing + upper + ".log"}, key, false},
      {{"--key", key, missing + "x" + upper + "y.log"}, "", false},
      {{"--key", spaced, missing + key.substr(0, 16) + ".log"}, "", false},
      {{missing + spaced + ".log"}, upper, false},
      {{"--grep", "(" + key, log}, upper, true},
      {{"--key", upper, "--grep", key.substr(0, 16) + "[" + key.substr(16), log},
       "",
       true},
      {{"--grep", "(" + spaced, log}, key, true},
      {{"--key", key, "--grep", "[" + upper.substr(0, 12), log}, "", true},
      // The messages as JSON lines, escapes and all.
      {{"--json", missing + key + ".log"}, upper, true},
      {{"--json", "--key", key, missing + spaced + ".log"}, "", true},
  };
  // Every 12 digits in a row of the key, in either case, with or without
  // the spaces of the message.
  const auto showsKey = [&key](const std::string& text) {
    std::string digits;
    for (const char c : text) {
      if (c != ' ' && c != '\t') {
        digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
    }
    for (std::size_t at = 0; at + 12 <= key.size(); ++at) {
      if (digits.find(key.substr(at, 12)) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  for (const char* command : {"decode", "report"}) {
    for (const auto& shape : shapes) {
      if (shape.decodeOnly && std::string(command) == "report") {
        continue;
      }
      std::vector<std::string> args = {command};
      args.insert(args.end(), shape.args.begin(), shape.args.end());
      std::string line;
      for (const std::string& arg : args) {
        line += " " + arg;
      }
      SCOPED_TRACE(line + " with MOXTRACE_LOG_KEY=" + shape.env);
      const ProgramResult result = Moxlog(args, shape.env);
      EXPECT_EQ(result.status, 2);
      EXPECT_THAT(result.err, HasSubstr("[key]"));
      EXPECT_FALSE(showsKey(result.err)) << result.err;
      EXPECT_FALSE(showsKey(result.out)) << result.out;
    }
  }

  const std::vector<std::string> lines = {
      TraceLineAt(4, 5, 6, 8, "the key " + key + " in a message"),
      TraceLineAt(4, 5, 6, 9, "in capitals: " + upper)};
  const std::string keyed = Log("keyed.log", lines);
  const ProgramResult decoded = Moxlog({"decode", "--key", spaced, keyed}, upper);
  EXPECT_EQ(decoded.status, 0);
  EXPECT_EQ(decoded.out, Joined(lines));
  EXPECT_EQ(decoded.err, "");
}

// Every kind of bad input gives one line on standard error naming the file
// and offset, prints only records that decipher, and never crashes.
TEST_F(MoxlogTest, ReportsBadInputWithFileAndOffset) {
  const std::string good = TraceLineAt(10, 0, 0, 0, "good record");
  const std::string goodRecord = FrameRecord(good);
  const std::string next = FrameRecord(TraceLineAt(10, 0, 0, 1, "next record"));
  // The second record starts right after the first, so the size of the first is the offset that
  // the messages below must name.
  const std::string at = std::to_string(goodRecord.size());
  // A length field with the value n, lowest byte first, then 64 bytes of filler: 1048 is 0x418 and
  // gives the bytes 18 04 00 00. For the lengths 33, 8 and 0 the filler is long enough, so it is
  // the length rule that rejects them and not the end of the file.
  const auto withLength = [](uint32_t n) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
      bytes[static_cast<size_t>(i)] = static_cast<char>(n >> (8 * i));
    }
    return bytes + std::string(64, '\x5a');
  };
  std::string flipped = next;
  // One bit of the last ciphertext byte changes while the length stays right, so the damage shows
  // only when the record is deciphered.
  flipped.back() = static_cast<char>(flipped.back() ^ 1);
  std::string random(4096, '\0');
  // A fixed seed gives the same 4096 bytes on every run, so a failure can be repeated. The
  // unsigned arithmetic wraps by definition, and the top byte of each state is taken.
  uint32_t state = 12345;
  for (char& c : random) {
    c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  }

  // A length must be a multiple of 8 from 16 to 1040, and the cases break one part of the rule at
  // a time: 33 is no multiple, while 8 and 1048 are multiples just outside the range. Status 1
  // means that some input was damaged; an empty file is not damage. If the very first record does
  // not decipher, the message suggests the key instead.
  const struct {
    const char* name;
    std::string bytes;
    int status;
    std::string out;
    std::string message;  // empty: nothing on standard error
  } cases[] = {
      {"empty file", "", 0, "", ""},
      {"cut in the length", goodRecord + next.substr(0, 3), 1, good,
       "offset " + at +
           ": truncated record: the file ends after 3 of its 4 length bytes"},
      {"cut in the record", goodRecord + next.substr(0, 20), 1, good,
       "offset " + at + ": truncated record: the file ends after 20 of its " +
           std::to_string(next.size()) + " bytes"},
      {"length not a multiple of 8", goodRecord + withLength(33), 1, good,
       "offset " + at + ": damaged record: length 33 is not a multiple of 8"},
      {"length below 16", goodRecord + withLength(8), 1, good,
       "offset " + at + ": damaged record: length 8 is not"},
      {"length above 1040", goodRecord + withLength(1048), 1, good,
       "offset " + at + ": damaged record: length 1048 is not"},
      {"length zero", goodRecord + withLength(0), 1, good,
       "offset " + at + ": damaged record: length 0 is not"},
      {"damaged ciphertext", goodRecord + flipped, 1, good,
       "offset " + at + ": damaged record of " + std::to_string(next.size() - 4) +
           " bytes: it does not decipher"},
      {"random bytes", random, 1, "", "offset 0: damaged record"},
      {"wrong key",
       FrameRecord(good, reinterpret_cast<const unsigned char*>("abcdefghijklmnop")), 1,
       "", "offset 0: the first record does not decipher: the key is probably wrong"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "bad.log", c.bytes);
    const std::string path = (dir_ / "bad.log").string();
    const ProgramResult result = Moxlog({"decode", path});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    if (c.message.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_THAT(result.err, HasSubstr("moxlog: " + path + ": " + c.message));
      // HasSubstr alone would let further messages through; counting the line feeds holds the
      // output to one line.
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // JSON output holds the same records, and only them.
    const ProgramResult json = Moxlog({"decode", "--json", path});
    EXPECT_EQ(json.status, c.status);
    // In these cases at most the one good record deciphers, so JSON has one line or none.
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), c.out.empty() ? 0 : 1);
  }
}

TEST_F(MoxlogTest, UnreadableInputIsAFailure) {
  std::filesystem::create_directory(dir_ / "logs");
  const std::string good = Log("good.log", {TraceLineAt(1, 1, 1, 1, "still read")});
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {(dir_ / "logs").string(), "no log in this folder"},
      {(dir_ / "missing.log").string(), "cannot open: No such file or directory"},
  };
  for (const auto& c : cases) {
    // The other files are read all the same.
    const ProgramResult result = Moxlog({"decode", c.path, good});
    EXPECT_EQ(result.status, 2) << c.path;
    EXPECT_EQ(result.err, "moxlog: " + c.path + ": " + c.message + "\n");
    EXPECT_EQ(result.out, TraceLineAt(1, 1, 1, 1, "still read"));
  }
}

// A folder stands for its logs: by name, each rotated set oldest first, as
// one log; a file that is no log named once and passed over; a subfolder
// not entered. With --rotated each set is read once by its NAME.
TEST_F(MoxlogTest, AFolderIsReadAsItsLogsInOrder) {
  const std::filesystem::path folder = dir_ / "customer";
  std::filesystem::create_directories(folder / "old");
  const auto lines = [](int hour, const char* what) {
    return std::vector<std::string>{TraceLineAt(hour, 0, 0, 0, what),
                                    TraceLineAt(hour, 0, 1, 0, what)};
  };
  const std::vector<std::pair<std::string, std::vector<std::string>>> logs = {
      {"mox_audio.log", lines(9, "audio")},
      {"mox_qos.log.2", lines(6, "qos oldest")},
      {"mox_qos.log.1", lines(7, "qos older")},
      {"mox_qos.log", lines(8, "qos now")},
      {"old/mox_video.log", lines(5, "not read")},
  };
  for (const auto& [name, text] : logs) {
    WriteFile(folder / name, FrameRecords(text));
  }
  WriteFile(folder / "MoxTraceCfg.ini", "[GLOBALINFO]\ntracelevel=4\n");
  WriteFile(folder / "empty.log", "");
  std::string expected;
  for (const std::size_t i : {0u, 1u, 2u, 3u}) {
    expected += Joined(logs[i].second);
  }
  const std::string notALog =
      "moxlog: " + (folder / "MoxTraceCfg.ini").string() +
      ": not a log (its first bytes frame no record), passed over\n";
  for (const char* rotated : {"", "--rotated"}) {
    SCOPED_TRACE(rotated);
    std::vector<std::string> args = {"decode", folder.string()};
    if (*rotated != '\0') {
      args.insert(args.begin() + 1, rotated);
    }
    const ProgramResult result = Moxlog(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, notALog);
  }
}

// --merge interleaves logs by (day, time of day): the day from an open
// note, else counted back from the file's modification time; a time that
// goes back by more than an hour starts the next day. Plain lines carry
// their log's base name; --module keeps some logs; --json gives each line
// its date and, with --label, its client.
TEST_F(MoxlogTest, MergeInterleavesLogsByDayAndTime) {
  const std::string audio = Log(
      "mox_audio.log", {TraceLineAt(23, 58, 0, 0,
                                    "MoxTrace: opened 2027-01-03 +0100 "
                                    "pid 1 MoxTrace 1.0.0"),
                        TraceLineAt(23, 59, 0, 0, "a1"), TraceLineAt(0, 0, 30, 0, "a2")});
  const std::string qos = Log(
      "mox_qos.log", {TraceLineAt(0, 0, 10, 0,
                                  "MoxTrace: opened 2027-01-04 +0100 "
                                  "pid 2 MoxTrace 1.0.0"),
                      TraceLineAt(0, 0, 20, 0, "b1"), TraceLineAt(0, 0, 40, 0, "b2")});
  // No note: its last record is of the day it was last written.
  const std::string video = Log(
      "mox_video.log", {TraceLineAt(23, 0, 0, 0, "c1"), TraceLineAt(0, 0, 25, 0, "c2")});
  std::tm noon{};
  noon.tm_year = 127;
  noon.tm_mday = 4;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  const auto written = std::chrono::system_clock::from_time_t(std::mktime(&noon));
  std::filesystem::last_write_time(
      video, std::filesystem::file_time_type::clock::now() +
                 std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
                     written - std::chrono::system_clock::now()));
  const auto line = [](const char* base, int h, int m, int s, const std::string& text) {
    return std::string(base) + ": " + TraceLineAt(h, m, s, 0, text);
  };
  const std::string note3 = "MoxTrace: opened 2027-01-03 +0100 pid 1 MoxTrace 1.0.0";
  const std::string note4 = "MoxTrace: opened 2027-01-04 +0100 pid 2 MoxTrace 1.0.0";
  const ProgramResult merged = Moxlog({"decode", "--merge", audio, qos, video});
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(
      merged.out,
      line("mox_video.log", 23, 0, 0, "c1") + line("mox_audio.log", 23, 58, 0, note3) +
          line("mox_audio.log", 23, 59, 0, "a1") + line("mox_qos.log", 0, 0, 10, note4) +
          line("mox_qos.log", 0, 0, 20, "b1") + line("mox_video.log", 0, 0, 25, "c2") +
          line("mox_audio.log", 0, 0, 30, "a2") + line("mox_qos.log", 0, 0, 40, "b2"));
  // The folder, --module by base name or module, and a filter.
  const ProgramResult kept =
      Moxlog({"decode", "--merge", "--module", "MOX_QOS_MODULE", "--module", "mox_video",
              "--grep", "^[bc]", dir_.path().string()});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.out, line("mox_video.log", 23, 0, 0, "c1") +
                          line("mox_qos.log", 0, 0, 20, "b1") +
                          line("mox_video.log", 0, 0, 25, "c2") +
                          line("mox_qos.log", 0, 0, 40, "b2"));
  // A name that keeps no log is said, and is no clean read.
  const ProgramResult none =
      Moxlog({"decode", "--module", "mox_vidoe", dir_.path().string()});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_THAT(none.err, HasSubstr("moxlog: --module mox_vidoe: no log given matches"));
  // Without --merge the files print one after another, as always.
  EXPECT_EQ(Moxlog({"decode", "--module", "mox_qos.log", audio, qos}).out,
            Moxlog({"decode", qos}).out);
  const ProgramResult json = Moxlog(
      {"decode", "--merge", "--json", "--label", "acme", "--grep", "^a", audio, video});
  std::istringstream out(json.out);
  std::string text;
  for (const char* date : {"2027-01-03", "2027-01-04"}) {
    ASSERT_TRUE(std::getline(out, text));
    const nlohmann::json object = nlohmann::json::parse(text);
    EXPECT_EQ(object["client"], "acme");
    EXPECT_EQ(object["date"], date);
  }
  EXPECT_FALSE(std::getline(out, text));
  EXPECT_EQ(Moxlog({"decode", "--merge", "--follow", audio}).status, 2);
}

TEST_F(MoxlogTest, UnreadableFileWithoutPermission) {
  const std::string log = Log("secret.log", {TraceLineAt(1, 1, 1, 1, "hidden")});
  ::chmod(log.c_str(), 0);
  // The settings are built here rather than by Moxlog because the user may have to change before
  // the run.
  ProgramSetup setup = Setup();
  if (::geteuid() == 0) {
    // Root reads every file: run as nobody, who may enter the directory
    // but not read the file.
    ::chmod(dir_.path().c_str(), 0755);
    setup.user = 65534;
  }
  const ProgramResult result = RunProgram(MOXLOG_PATH, {"decode", log}, setup);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "moxlog: " + log + ": cannot open: Permission denied\n");
  EXPECT_EQ(result.out, "");
}

// The 4-byte little-endian length field at `at`, as the reader sees it.
uint32_t LengthFieldAt(const std::string& bytes, std::size_t at) {
  uint32_t n = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // The cast to uint8_t comes first: where char is signed, a byte such as 0x88 would otherwise
    // widen to 0xffffff88 and overwrite the higher bytes of the result.
    n |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  }
  return n;
}

// Reading goes on past damage of every kind, with one line per damaged
// stretch that says where it starts, what was wrong and where reading goes
// on; --strict stops at the first damage. Every whole record is shown.
TEST_F(MoxlogTest, ReadsPastDamageWithOneLinePerStretch) {
  std::vector<std::string> lines;
  std::vector<std::string> records;
  for (int i = 0; i < 6; ++i) {
    lines.push_back(TraceLineAt(
        11, 0, i, 0,
        "record " + std::to_string(i) + std::string(static_cast<size_t>(i) * 37, '.')));
    records.push_back(FrameRecord(lines.back()));
  }
  const auto join = [&](std::size_t from, std::size_t to) {
    std::string bytes;
    for (std::size_t i = from; i < to; ++i) {
      bytes += records[i];
    }
    return bytes;
  };
  const auto shown = [&](std::initializer_list<std::size_t> which) {
    std::string out;
    for (std::size_t i : which) {
      out += lines[i];
    }
    return out;
  };
  const auto n = [](std::size_t value) { return std::to_string(value); };
  const std::string before = join(0, 2);
  const std::string at = n(before.size());
  const std::string other =
      FrameRecord(TraceLineAt(11, 0, 9, 0, "under another key"),
                  reinterpret_cast<const unsigned char*>("abcdefghijklmnop"));
  const std::string otherLength = n(other.size() - 4);
  const std::string garbage(301, '\x11');
  const std::string torn = records[2].substr(0, 30);
  const std::string tornLength = records[2].substr(0, 2);
  const std::string tornLengthLog = before + tornLength + join(3, 6);
  const std::string stops = "; reading of this file stops here (--strict)";
  const std::string badLength = " is not a multiple of 8 from 16 to 1040";

  const struct {
    const char* name;
    std::string bytes;
    std::string out;               // read past damage
    std::vector<std::string> err;  // one line each, after "moxlog: FILE: "
    std::string strictOut;
    std::string strictErr;
  } cases[] = {
      {"length field cut at the end",
       before + records[2].substr(0, 3),
       shown({0, 1}),
       {"offset " + at +
        ": truncated record: the file ends after 3 of its 4 length bytes"},
       shown({0, 1}),
       "offset " + at +
           ": truncated record: the file ends after 3 of its 4 length bytes"},
      {"body cut at the end",
       before + torn,
       shown({0, 1}),
       {"offset " + at + ": truncated record: the file ends after 30 of its " +
        n(records[2].size()) + " bytes"},
       shown({0, 1}),
       "offset " + at + ": truncated record: the file ends after 30 of its " +
           n(records[2].size()) + " bytes"},
      {"body cut, whole records after it",
       before + torn + join(3, 6),
       shown({0, 1, 3, 4, 5}),
       {"offset " + at + ": torn record: 30 of its " + n(records[2].size()) +
        " bytes, then a whole record; 30 bytes skipped, reading goes on at offset " +
        n(before.size() + 30)},
       shown({0, 1}),
       "offset " + at + ": damaged record of " + n(records[2].size() - 4) +
           " bytes: it does not decipher" + stops},
      {"length field cut, whole records after it",
       tornLengthLog,
       shown({0, 1, 3, 4, 5}),
       {"offset " + at + ": damaged record: length " +
        n(LengthFieldAt(tornLengthLog, before.size())) + badLength +
        "; 2 bytes skipped, reading goes on at offset " + n(before.size() + 2)},
       shown({0, 1}),
       "offset " + at + ": damaged record: length " +
           n(LengthFieldAt(tornLengthLog, before.size())) + badLength + stops},
      {"garbage between records",
       before + garbage + join(2, 6),
       shown({0, 1, 2, 3, 4, 5}),
       {"offset " + at + ": damaged record: length 286331153" + badLength +
        "; 301 bytes skipped, reading goes on at offset " + n(before.size() + 301)},
       shown({0, 1}),
       "offset " + at + ": damaged record: length 286331153" + badLength + stops},
      {"a record under another key in the middle",
       before + other + join(2, 6),
       shown({0, 1, 2, 3, 4, 5}),
       {"offset " + at + ": damaged record of " + otherLength +
        " bytes: it does not decipher; " + n(other.size()) +
        " bytes skipped, reading goes on at offset " + n(before.size() + other.size())},
       shown({0, 1}),
       "offset " + at + ": damaged record of " + otherLength +
           " bytes: it does not decipher" + stops},
      {"damage at the start",
       other + join(0, 6),
       shown({0, 1, 2, 3, 4, 5}),
       {"offset 0: damaged record of " + otherLength + " bytes: it does not decipher; " +
        n(other.size()) + " bytes skipped, reading goes on at offset " + n(other.size())},
       "",
       "offset 0: the first record does not decipher: the key is probably wrong" + stops},
      {"damage at the end",
       join(0, 6) + garbage,
       shown({0, 1, 2, 3, 4, 5}),
       {"offset " + n(join(0, 6).size()) + ": damaged record: length 286331153" +
        badLength + "; no record in the 301 bytes to the end of the file"},
       shown({0, 1, 2, 3, 4, 5}),
       "offset " + n(join(0, 6).size()) + ": damaged record: length 286331153" +
           badLength + stops},
      {"two stretches",
       records[0] + garbage + records[1] + torn + join(3, 6),
       shown({0, 1, 3, 4, 5}),
       {"offset " + n(records[0].size()) + ": damaged record: length 286331153" +
            badLength + "; 301 bytes skipped, reading goes on at offset " +
            n(records[0].size() + 301),
        "offset " + n(records[0].size() + 301 + records[1].size()) +
            ": torn record: 30 of its " + n(records[2].size()) +
            " bytes, then a whole record; 30 bytes skipped, "
            "reading goes on at offset " +
            n(records[0].size() + 301 + records[1].size() + 30)},
       shown({0}),
       "offset " + n(records[0].size()) + ": damaged record: length 286331153" +
           badLength + stops},
      // A run of another key's records is said at its start, then read by
      // the framing: the records under this key after it are still shown.
      {"a key changed part-way",
       other + other + other + other + other + join(0, 3) + other + other + other +
           other + other + other + garbage + join(3, 6),
       shown({0, 1, 2, 3, 4, 5}),
       {"offset 0: the first record does not decipher: the key is probably wrong (4 "
        "records in a row frame but do not decipher); reading goes on at offset " +
            n(4 * other.size()) + " by the records' lengths, for those that decipher",
        "offset " + n(4 * other.size()) +
            ": 1 more record not deciphering under this key; " + n(other.size()) +
            " bytes skipped, reading goes on at offset " + n(5 * other.size()),
        "offset " + n(5 * other.size() + join(0, 3).size()) +
            ": 4 records in a row frame but do not decipher: the key is probably wrong "
            "for this file from this offset; reading goes on at offset " +
            n(9 * other.size() + join(0, 3).size()) +
            " by the records' lengths, for those that decipher",
        "offset " + n(9 * other.size() + join(0, 3).size()) +
            ": 2 more records not deciphering under this key, then damaged record: "
            "length 286331153" +
            badLength + "; " + n(2 * other.size() + garbage.size()) +
            " bytes skipped, reading goes on at offset " +
            n(11 * other.size() + join(0, 3).size() + garbage.size())},
       "",
       "offset 0: the first record does not decipher: the key is probably wrong" + stops},
      {"a whole file under another key, said at its start",
       other + other + other + other,
       "",
       {"offset 0: the first record does not decipher: the key is probably wrong (4 "
        "records in a row frame but do not decipher); reading goes on at offset " +
        n(4 * other.size()) + " by the records' lengths, for those that decipher"},
       "",
       "offset 0: the first record does not decipher: the key is probably wrong" + stops},
      {"no record under this key",
       other + other,
       "",
       {"offset 0: the first record does not decipher: the key is probably wrong; no "
        "record in the " +
        n(2 * other.size()) + " bytes to the end of the file"},
       "",
       "offset 0: the first record does not decipher: the key is probably wrong" + stops},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "damaged.log", c.bytes);
    const std::string path = (dir_ / "damaged.log").string();
    std::string err;
    for (const std::string& line : c.err) {
      err.append("moxlog: ").append(path).append(": ").append(line).append("\n");
    }
    // --resync is what reading does anyway; scripts may still pass it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"decode", path}, {"decode", "--resync", path}}) {
      const ProgramResult result = Moxlog(args);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, c.out);
      EXPECT_EQ(result.err, err);
    }
    // With --json each message is one JSON object a line: the file and the same text.
    const ProgramResult json = Moxlog({"decode", "--json", path});
    EXPECT_EQ(json.status, 1);
    std::string jsonErr;
    for (const std::string& line : c.err) {
      jsonErr += nlohmann::json({{"file", path}, {"message", line}}).dump() + "\n";
    }
    EXPECT_EQ(json.err, jsonErr);
    const ProgramResult strict = Moxlog({"decode", "--strict", path});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, c.strictOut);
    EXPECT_EQ(strict.err, "moxlog: " + path + ": " + c.strictErr + "\n");
  }
}

// The walk by the framing through another key's records runs in batches on
// the workers for a file and in the scanner for standard input: over runs
// that cross the batches' boundaries (a file of several batches), that end
// in a record under this key, in a break of the framing or at the file's
// end, both say and show the same, on one thread and on several. --merge,
// which reads a file in chunks of its own, says the same and shows the
// same lines after the log's name.
TEST_F(MoxlogTest, AKeyChangedPartWayReadsTheSameInBatchesAsInTheScanner) {
  static constexpr unsigned char kOtherKey[16] = {0, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 0, 1};
  std::string bytes;
  int line = 0;
  auto records = [&](int count, const unsigned char* key) {
    for (int i = 0; i < count; ++i, ++line) {
      bytes += FrameRecord(
          TraceLineAt(10, line / 60000 % 60, line / 1000 % 60, line % 1000,
                      "record " + std::to_string(line) +
                          std::string(static_cast<std::size_t>(line % 90), 'x')),
          key);
    }
  };
  records(50, kKey);
  bytes += std::string(37, '\x5a');  // an impossible length after good records
  records(3000, kKey);
  records(9000, kOtherKey);  // about 800 KiB: the walk crosses batches
  records(5, kKey);
  records(4, kOtherKey);  // said, then a record at once: an empty walk
  records(2000, kKey);
  records(7000, kOtherKey);
  bytes += std::string(37, '\x5a');  // the framing breaks inside the walk
  records(3000, kKey);
  std::string flipped = FrameRecord(TraceLineAt(11, 0, 0, 0, "flipped"));
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x40);
  bytes += flipped;  // a damaged record between good ones
  records(3000, kKey);
  records(6000, kOtherKey);
  // Last, a full line, cut without its line feed, which the merge gives one.
  bytes += FrameRecord(TraceLineAt(12, 0, 0, 0, std::string(1008, 'm')).substr(0, 1023));
  WriteFile(dir_ / "changed.log", bytes);
  const std::string path = (dir_ / "changed.log").string();
  // Through a pipe, which only the scanner reads.
  const ProgramResult piped = RunProgram(
      "/bin/sh", {"-c", "cat '" + path + "' | '" MOXLOG_PATH "' decode -"}, Setup());
  ASSERT_EQ(piped.status, 1);
  ASSERT_THAT(piped.err, HasSubstr("more records not deciphering under this key, then"));
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    const ProgramResult file = Moxlog({"decode", "--threads", threads, path});
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.out, piped.out);
    std::string err = piped.err;
    for (std::size_t at = 0; (at = err.find("moxlog: -: ", at)) != std::string::npos;) {
      err.replace(at, 11, "moxlog: " + path + ": ");
    }
    EXPECT_EQ(file.err, err);
    const ProgramResult merged =
        Moxlog({"decode", "--merge", "--threads", threads, path});
    EXPECT_EQ(merged.status, 1);
    EXPECT_EQ(merged.err, err);
    std::string named;
    std::istringstream lines(piped.out);
    for (std::string text; std::getline(lines, text);) {
      named += "changed.log: " + text + "\n";
    }
    EXPECT_EQ(merged.out, named);
  }
}

TEST_F(MoxlogTest, FiltersByMessageAndTimeOfDay) {
  const std::vector<std::string> lines = {
      TraceLineAt(9, 59, 59, 999, "jitter 12 ms"),
      TraceLineAt(10, 0, 0, 0, "jitter 40 ms"),
      TraceLineAt(10, 30, 0, 0, "loss 3%"),
      TraceLineAt(11, 0, 0, 500, "jitter 7 ms"),
      TraceLineAt(11, 0, 1, 0, "loss 1%"),
  };
  const std::string log = Log("f.log", lines);
  const struct {
    std::vector<std::string> args;
    std::vector<std::size_t> shown;
  } cases[] = {
      {{"--grep", "^jitter [0-9]{2} "}, {0, 1}},
      {{"--since", "10:00:00"}, {1, 2, 3, 4}},
      {{"--until", "11:00:00"}, {0, 1, 2, 3}},
      {{"--since", "10:00:00", "--until", "11:00:00", "--grep", "jitter"}, {1, 3}},
      {{"--since", "11:00:00", "--until", "10:00:00"}, {0, 1, 3, 4}},
      {{"--since", "09:59:59.999", "--until", "11:00:00.499"}, {0, 1, 2}},
      {{"--since", "11:00:00.5"}, {3, 4}},
      {{"--until", "10:00:00.000"}, {0, 1}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"decode"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(log);
    std::string expected;
    for (std::size_t i : c.shown) {
      expected += lines[i];
    }
    const ProgramResult result = Moxlog(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected) << c.args[1];
  }
}

// --grep matches in linear time: a pattern that makes a backtracking
// engine take exponential time gives the right answer here at once.
TEST_F(MoxlogTest, GrepNeedsNoBacktracking) {
  std::vector<std::string> lines;
  lines.reserve(20);
  for (int i = 0; i < 20; ++i) {
    // Only i = 3, 10 and 17 leave 3 when divided by 7, so those lines end in y. The others are the
    // hard ones: each x can match either branch, so a backtracking engine has 2 to the power 40
    // ways to try on 40 of them before it gives up.
    lines.push_back(
        TraceLineAt(8, 0, i, 0, std::string(40, 'x') + (i % 7 == 3 ? "y" : "")));
  }
  const ProgramResult result =
      Moxlog({"decode", "--grep", "(x|x)*y", Log("x.log", lines)});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, lines[3] + lines[10] + lines[17]);
}

TEST_F(MoxlogTest, RejectsBadUsage) {
  const std::string log = Log("u.log", {TraceLineAt(1, 1, 1, 1, "x")});
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "A subcommand is required"},
      {{"decode"}, "FILE is required"},
      {{"decode", "--bogus", log}, "bogus"},
      {{"unknown"}, "A subcommand is required"},
      {{"decode", "--grep", "(", log}, "--grep: not a valid regular expression"},
      // A backreference needs backtracking, which RE2 does not do.
      {{"decode", "--grep", "(a)\\1", log}, "--grep: not a valid regular expression"},
      {{"decode", "--threads", "-1", log}, "--threads"},
      {{"decode", "--since", "10:00", log},
       "--since: expected a time of day as HH:MM:SS[.mmm]"},
      {{"decode", "--since", "10:00:00.1234", log}, "--since: expected a time of day"},
      {{"decode", "--until", "25:00:00", log}, "--until: expected a time of day"},
  };
  for (const auto& c : cases) {
    const ProgramResult result = Moxlog(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_THAT(result.err, HasSubstr(c.message));
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(Moxlog({"--version"}).out, "moxlog 1.0.0\n");
  const ProgramResult help = Moxlog({"decode", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("--resync"));
}

TEST_F(MoxlogTest, KeygenMakesKeysThatDecode) {
  // The empty key shows that keygen does not need one to run.
  const ProgramResult first = Moxlog({"keygen"}, "");
  const ProgramResult second = Moxlog({"keygen"}, "");
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(first.out.size(), 33u);
  // The first character that is not a lower-case hex digit is at index 32, so the output is 32
  // digits and one more character, the 33rd.
  EXPECT_EQ(first.out.find_first_not_of("0123456789abcdef"), 32u);
  // Two runs must give different keys; a generator that starts from the same state each time fails
  // here.
  EXPECT_NE(first.out, second.out);

  unsigned char key[16];
  for (std::size_t i = 0; i < 16; ++i) {
    // Two digits make one byte: with i = 3 the digits at 6 and 7 are read in base 16. The size
    // asserted above keeps substr within the text.
    key[i] =
        static_cast<unsigned char>(std::stoi(first.out.substr(2 * i, 2), nullptr, 16));
  }
  const std::string line = TraceLineAt(5, 5, 5, 5, "with a fresh key");
  WriteFile(dir_ / "fresh.log", FrameRecord(line, key));
  // The output of keygen is passed on whole, with the character after its digits, so the
  // environment variable has to accept a key just as keygen prints it.
  EXPECT_EQ(Moxlog({"decode", (dir_ / "fresh.log").string()}, first.out).out, line);
}

// Another process appends to the log while moxlog follows it: every record
// shows up, a record written in two parts is waited for, and SIGINT ends it.
TEST_F(MoxlogTest, FollowShowsRecordsAsAnotherProcessAppendsThem) {
  const auto log = dir_ / "live.log";
  std::vector<std::string> lines = {TraceLineAt(12, 0, 0, 0, "call started")};
  WriteFile(log, FrameRecords(lines));
  const ProgramRun run =
      StartProgram(MOXLOG_PATH, {"decode", "--follow", log.string()}, Setup());

  const auto waitForOutput = [&run](const std::string& expected) {
    return WaitForFile(run.outPath, expected);
  };
  EXPECT_EQ(waitForOutput(Joined(lines)), Joined(lines));

  for (int i = 1; i <= 3; ++i) {
    lines.push_back(TraceLineAt(12, 0, i, 0, "sample " + std::to_string(i)));
    WriteFile(log, FrameRecord(lines.back()), /*append=*/true);
    EXPECT_EQ(waitForOutput(Joined(lines)), Joined(lines));
  }
  lines.push_back(TraceLineAt(12, 0, 9, 0, "written in two parts"));
  const std::string record = FrameRecord(lines.back());
  // Polls that see the part alone are driven in the process, in
  // follow_test.cc; here the parts land as the writer puts them.
  WriteFile(log, record.substr(0, 13), /*append=*/true);
  WriteFile(log, record.substr(13), /*append=*/true);
  EXPECT_EQ(waitForOutput(Joined(lines)), Joined(lines));

  ::kill(run.pid, SIGINT);
  const ProgramResult result = FinishProgram(run);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

// As tail -F does: a file truncated under its name is read again from its
// start; a file replaced at its path is read to its end (a record cut off
// there is reported), then the new file is followed.
TEST_F(MoxlogTest, FollowRereadsATruncatedFileAndMovesToAReplacedOne) {
  const auto log = dir_ / "rotated.log";
  std::vector<std::string> lines = {TraceLineAt(14, 0, 0, 0, "before truncation")};
  WriteFile(log, FrameRecords(lines));
  const ProgramRun run =
      StartProgram(MOXLOG_PATH, {"decode", "--follow", log.string()}, Setup());
  const auto waitFor = [](const std::filesystem::path& path,
                          const std::string& expected) {
    return WaitForFile(path, expected);
  };
  EXPECT_EQ(waitFor(run.outPath, Joined(lines)), Joined(lines));

  WriteFile(log, "");
  const std::string truncated =
      "moxlog: " + log.string() + ": truncated; reading it again from the start\n";
  EXPECT_EQ(waitFor(run.errPath, truncated), truncated);
  lines.push_back(TraceLineAt(14, 0, 1, 0, "after truncation"));
  WriteFile(log, FrameRecord(lines.back()), /*append=*/true);
  EXPECT_EQ(waitFor(run.outPath, Joined(lines)), Joined(lines));

  lines.push_back(TraceLineAt(14, 0, 2, 0, "last whole record of the old file"));
  const std::string cut = FrameRecord(TraceLineAt(14, 0, 3, 0, "cut by the rotation"));
  const std::size_t cutAt = FrameRecord(lines[1]).size() + FrameRecord(lines[2]).size();
  WriteFile(log, FrameRecord(lines.back()) + cut.substr(0, 9), /*append=*/true);
  lines.push_back(TraceLineAt(14, 0, 4, 0, "first record of the new file"));
  WriteFile(dir_ / "new.log", FrameRecord(lines.back()));
  std::filesystem::rename(dir_ / "new.log", log);
  EXPECT_EQ(waitFor(run.outPath, Joined(lines)), Joined(lines));
  lines.push_back(TraceLineAt(14, 0, 5, 0, "appended to the new file"));
  WriteFile(log, FrameRecord(lines.back()), /*append=*/true);
  EXPECT_EQ(waitFor(run.outPath, Joined(lines)), Joined(lines));

  ::kill(run.pid, SIGINT);
  const ProgramResult result = FinishProgram(run);
  EXPECT_EQ(result.status, 1);  // the cut record
  EXPECT_EQ(result.out, Joined(lines));
  EXPECT_EQ(result.err,
            truncated + "moxlog: " + log.string() + ": offset " + std::to_string(cutAt) +
                ": truncated record: the file ends after 9 of its " +
                std::to_string(cut.size()) + " bytes\n" + "moxlog: " + log.string() +
                ": replaced; following the new file\n");
}

// The library mends a torn tail only by appending: zeros complete the torn
// record up to its claimed length, its own note follows, and writing goes
// on. Followed across such a mend, the file only grew: every whole record
// shows once, and the completed record is one damaged stretch. The mend is
// simulated here, byte for byte, so this holds whatever the writer does.
TEST_F(MoxlogTest, FollowReadsAcrossAMendThatCompletesATornRecord) {
  const std::string torn = FrameRecord(TraceLineAt(15, 0, 9, 0, std::string(510, 't')));
  ASSERT_EQ(torn.size(), 4u + 536u);
  // How much of the torn record the kill left, and what the mend appends:
  // the rest of a cut length field is its own bytes, the rest of the
  // ciphertext zeros. The mend's parts land one by one (as a writer stopped
  // between them leaves them), or all in the time between two polls.
  const struct {
    std::size_t present;
    std::size_t lengthBytes;  // of the length field, appended by the mend
    bool apart;
  } cases[] = {{64, 0, true}, {2, 2, true}, {64, 0, false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.present);
    const auto log = dir_ / ("mended-" + std::to_string(++n) + ".log");
    std::vector<std::string> lines;
    for (int i = 0; i < 5; ++i) {
      lines.push_back(TraceLineAt(15, 0, i, 0, "before the kill " + std::to_string(i)));
    }
    const std::string before = FrameRecords(lines);
    WriteFile(log, before + torn.substr(0, c.present));
    const ProgramRun run =
        StartProgram(MOXLOG_PATH, {"decode", "--follow", log.string()}, Setup());
    const auto waitForOutput = [&run](const std::string& expected) {
      return WaitForFile(run.outPath, expected);
    };
    EXPECT_EQ(waitForOutput(Joined(lines)), Joined(lines));
    // Polls that see the torn record alone, which may still be being
    // written, are driven in the process, in follow_test.cc.

    const std::size_t completed = c.present + c.lengthBytes;
    std::string appended = torn.substr(c.present, c.lengthBytes) +
                           std::string(torn.size() - completed, '\0');
    const auto append = [&](const std::string& bytes) {
      appended += bytes;
      if (c.apart) {
        WriteFile(log, appended, /*append=*/true);
        appended.clear();
      }
    };
    append("");
    lines.push_back(TraceLineAt(
        15, 1, 0, 0,
        "MoxTrace: torn record at offset " + std::to_string(before.size()) +
            " completed (" + std::to_string(c.present) + " of 540 bytes were written)"));
    append(FrameRecord(lines.back()));
    for (int i = 0; i < 20; ++i) {
      lines.push_back(TraceLineAt(15, 2, i, 0, "after the mend " + std::to_string(i)));
      append(FrameRecord(lines.back()));
    }
    WriteFile(log, appended, /*append=*/true);
    EXPECT_EQ(waitForOutput(Joined(lines)), Joined(lines));

    ::kill(run.pid, SIGINT);
    const ProgramResult result = FinishProgram(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, Joined(lines));
    EXPECT_EQ(result.err, "moxlog: " + log.string() + ": offset " +
                              std::to_string(before.size()) +
                              ": damaged record of 536 bytes: it does not decipher; 540 "
                              "bytes skipped, reading goes on at offset " +
                              std::to_string(before.size() + torn.size()) + "\n");
  }
}

// With nothing that can grow, --follow reads what there is and ends.
TEST_F(MoxlogTest, FollowEndsWhenNothingCanGrow) {
  const std::vector<std::string> lines = {TraceLineAt(13, 0, 0, 0, "piped in")};
  const std::string piped = Log("piped.log", lines);
  // Standard input is at its end after one record, so the run finishes by itself, without a
  // signal.
  const ProgramResult fromStdin = Moxlog({"decode", "--follow", "-"}, kKeyHex, piped);
  EXPECT_EQ(fromStdin.status, 0);
  EXPECT_EQ(fromStdin.out, Joined(lines));

  // A file that is not there is not waited for: the run ends at once with status 2, as it does
  // without --follow.
  const ProgramResult missing =
      Moxlog({"decode", "--follow", (dir_ / "not-yet.log").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_THAT(missing.err, HasSubstr("cannot open"));
}

}  // namespace
}  // namespace moxtrace::testing
