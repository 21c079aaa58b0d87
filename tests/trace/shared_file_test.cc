// Two modules that name the same file, written from two threads at once:
// each record reaches the file whole, so every one of them deciphers.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "MoxTrace.h"
#include "TraceTestSupport.h"

namespace moxtrace::testing {
namespace {

class SharedFile : public TraceLogTest {};

TEST_F(SharedFile, TwoThreadsTwoModulesOneFile) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n"
      "[AUDIO_ENGINE_MODULE]\ntracemode=open\ntracefilename=shared.log\n"
      "[VIDEO_CHANNEL_MODULE]\ntracemode=open\ntracefilename=shared.log\n");
  ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0);
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CHANNEL_MODULE), 0);
  // The fake clock is only read here, never moved, so both threads may use it.
  constexpr int kRecords = 3000;
  auto writer = [](TRACE_MODULE module, char tag) {
    for (int i = 0; i < kRecords; ++i) {
      // Lengths vary so that a split record would throw every later one off.
      const std::string padding(static_cast<std::size_t>(i % 300), tag);
      MoxLog(module, TRACE_LEVEL_INFO, "%c %d %s", tag, i, padding.c_str());
    }
  };
  std::thread audio(writer, AUDIO_ENGINE_MODULE, 'a');
  std::thread video(writer, VIDEO_CHANNEL_MODULE, 'v');
  audio.join();
  video.join();

  const std::vector<std::string> lines = ReadTraceLines(Dir() / "shared.log");
  ASSERT_EQ(lines.size(), 2u * kRecords);
  int next[2] = {0, 0};
  for (const std::string& line : lines) {
    const std::string text = line.substr(15);
    const int who = text[0] == 'a' ? 0 : 1;
    // Each thread's records keep their order.
    EXPECT_EQ(text.substr(0, text.find(' ', 2)),
              std::string(1, text[0]) + " " + std::to_string(next[who]));
    ++next[who];
  }
  EXPECT_EQ(next[0], kRecords);
  EXPECT_EQ(next[1], kRecords);
}

}  // namespace
}  // namespace moxtrace::testing
