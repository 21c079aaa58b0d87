// moxlog run as a user runs it: its own process, real log files in a fresh
// directory, its output, messages and exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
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

  ProgramSetup Setup(std::string logKey = kKeyHex,
                     std::string input = "/dev/null") const {
    ProgramSetup setup;
    setup.workDir = dir_.path();
    setup.logKey = std::move(logKey);
    setup.input = std::move(input);
    return setup;
  }

  // Writes `lines` as a log and returns its path.
  std::string Log(const std::string& name, const std::vector<std::string>& lines) {
    WriteFile(dir_ / name, FrameRecords(lines));
    return (dir_ / name).string();
  }

  TempDir dir_;
};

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
  const ProgramResult result = Moxlog({"decode", a, "-", b}, kKeyHex, c);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, Joined(first) + Joined(piped) + Joined(second));
}

TEST_F(MoxlogTest, JsonGivesOneObjectPerRecord) {
  std::vector<std::string> lines = SampleLines();
  lines.push_back(TraceLineAt(1, 2, 3, 4, "bytes \xff\xfe not UTF-8"));
  const std::string path = Log("video_coder.log", lines);
  const ProgramResult result = Moxlog({"decode", "--json", path});
  ASSERT_EQ(result.status, 0) << result.err;

  std::istringstream out(result.out);
  std::string text;
  uint64_t offset = 0;
  for (const std::string& line : lines) {
    ASSERT_TRUE(std::getline(out, text));
    const nlohmann::json object = nlohmann::json::parse(text);
    EXPECT_EQ(object["file"], path);
    EXPECT_EQ(object["module"], "VIDEO_CODER_MODULE");
    EXPECT_EQ(object["offset"], offset);
    EXPECT_EQ(object["time"], line.substr(1, 8) + "." + line.substr(10, 3));
    std::string message = line.substr(15);
    if (message.back() == '\n') {
      message.pop_back();
    }
    if (message.find('\xff') == std::string::npos) {
      EXPECT_EQ(object["text"], message);
    } else {
      EXPECT_EQ(object["text"], "bytes \xEF\xBF\xBD\xEF\xBF\xBD not UTF-8");
    }
    offset += FrameRecord(line).size();
  }
  EXPECT_FALSE(std::getline(out, text));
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
       "cannot read the key file"},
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

// Every kind of bad input gives one line on standard error naming the file
// and offset, prints only records that decipher, and never crashes.
TEST_F(MoxlogTest, ReportsBadInputWithFileAndOffset) {
  const std::string good = TraceLineAt(10, 0, 0, 0, "good record");
  const std::string goodRecord = FrameRecord(good);
  const std::string next = FrameRecord(TraceLineAt(10, 0, 0, 1, "next record"));
  const std::string at = std::to_string(goodRecord.size());
  const auto withLength = [](uint32_t n) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
      bytes[static_cast<size_t>(i)] = static_cast<char>(n >> (8 * i));
    }
    return bytes + std::string(64, '\x5a');
  };
  std::string flipped = next;
  flipped.back() = static_cast<char>(flipped.back() ^ 1);
  std::string random(4096, '\0');
  uint32_t state = 12345;
  for (char& c : random) {
    c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  }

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
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // JSON output holds the same records, and only them.
    const ProgramResult json = Moxlog({"decode", "--json", path});
    EXPECT_EQ(json.status, c.status);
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
      {(dir_ / "logs").string(), "cannot read: it is a directory"},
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

