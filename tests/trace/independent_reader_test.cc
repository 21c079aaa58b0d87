// A log written by the library, read back by a reader that shares no code
// with it (independent_reader.py, written from the file format alone).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "MoxTrace.h"
#include "TraceTestSupport.h"

#ifndef MOXTRACE_PYTHON
#error \
    "MOXTRACE_PYTHON and MOXTRACE_INDEPENDENT_READER name the interpreter and the script"
#endif

namespace moxtrace::testing {
namespace {

// Each test logs through the library, runs the script over the file in a child process, and
// compares what it prints and how it ends with what was logged.
class IndependentReader : public TraceLogTest {
 protected:
  // The reader's standard output, and its exit status in `status`.
  static std::string RunReader(const fs::path& log, int* status) {
    const std::string command = std::string("'") + MOXTRACE_PYTHON + "' '" +
                                MOXTRACE_INDEPENDENT_READER + "' " + kTestKeyHex + " '" +
                                log.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
      // The status stays as the caller set it, which is why both tests start it at -1.
      return {};
    }
    std::string output;
    char buffer[4096];
    // Reading to the end before pclose lets the script finish writing. The status pclose gives is
    // a raw wait status, so the tests only compare it with zero.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      output.append(buffer, n);
    }
    *status = ::pclose(pipe);
    return output;
  }
};

TEST_F(IndependentReader, ReadsWhatTheLibraryWrote) {
  WriteModuleConfig(MOX_MSGCHANNEL_MODULE, "channel.log", 2);
  ASSERT_EQ(OpenMoxLogFile(MOX_MSGCHANNEL_MODULE), 0);
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    clock_.now = {i % 24, i % 60, (i * 7) % 60, (i * 37) % 1000};
    // Lengths run from 0 to 1097 and wrap: i = 84 gives 1092, i = 85 gives 5.
    const std::string text = "message " + std::to_string(i) + " " +
                             std::string(static_cast<std::size_t>(i * 13 % 1100), 'x');
    ASSERT_EQ(MoxLog(MOX_MSGCHANNEL_MODULE, TRACE_LEVEL_DEBUG, "%s", text.c_str()), 1);
    char line[trace::kMaxTraceLine + 1];
    // The expected line comes from the library's own formatter, so this loop checks how records
    // are stored, not how lines are laid out; the literals below pin the layout.
    expected.append(line, trace::FormatTraceLine(clock_.now, text.c_str(), line));
  }
  clock_.now = {23, 59, 42, 63};
  MoxLogForFuncTrace(MOX_MSGCHANNEL_MODULE, TRACE_LEVEL_DEBUG, "Send");
  expected += "[23:59:42:063]\t++++++++++ Entering [Send] ++++++++++\n";
  expected += "[23:59:42:063]\t---------- Exiting  [Send] ----------\n\n\n";

  int status = -1;
  // The module is still open here, so each record must have reached the file when its call
  // returned.
  const std::string output = RunReader(Dir() / "channel.log", &status);
  EXPECT_EQ(output.size(), expected.size());
  EXPECT_TRUE(output == expected) << "the reader's lines differ from those logged";
  EXPECT_EQ(status, 0);
}

TEST_F(IndependentReader, StopsAtADamagedRecord) {
  WriteModuleConfig(MOX_MSGCHANNEL_MODULE, "channel.log");
  ASSERT_EQ(OpenMoxLogFile(MOX_MSGCHANNEL_MODULE), 0);
  MoxLog(MOX_MSGCHANNEL_MODULE, TRACE_LEVEL_INFO, "whole");
  MoxLog(MOX_MSGCHANNEL_MODULE, TRACE_LEVEL_INFO, "damaged");
  CloseMoxLogFile(MOX_MSGCHANNEL_MODULE);
  const fs::path log = Dir() / "channel.log";
  // The missing byte belongs to the last record, so the first must still be printed.
  fs::resize_file(log, fs::file_size(log) - 1);
  int status = -1;
  EXPECT_EQ(RunReader(log, &status), "[12:34:56:789]\twhole\n");
  EXPECT_NE(status, 0);
}

}  // namespace
}  // namespace moxtrace::testing
