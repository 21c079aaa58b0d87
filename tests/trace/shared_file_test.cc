// Two modules that name the same file, written from two threads at once:
// each record reaches the file whole, so every one of them deciphers.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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
  std::thread audio(WriteTaggedRecords, AUDIO_ENGINE_MODULE, 'a', kRecords);
  std::thread video(WriteTaggedRecords, VIDEO_CHANNEL_MODULE, 'v', kRecords);
  audio.join();
  video.join();

  const std::vector<std::string> lines = ReadTraceLines(Dir() / "shared.log");
  ASSERT_EQ(lines.size(), 2u * kRecords);
  std::vector<std::string> messages;
  for (const std::string& line : lines) {
    messages.push_back(line.substr(15));  // after the time prefix
  }
  ExpectTaggedRecordsInOrder(messages, kRecords);
}

}  // namespace
}  // namespace moxtrace::testing