TEST_F(MoxlogTest, UnreadableFileWithoutPermission) {
  const std::string log = Log("secret.log", {TraceLineAt(1, 1, 1, 1, "hidden")});
  ::chmod(log.c_str(), 0);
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

// After damage of any kind, --resync finds every later record.
TEST_F(MoxlogTest, ResyncRecoversEveryRecordAfterTheDamage) {
  std::vector<std::string> lines;
  lines.reserve(6);
  for (int i = 0; i < 6; ++i) {
    lines.push_back(TraceLineAt(
        11, 0, i, 0,
        "record " + std::to_string(i) + std::string(static_cast<size_t>(i) * 37, '.')));
  }
  std::vector<std::string> records;
  records.reserve(lines.size());
  for (const std::string& line : lines) {
    records.push_back(FrameRecord(line));
  }
  const auto join = [&](std::size_t from, std::size_t to) {
    std::string bytes;
    for (std::size_t i = from; i < to; ++i) {
      bytes += records[i];
    }
    return bytes;
  };
  std::string badCipher = records[2];
  badCipher[badCipher.size() - 3] ^= 0x40;
  std::string badLength = records[2];
  badLength[0] = 0x21;
  std::string garbage(301, '\x11');

  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"ciphertext altered", join(0, 2) + badCipher + join(3, 6)},
      {"length altered", join(0, 2) + badLength + join(3, 6)},
      {"record cut short", join(0, 2) + records[2].substr(0, 30) + join(3, 6)},
      {"bytes between records", join(0, 2) + garbage + join(3, 6)},
  };
  const std::string expected = Joined({lines[0], lines[1], lines[3], lines[4], lines[5]});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "damaged.log", c.bytes);
    const ProgramResult result =
        Moxlog({"decode", "--resync", (dir_ / "damaged.log").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, expected);
    EXPECT_THAT(result.err, HasSubstr(": offset " + std::to_string(join(0, 2).size()) +
                                      ": damaged record"));
    EXPECT_THAT(result.err, HasSubstr("next record found"));
  }

  // Damage in the last record: nothing more to find, and that is said.
  WriteFile(dir_ / "tail.log", join(0, 2) + badCipher);
  const ProgramResult tail = Moxlog({"decode", "--resync", (dir_ / "tail.log").string()});
  EXPECT_EQ(tail.status, 1);
  EXPECT_EQ(tail.out, Joined({lines[0], lines[1]}));
  EXPECT_THAT(tail.err, HasSubstr("no further record found"));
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
      {{"decode", "--since", "10:00", log},
       "--since: expected a time of day as HH:MM:SS"},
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
  const ProgramResult first = Moxlog({"keygen"}, "");
  const ProgramResult second = Moxlog({"keygen"}, "");
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(first.out.size(), 33u);
  EXPECT_EQ(first.out.find_first_not_of("0123456789abcdef"), 32u);
  EXPECT_NE(first.out, second.out);

  unsigned char key[16];
  for (std::size_t i = 0; i < 16; ++i) {
    key[i] =
        static_cast<unsigned char>(std::stoi(first.out.substr(2 * i, 2), nullptr, 16));
  }
  const std::string line = TraceLineAt(5, 5, 5, 5, "with a fresh key");
  WriteFile(dir_ / "fresh.log", FrameRecord(line, key));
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

  const auto waitForOutput = [&](const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadFile(run.outPath) != expected &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadFile(run.outPath);
  };
  EXPECT_EQ(waitForOutput(Joined(lines)), Joined(lines));

  for (int i = 1; i <= 3; ++i) {
    lines.push_back(TraceLineAt(12, 0, i, 0, "sample " + std::to_string(i)));
    WriteFile(log, FrameRecord(lines.back()), /*append=*/true);
    EXPECT_EQ(waitForOutput(Joined(lines)), Joined(lines));
  }
  lines.push_back(TraceLineAt(12, 0, 9, 0, "written in two parts"));
  const std::string record = FrameRecord(lines.back());
  WriteFile(log, record.substr(0, 13), /*append=*/true);
  std::this_thread::sleep_for(
      std::chrono::milliseconds(300));  // a few polls see the part
  WriteFile(log, record.substr(13), /*append=*/true);
  EXPECT_EQ(waitForOutput(Joined(lines)), Joined(lines));

  ::kill(run.pid, SIGINT);
  const ProgramResult result = FinishProgram(run);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

// With nothing that can grow, --follow reads what there is and ends.
TEST_F(MoxlogTest, FollowEndsWhenNothingCanGrow) {
  const std::vector<std::string> lines = {TraceLineAt(13, 0, 0, 0, "piped in")};
  const std::string piped = Log("piped.log", lines);
  const ProgramResult fromStdin = Moxlog({"decode", "--follow", "-"}, kKeyHex, piped);
  EXPECT_EQ(fromStdin.status, 0);
  EXPECT_EQ(fromStdin.out, Joined(lines));

  const ProgramResult missing =
      Moxlog({"decode", "--follow", (dir_ / "not-yet.log").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_THAT(missing.err, HasSubstr("cannot open"));
}

}  // namespace
}  // namespace moxtrace::testing
