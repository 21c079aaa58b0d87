// moxlog on every deciphering path and thread count gives what the scalar
// path on one thread gives, byte for byte: output, messages and exit status,
// over logs large enough for many batches, with damage of every kind,
// several files and standard input, plain and JSON, strict or not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tools/RunProgram.h"
#include "tools/TestLogs.h"
#include "tools/decipher/Implementations.h"

namespace moxtrace::testing {
namespace {

// MOXLOG_DECIPHER for the programs started while it lives.
class ForcedPath {
 public:
  explicit ForcedPath(const std::string& name) {
    (void)::setenv(tools::decipher::kForceVariable, name.c_str(), 1);
  }
  ~ForcedPath() { (void)::unsetenv(tools::decipher::kForceVariable); }
  ForcedPath(const ForcedPath&) = delete;
  ForcedPath& operator=(const ForcedPath&) = delete;
};

std::vector<std::string> ManyRecords(unsigned seed, std::size_t copies) {
  std::mt19937 random(seed);
  std::vector<std::string> records;
  for (std::size_t copy = 0; copy < copies; ++copy) {
    for (std::size_t n = 0; n <= 1008; ++n) {
      std::string message(n, ' ');
      for (char& c : message) {
        // Mostly text, with bytes that JSON must escape or replace.
        const auto pick = static_cast<unsigned>(random() % 50);
        c = static_cast<char>(pick == 0   ? random() % 0x20
                              : pick == 1 ? 0x80 + random() % 0x80
                                          : 0x20 + random() % 0x5F);
      }
      records.push_back(FrameRecord(
          TraceLineAt(static_cast<int>(n % 24), 0, static_cast<int>(n % 60), 0, message)
              .substr(0, 1023)));
    }
  }
  std::shuffle(records.begin(), records.end(), random);
  return records;
}

std::string Join(const std::vector<std::string>& records, std::size_t from,
                 std::size_t to) {
  std::string bytes;
  for (std::size_t i = from; i < to && i < records.size(); ++i) {
    bytes += records[i];
  }
  return bytes;
}

class MoxlogPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::string> records = ManyRecords(41, 3);  // about 1.6 MB
    const std::size_t n = records.size();
    const std::string under =
        FrameRecord(TraceLineAt(1, 2, 3, 4, "under another key"),
                    reinterpret_cast<const unsigned char*>("abcdefghijklmnop"));
    // Clean; damaged in many ways; one record; cut off at the end.
    WriteFile(dir_ / "clean.log", Join(records, 0, n));
    std::string damaged = Join(records, 0, 700);
    damaged += under;  // does not decipher
    damaged += Join(records, 700, 1400);
    damaged += records[1400].substr(0, 37);  // torn
    damaged += Join(records, 1401, 2000);
    damaged += std::string("\x09\0\0\0", 4);  // a bad length
    damaged += std::string(777, '\x5a');      // garbage
    damaged += Join(records, 2000, n);
    std::string flipped = records[5];
    flipped[flipped.size() - 3] ^= 0x40;  // the zero tail fails
    damaged += flipped + Join(records, 0, 50);
    WriteFile(dir_ / "damaged.log", damaged);
    WriteFile(dir_ / "one.log", records[0]);
    // Small files, read whole ahead of their turn: clean, and damaged in
    // the middle and at the end.
    WriteFile(dir_ / "small.log", Join(records, 3000, 3150));
    std::string smallDamaged = Join(records, 100, 160) + under + Join(records, 160, 200);
    smallDamaged += std::string(50, '\x33') + Join(records, 200, 260);
    smallDamaged += records[5].substr(0, 300);
    WriteFile(dir_ / "small-damaged.log", smallDamaged);
    WriteFile(dir_ / "cut.log", Join(records, 0, 300) + records[300].substr(0, 100));
    // Larger than a batch, damaged inside the batch that is read ahead of
    // the file's turn, and cut off after it.
    WriteFile(dir_ / "early-damaged.log", Join(records, 0, 100) + under +
                                              records[101].substr(0, 37) +
                                              Join(records, 102, 1500));
    WriteFile(dir_ / "long-cut.log",
              Join(records, 0, 1200) + records[1200].substr(0, 100));
    // Damage across the boundary of the first two chunks that are read
    // ahead (a batch, 256 KiB, in): a record of another key, then a torn
    // one and a bad length in the second chunk.
    std::string across;
    std::size_t i = 0;
    while (across.size() + 20 < std::size_t{256} * 1024) {
      across += records[i++];
    }
    across += under + Join(records, i, i + 40) + records[i + 40].substr(0, 50);
    across += Join(records, i + 41, i + 80) + std::string("\x09\0\0\0", 4);
    across += Join(records, i + 80, i + 900);
    WriteFile(dir_ / "across.log", across);
  }

