// Where the log key comes from, and that without one nothing is created.
// Each case starts with no key set by call (a library environment of its
// own); the key built into the library has a program of its own
// (built_in_key_test).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "MoxTrace.h"
#include "TraceTestSupport.h"
#include "trace/LogKey.h"

namespace moxtrace::testing {
namespace {

constexpr trace::LogKey kOtherKey = {0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5, 0x96, 0x87,
                                     0x78, 0x69, 0x5a, 0x4b, 0x3c, 0x2d, 0x1e, 0x0f};
constexpr const char* kOtherKeyHex = "F0E1D2C3B4A5968778695A4B3C2D1E0F";

TEST(LogKeyText, Parses32HexDigitsWithWhiteSpaceAnywhere) {
  EXPECT_EQ(trace::ParseLogKeyHex(kTestKeyHex), kTestKey);
  EXPECT_EQ(trace::ParseLogKeyHex(kOtherKeyHex), kOtherKey);
  EXPECT_EQ(trace::ParseLogKeyHex("f0E1d2C3b4A5968778695a4B3c2D1e0F"), kOtherKey);
  // The texts that moxlog takes: groups, a line end after the key, tabs.
  for (const char* spaced :
       {" 0123456789abcdeffedcba9876543210", "0123456789abcdeffedcba9876543210\n",
        "01234567 89abcdef fedcba98 76543210", "0 1\t2 3\r\n456789abcdeffedcba9876543210",
        "\v\f0123456789abcdeffedcba9876543210 \r\n"}) {
    EXPECT_EQ(trace::ParseLogKeyHex(spaced), kTestKey) << '"' << spaced << '"';
  }
  for (const char* bad :
       {"", "   ", "0123456789abcdeffedcba987654321", "0123456789abcdeffedcba98765432100",
        " 0123456789abcdeffedcba987654321", "0123456789abcdeffedcba987654321g",
        "0x23456789abcdeffedcba9876543210", "0123456789abcdef-fedcba9876543210",
        "0123456789abcdeffedcba9876543210 0"}) {
    EXPECT_FALSE(trace::ParseLogKeyHex(bad)) << '"' << bad << '"';
  }
}

// The key chosen, or nullopt; a failed choice leaves the key zero.
std::optional<trace::LogKey> Choose(const trace::LogKey* set, const char* environment,
                                    const char* builtIn) {
  trace::LogKey key;
  key.fill(0xAA);
  if (trace::ChooseLogKey(set, environment, builtIn, key)) {
    return key;
  }
  EXPECT_EQ(key, trace::LogKey{});
  return std::nullopt;
}

TEST(LogKeyText, PrecedenceOfTheSources) {
  const trace::LogKey set = kOtherKey;
  EXPECT_EQ(Choose(&set, kTestKeyHex, kTestKeyHex), kOtherKey);
  EXPECT_EQ(Choose(nullptr, kOtherKeyHex, kTestKeyHex), kOtherKey);
  EXPECT_EQ(Choose(nullptr, nullptr, kTestKeyHex), kTestKey);
  EXPECT_EQ(Choose(nullptr, "not a key", kTestKeyHex), kTestKey);
  EXPECT_EQ(Choose(nullptr, "0123456789abcdeffedcba98765432", kTestKeyHex), kTestKey);
  EXPECT_EQ(Choose(nullptr, "", ""), std::nullopt);
  EXPECT_EQ(Choose(nullptr, nullptr, "short"), std::nullopt);
}

class LogKey : public TraceLogTest {
 protected:
  LogKey() : TraceLogTest(/*setKey=*/false) {}
  void TearDown() override {
    SetEnvironment(trace::kLogKeyVariable, nullptr);
    TraceLogTest::TearDown();
  }
};

TEST_F(LogKey, EnvironmentThenSetKeyAndNothingWithoutAKey) {
  SetEnvironment(trace::kLogKeyVariable, nullptr);
  trace::LogKey current{};
  if (trace::CurrentLogKey(current)) {
    GTEST_SKIP() << "this build has a key built in (built_in_key_test covers it)";
  }
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOTroot/\n[MOX_PC2PC_MODULE]\ntracemode=open\n"
      "tracefilename=pc2pc.log\n[MOX_PC2MPC_MODULE]\ntracemode=open\n"
      "tracefilename=pc2mpc.log\n");

