// The example host end to end: it runs a call with a fresh key, and moxlog
// reads every log it leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/RunProgram.h"
#include "tools/TestLogs.h"

namespace moxtrace::testing {
namespace {

using ::testing::HasSubstr;

TEST(ExampleCall, LeavesLogsThatMoxlogReadsWhole) {
  const TempDir dir;
  ProgramSetup setup;
  setup.workDir = dir.path();
  const ProgramResult key = RunProgram(MOXLOG_PATH, {"keygen"}, setup);
  ASSERT_EQ(key.status, 0);
  setup.logKey = key.out.substr(0, 32);

  // The host writes its configuration and logs beside itself: a copy of it
  // in the test's folder leaves the logs of the build's own copy (the
  // quick start's call, readable with the key it kept) as they were.
  const std::filesystem::path built(SIMULATED_CALL_PATH);
  const std::filesystem::path host = dir.path() / built.filename();
  std::filesystem::copy_file(built, host);
  const std::filesystem::path logs = dir.path() / "logs";
  const std::filesystem::path beside = built.parent_path() / "logs" / "audio_engine.log";
  std::error_code none;
  const auto besideTime = std::filesystem::last_write_time(beside, none);

  const ProgramResult call = RunProgram(host.string(), {}, setup);
  ASSERT_EQ(call.status, 0) << call.err;
  if (besideTime != std::filesystem::file_time_type::min()) {
    EXPECT_EQ(std::filesystem::last_write_time(beside), besideTime);
  }
  EXPECT_THAT(call.out, HasSubstr("Call quality summary"));
  EXPECT_THAT(call.out, HasSubstr("Ready after: audio 850 ms"));
  // A tenth of its loss samples above 10 %: poor, and said why.
  EXPECT_THAT(call.out, HasSubstr("verdict: poor (Audio send loss,"));

  const struct {
    const char* file;
    const char* line;  // one line the log must hold
  } cases[] = {
      {"audio_engine.log", "[14:30:00:850]\taudio channel connected, opus 48000 Hz\n"},
      {"video_coder.log", "\t---------- Exiting  [OpenEncoder] ----------\n\n\n"},
      {"video_capture.log", "[14:30:00:000]\tcamera opened: 640x480, 30 fps\n"},
      {"mox_qos.log", "\tcongestion over; raising the send rate\n"},
      {"mox_report.log", "Class Data Member Below"},
  };
  for (const auto& c : cases) {
    const ProgramResult log =
        RunProgram(MOXLOG_PATH, {"decode", (logs / c.file).string()}, setup);
    EXPECT_EQ(log.status, 0) << c.file << ": " << log.err;
    EXPECT_THAT(log.out, HasSubstr(c.line)) << c.file;
  }
  // The report dump is 204 messages at level 1; the report module is set to
  // level 1, so all of them are there.
  const ProgramResult dump = RunProgram(
      MOXLOG_PATH, {"decode", "--json", (logs / "mox_report.log").string()}, setup);
  EXPECT_EQ(std::count(dump.out.begin(), dump.out.end(), '\n'), 204);
}

}  // namespace
}  // namespace moxtrace::testing
