// The key built into the library: this program is linked with a build-time
// key of its own (MOXTRACE_TEST_BUILT_IN_KEY, tests/trace/CMakeLists.txt), so
// that the last source of the key is tested whatever key the build was
// configured with. The others still come first.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MoxTrace.h"
#include "TraceTestSupport.h"
#include "trace/LogKey.h"

namespace moxtrace::testing {
namespace {

class BuiltInKey : public TraceLogTest {
 protected:
  BuiltInKey() : TraceLogTest(/*setKey=*/false) {}
  void SetUp() override {
    TraceLogTest::SetUp();
    SetEnvironment(trace::kLogKeyVariable, nullptr);
  }
  void TearDown() override {
    SetEnvironment(trace::kLogKeyVariable, nullptr);
    TraceLogTest::TearDown();
  }

  // The one line that `text` wrote to a newly opened module, read under `key`.
  std::vector<std::string> WriteOneLine(TRACE_MODULE module, const std::string& text,
                                        const trace::LogKey& key) {
    const std::string file = text + ".log";
    WriteModuleConfig(module, file);
    EXPECT_EQ(OpenMoxLogFile(module), 0) << text;
    EXPECT_EQ(MoxLog(module, TRACE_LEVEL_INFO, "%s", text.c_str()), 1) << text;
    CloseMoxLogFile(module);
    return ReadTraceLines(Dir() / file, key);
  }
};

const trace::LogKey kBuiltIn = *trace::ParseLogKeyHex(MOXTRACE_TEST_BUILT_IN_KEY);

TEST_F(BuiltInKey, WrittenUnderTheBuiltInKeyWhenNoOtherIsGiven) {
  ASSERT_STREQ(trace::BuiltInLogKeyText(), MOXTRACE_TEST_BUILT_IN_KEY);
  EXPECT_EQ(WriteOneLine(MOX_P2PCHANNEL_MODULE, "built-in", kBuiltIn),
            std::vector<std::string>{"[12:34:56:789]\tbuilt-in\n"});
  // A variable that is no key counts as absent.
  SetEnvironment(trace::kLogKeyVariable, "not a key");
  EXPECT_EQ(WriteOneLine(MOX_PC2PC_MODULE, "bad-variable", kBuiltIn),
            std::vector<std::string>{"[12:34:56:789]\tbad-variable\n"});
}

TEST_F(BuiltInKey, TheEnvironmentAndASetKeyComeFirst) {
  SetEnvironment(trace::kLogKeyVariable, kTestKeyHex);
  EXPECT_EQ(WriteOneLine(MOX_P2PCHANNEL_MODULE, "variable", kTestKey),
            std::vector<std::string>{"[12:34:56:789]\tvariable\n"});
  SetEnvironment(trace::kLogKeyVariable, nullptr);
  const trace::LogKey set = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  ASSERT_EQ(MoxSetLogKey(set.data()), 1);
  EXPECT_EQ(WriteOneLine(MOX_PC2PC_MODULE, "set", set),
            std::vector<std::string>{"[12:34:56:789]\tset\n"});
}

}  // namespace
}  // namespace moxtrace::testing
