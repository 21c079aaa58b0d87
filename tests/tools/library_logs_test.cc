// Logs written by the library itself, read back by moxlog as a user would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MoxTrace.h"
#include "tools/RunProgram.h"
#include "tools/TestLogs.h"
#include "trace/Rotation.h"
#include "trace/TraceTestSupport.h"

namespace moxtrace::testing {
namespace {

class LibraryLogs : public TraceLogTest {
 protected:
  ProgramResult Moxlog(const std::vector<std::string>& args) {
    ProgramSetup setup;
    setup.workDir = Dir();
    setup.logKey = kTestKeyHex;
    return RunProgram(MOXLOG_PATH, args, setup);
  }
};

TEST_F(LibraryLogs, PlainOutputIsEveryLineTheWriterEnciphered) {
  WriteModuleConfig(VIDEO_CODER_MODULE, "video_coder.log");
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "keyframe every %d frames", 30);
  MoxLogForFuncTrace(VIDEO_CODER_MODULE, TRACE_LEVEL_ERROR, "EncodeFrame");
  const std::string longMessage(1500, 'q');
  MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "%s", longMessage.c_str());
  CloseMoxLogFile(VIDEO_CODER_MODULE);

  const auto path = Dir() / "video_coder.log";
  std::string expected;
  for (const std::string& line : ReadTraceLines(path)) {
    expected += line;
  }
  const ProgramResult plain = Moxlog({"decode", path.string()});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.out, expected);
  EXPECT_THAT(plain.out, ::testing::HasSubstr("\tkeyframe every 30 frames\n"));
  EXPECT_THAT(plain.out, ::testing::HasSubstr("[EncodeFrame] ----------\n\n\n"));

  const ProgramResult json = Moxlog({"decode", "--json", path.string()});
  std::istringstream lines(json.out);
  std::string first;
  ASSERT_TRUE(std::getline(lines, first));
  const nlohmann::json record = nlohmann::json::parse(first);
  EXPECT_EQ(record["module"], "VIDEO_CODER_MODULE");
  EXPECT_EQ(record["time"], "12:34:56.789");  // the test clock
  EXPECT_EQ(record["text"], "keyframe every 30 frames");
}