  ProgramResult Run(const std::vector<std::string>& args, const std::string& input) {
    ProgramSetup setup;
    setup.workDir = dir_.path();
    setup.logKey = kKeyHex;
    setup.input = input;
    return RunProgram(MOXLOG_PATH, args, setup);
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  TempDir dir_;
};

// The command's arguments after "decode"; file names are completed by Path.
using Command = std::vector<std::string>;

class EveryPathTest : public MoxlogPathsTest,
                      public ::testing::WithParamInterface<Command> {};

TEST_P(EveryPathTest, GivesTheScalarOutputOnEveryThreadCount) {
  Command command;
  for (const std::string& arg : GetParam()) {
    command.push_back(
        arg.size() > 4 && arg.substr(arg.size() - 4) == ".log" ? Path(arg.c_str()) : arg);
  }
  const auto withThreads = [&command](const char* threads) {
    std::vector<std::string> args = {"decode", "--threads", threads};
    args.insert(args.end(), command.begin(), command.end());
    return args;
  };
  ProgramResult expected;
  {
    const ForcedPath scalar("scalar");
    expected = Run(withThreads("1"), Path("damaged.log"));
  }
  ASSERT_GT(expected.out.size(), 1000u);
  for (const tools::decipher::Implementation* path :
       tools::decipher::AllImplementations()) {
    if (!path->supported()) {
      std::printf("%s: this processor cannot run it; skipped\n",
                  std::string(path->name()).c_str());
      continue;
    }
    const ForcedPath forced(std::string(path->name()));
    for (const char* threads : {"1", "2", "5", "16"}) {
      const ProgramResult got = Run(withThreads(threads), Path("damaged.log"));
      const std::string what = std::string(path->name()) + " on " + threads + " threads";
      EXPECT_EQ(got.status, expected.status) << what;
      EXPECT_TRUE(got.out == expected.out) << what;
      EXPECT_EQ(got.err, expected.err) << what;
    }
  }
}

// Standard input ("-") is the damaged log again, read through a pipe-like
// stream rather than at offsets.
INSTANTIATE_TEST_SUITE_P(
    Commands, EveryPathTest,
    ::testing::Values(
        Command{"clean.log"}, Command{"damaged.log", "one.log", "-", "cut.log"},
        Command{"--json", "damaged.log", "clean.log", "-"},
        Command{"--strict", "damaged.log", "clean.log"},
        Command{"small.log", "small-damaged.log", "missing.log", "one.log", "small.log",
                "cut.log", "small-damaged.log", "-", "small.log"},
        Command{"--json", "--strict", "small-damaged.log", "small.log", "one.log"},
        Command{"early-damaged.log", "long-cut.log", "small.log", "early-damaged.log"},
        Command{"across.log", "clean.log", "across.log", "damaged.log"},
        Command{"--grep", "[a-c]{3}", "--since", "03:00:00", "--json", "damaged.log"}));

TEST_F(MoxlogPathsTest, FilesReadAtOffsetsGiveWhatTheirStreamGives) {
  // A file is read ahead of its turn and then at offsets; the same bytes
  // through standard input are read as a stream: the records and the exit
  // status are the same, on every thread count, and after other files.
  for (const char* name : {"clean.log", "damaged.log", "early-damaged.log",
                           "long-cut.log", "cut.log", "across.log"}) {
    for (const char* threads : {"1", "3", "16"}) {
      const ProgramResult stream = Run({"decode", "--threads", threads, "-"}, Path(name));
      const ProgramResult file = Run(
          {"decode", "--threads", threads, Path("small.log"), Path(name)}, "/dev/null");
      const ProgramResult small =
          Run({"decode", "--threads", threads, Path("small.log")}, "/dev/null");
      EXPECT_EQ(file.status, stream.status) << name << " on " << threads;
      EXPECT_TRUE(file.out == small.out + stream.out) << name << " on " << threads;
    }
  }
}

TEST_F(MoxlogPathsTest, AForcedPathThatCannotRunIsAnError) {
  const ForcedPath forced("neon");
  const ProgramResult result = Run({"decode", Path("clean.log")}, "/dev/null");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("MOXLOG_DECIPHER=neon"), std::string::npos) << result.err;
  EXPECT_TRUE(result.out.empty());
}

}  // namespace
}  // namespace moxtrace::testing