  // No key: -1, and neither the root nor the file is created.
  EXPECT_EQ(OpenMoxLogFile(MOX_PC2PC_MODULE), -1);
  EXPECT_EQ(MoxTraceLastError(nullptr, 0), MOXTRACE_ERROR_NO_KEY);
  SetEnvironment(trace::kLogKeyVariable, "0123");
  EXPECT_EQ(OpenMoxLogFile(MOX_PC2PC_MODULE), -1);
  EXPECT_EQ(MoxTraceLastError(nullptr, 0), MOXTRACE_ERROR_NO_KEY);
  EXPECT_FALSE(fs::exists(Dir() / "root"));

  // The environment's key, read at the open and kept by the module.
  SetEnvironment(trace::kLogKeyVariable, kOtherKeyHex);
  ASSERT_EQ(OpenMoxLogFile(MOX_PC2PC_MODULE), 0);

  // With the key gone, the open module still answers 0 (it has its key);
  // a module that is not open still gets -1.
  SetEnvironment(trace::kLogKeyVariable, nullptr);
  EXPECT_EQ(OpenMoxLogFile(MOX_PC2PC_MODULE), 0);
  EXPECT_EQ(OpenMoxLogFile(MOX_PC2MPC_MODULE), -1);
  SetEnvironment(trace::kLogKeyVariable, kTestKeyHex);
  EXPECT_EQ(MoxLog(MOX_PC2PC_MODULE, TRACE_LEVEL_INFO, "under the environment's key"), 1);
  CloseMoxLogFile(MOX_PC2PC_MODULE);

  // A key set by call wins over the environment from the next open on.
  ASSERT_EQ(MoxSetLogKey(kTestKey.data()), 1);
  SetEnvironment(trace::kLogKeyVariable, kOtherKeyHex);
  ASSERT_EQ(OpenMoxLogFile(MOX_PC2PC_MODULE), 0);
  EXPECT_EQ(MoxLog(MOX_PC2PC_MODULE, TRACE_LEVEL_INFO, "under the set key"), 1);

  const std::string bytes = ReadFileBytes(Dir() / "root" / "pc2pc.log");
  std::string line;
  std::size_t next = 0;
  ASSERT_EQ(trace::ReadRecord(bytes, 0, kOtherKey, &line, &next),
            trace::RecordStatus::kOk);
  EXPECT_EQ(line, "[12:34:56:789]\tunder the environment's key\n");
  ASSERT_EQ(trace::ReadRecord(bytes, next, kTestKey, &line, &next),
            trace::RecordStatus::kOk);
  EXPECT_EQ(line, "[12:34:56:789]\tunder the set key\n");
  EXPECT_EQ(next, bytes.size());
}

TEST_F(LogKey, NullKeyChangesNothing) {
  ASSERT_EQ(MoxSetLogKey(kOtherKey.data()), 1);
  EXPECT_EQ(MoxSetLogKey(nullptr), 0);
  WriteModuleConfig(MOX_PC2PHONE_MODULE, "phone.log");
  ASSERT_EQ(OpenMoxLogFile(MOX_PC2PHONE_MODULE), 0);
  EXPECT_EQ(MoxLog(MOX_PC2PHONE_MODULE, TRACE_LEVEL_INFO, "kept"), 1);
  EXPECT_EQ(ReadTraceLines(Dir() / "phone.log", kOtherKey),
            std::vector<std::string>{"[12:34:56:789]\tkept\n"});
}

TEST_F(LogKey, ModuleKeepsTheKeyOfItsOpen) {
  ASSERT_EQ(MoxSetLogKey(kTestKey.data()), 1);
  WriteModuleConfig(MOX_BANDTEST_MODULE, "band.log");
  ASSERT_EQ(OpenMoxLogFile(MOX_BANDTEST_MODULE), 0);
  ASSERT_EQ(MoxSetLogKey(kOtherKey.data()), 1);
  EXPECT_EQ(MoxLog(MOX_BANDTEST_MODULE, TRACE_LEVEL_INFO, "old key"), 1);
  EXPECT_EQ(ReadTraceLines(Dir() / "band.log", kTestKey),
            std::vector<std::string>{"[12:34:56:789]\told key\n"});
}

}  // namespace
}  // namespace moxtrace::testing