// Two modules append to one file from two threads: moxlog reads it whole,
// each module's records in the order they were written.
TEST_F(LibraryLogs, OneFileWrittenByTwoStreamsReadsWhole) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n"
      "[AUDIO_ENGINE_MODULE]\ntracemode=open\ntracefilename=call.log\n"
      "[VIDEO_SENDER_MODULE]\ntracemode=open\ntracefilename=call.log\n");
  ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0);
  ASSERT_EQ(OpenMoxLogFile(VIDEO_SENDER_MODULE), 0);
  constexpr int kRecords = 2000;
  // The test clock is only read by the writers, never moved.
  std::thread audio(WriteTaggedRecords, AUDIO_ENGINE_MODULE, 'a', kRecords);
  std::thread video(WriteTaggedRecords, VIDEO_SENDER_MODULE, 'v', kRecords);
  audio.join();
  video.join();

  const ProgramResult result =
      Moxlog({"decode", "--json", (Dir() / "call.log").string()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  std::istringstream out(result.out);
  std::vector<std::string> messages;
  for (std::string line; std::getline(out, line);) {
    messages.push_back(nlohmann::json::parse(line)["text"]);
  }
  ExpectTaggedRecordsInOrder(messages, kRecords);
}

// A log that a kill left torn, mended by the next open: moxlog reports the
// completed record as one damaged record and shows every other record, the
// note among them.
TEST_F(LibraryLogs, AMendedLogReadsWithOneDamageLine) {
  WriteModuleConfig(VIDEO_CODER_MODULE, "video_coder.log");
  const auto path = Dir() / "video_coder.log";
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  for (int i = 0; i < 3; ++i) {
    MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "before %d", i);
  }
  CloseMoxLogFile(VIDEO_CODER_MODULE);
  const std::size_t tornAt = ReadFileBytes(path).size();
  const std::string line =
      "[01:02:03:004]\tcut by a kill " + std::string(500, 'k') + "\n";
  uint8_t record[trace::kMaxRecordSize];
  const std::size_t size =
      trace::EncodeRecord(line.data(), line.size(), kTestKey, record);
  std::ofstream(path, std::ios::binary | std::ios::app)
      .write(reinterpret_cast<const char*>(record), 64);
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "after");
  CloseMoxLogFile(VIDEO_CODER_MODULE);

  const ProgramResult result = Moxlog({"decode", path.string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_THAT(result.err, ::testing::HasSubstr("offset " + std::to_string(tornAt) +
                                               ": damaged record of "));
  EXPECT_EQ(
      result.out,
      "[12:34:56:789]\tbefore 0\n[12:34:56:789]\tbefore 1\n[12:34:56:789]\tbefore 2\n"
      "[12:34:56:789]\tMoxTrace: torn record at offset " +
          std::to_string(tornAt) + " completed (64 of " + std::to_string(size) +
          " bytes were written)\n[12:34:56:789]\tafter\n");
}

// The messages of numbered records "<tag> <i> ..." in `out`, each checked to
// come once and in order; returns how many there were. Lines of the
// library's own (rotation records) are skipped.
int ExpectNumberedOnceInOrder(const std::string& out) {
  std::istringstream lines(out);
  std::string line;
  int next = 0;
  while (std::getline(lines, line)) {
    const std::string message = line.substr(line.find('\t') + 1);
    if (message.rfind("MoxTrace: ", 0) == 0) {
      continue;
    }
    EXPECT_EQ(message.substr(0, message.find(' ', 2)), "n " + std::to_string(next))
        << "a record lost or shown twice";
    ++next;
  }
  return next;
}

void WriteNumbered(TRACE_MODULE module, int from, int count) {
  const std::string padding(180, 'n');
  for (int i = from; i < from + count; ++i) {
    MoxLog(module, TRACE_LEVEL_INFO, "n %d %s", i, padding.c_str());
  }
}

// --rotated reads NAME.<k> ... NAME.1 NAME as one log; a member missing in
// between is one note, and the rest is read as if it were not missing.
TEST_F(LibraryLogs, DecodeRotatedReadsTheFilesOfACappedLogAsOne) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[VIDEO_CODER_MODULE]\ntracemode=open\n"
      "tracefilename=capped.log\ntracemaxsize=64\ntracekeep=3\n");
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  constexpr int kCount = 1000;  // about 215 KiB: three rotations
  WriteNumbered(VIDEO_CODER_MODULE, 0, kCount);
  CloseMoxLogFile(VIDEO_CODER_MODULE);
  const std::string path = (Dir() / "capped.log").string();
  ASSERT_TRUE(std::filesystem::exists(trace::RotatedPath(path, 3)));

  const ProgramResult whole = Moxlog({"decode", "--rotated", path});
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.err, "");
  EXPECT_EQ(ExpectNumberedOnceInOrder(whole.out), kCount);
  EXPECT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), kCount + 3);

  std::filesystem::remove(trace::RotatedPath(path, 2));
  const ProgramResult gap = Moxlog({"decode", "--rotated", path});
  EXPECT_EQ(gap.status, 0);
  EXPECT_EQ(gap.err, "moxlog: " + trace::RotatedPath(path, 2) +
                         ": missing from the rotated log (a rotation stopped part-way, "
                         "or a file was removed); reading goes on\n");
  EXPECT_THAT(gap.out, ::testing::HasSubstr(std::string("\tn ") +
                                            std::to_string(kCount - 1) + " "));
}

// --follow across rotations made under it: every record is shown once, in
// order, with the old file read to its end before the new one.
TEST_F(LibraryLogs, FollowShowsEveryRecordOnceAcrossRotations) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[VIDEO_CODER_MODULE]\ntracemode=open\n"
      "tracefilename=followed.log\ntracemaxsize=64\ntracekeep=9\n");
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  const std::string path = (Dir() / "followed.log").string();
  WriteNumbered(VIDEO_CODER_MODULE, 0, 1);
  ProgramSetup setup;
  setup.workDir = Dir();
  setup.logKey = kTestKeyHex;
  const ProgramRun run = StartProgram(MOXLOG_PATH, {"decode", "--follow", path}, setup);
  // As fast as the writer goes: eight rotations within a few milliseconds,
  // far more than ten a second, each moved file read to its end (after it
  // has been still for a while) before the next.
  constexpr int kCount = 2400;
  const auto waitFor = [&run](const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadFile(run.outPath).find(text) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  waitFor("\tn 0 ");  // moxlog follows the file now
  WriteNumbered(VIDEO_CODER_MODULE, 1, kCount - 1);
  ASSERT_TRUE(std::filesystem::exists(trace::RotatedPath(path, 7)));
  waitFor("\tn " + std::to_string(kCount - 1) + " ");
  ::kill(run.pid, SIGINT);
  const ProgramResult result = FinishProgram(run);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ExpectNumberedOnceInOrder(result.out), kCount);
}

}  // namespace
}  // namespace moxtrace::testing
