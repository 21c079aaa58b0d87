// Modules that share one file, written from threads at once: each record
// reaches the file whole, so every one of them deciphers, and the streams
// of the process take turns to append, whatever names they reach the file
// by. One module written from many threads at once while others open and
// close it: no crash, every acknowledged record once, whole and in its
// thread's order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MoxTrace.h"
#include "TraceTestSupport.h"
#include "platform/FileShare.h"
#include "platform/Platform.h"
#include "trace/ModuleTable.h"
#include "trace/Rotation.h"
#include "trace/RotationPolicy.h"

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

// Holds the first write of one thread inside its append, until another
// thread has written or has had ample time to (a grace period, not a
// measurement: the other write must never come while this one is held).
class HeldWrite final : public platform::WriteFaults {
 public:
  explicit HeldWrite(std::thread::id holder) : holder_(holder) {}

  std::optional<platform::WriteResult> Next(std::size_t /*n*/) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (std::this_thread::get_id() != holder_) {
      otherWroteWhileHeld_ = otherWroteWhileHeld_ || holding_;
      otherWrote_ = true;
      changed_.notify_all();
      return std::nullopt;
    }
    if (!held_) {
      held_ = holding_ = true;
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::milliseconds(300),
                        [this] { return otherWrote_; });
      holding_ = false;
    }
    return std::nullopt;
  }

  void WaitUntilHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }

  bool OtherWroteWhileHeld() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return otherWroteWhileHeld_;
  }

 private:
  std::thread::id holder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool holding_ = false;
  bool otherWrote_ = false;
  bool otherWroteWhileHeld_ = false;
};

class SharedFileTurns : public SharedFile {
 protected:
  void TearDown() override {
    environment_.SetWriteFaults(nullptr);
    SharedFile::TearDown();
  }
};

TEST_F(SharedFileTurns, AStreamAppendsOnlyWhenNoOtherOfTheFileIsAppending) {
  const struct {
    const char* what;
    const char* secondName;  // the name the second module gives the file
    bool hardLink;
  } cases[] = {
      {"the same name", "shared.log", false},
      {"another name of the same file", "link.log", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Dir() / "shared.log");
    fs::remove(Dir() / "link.log");
    WriteConfig(
        std::string("[GLOBALINFO]\nTraceFileRoot=$ROOT\n"
                    "[AUDIO_ENGINE_MODULE]\ntracemode=open\ntracefilename=shared.log\n"
                    "[VIDEO_CHANNEL_MODULE]\ntracemode=open\ntracefilename=") +
        c.secondName + "\n");
    ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0);
    if (c.hardLink) {
      fs::create_hard_link(Dir() / "shared.log", Dir() / c.secondName);
    }
    ASSERT_EQ(OpenMoxLogFile(VIDEO_CHANNEL_MODULE), 0);

    std::atomic<bool> start{false};
    std::thread first([&start] {
      while (!start.load()) {
        std::this_thread::yield();
      }
      EXPECT_EQ(MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_INFO, "first"), 1);
    });
    HeldWrite held(first.get_id());
    environment_.SetWriteFaults(&held);
    start.store(true);
    held.WaitUntilHeld();
    std::thread second(
        [] { EXPECT_EQ(MoxLog(VIDEO_CHANNEL_MODULE, TRACE_LEVEL_INFO, "second"), 1); });
    first.join();
    second.join();
    environment_.SetWriteFaults(nullptr);

    EXPECT_FALSE(held.OtherWroteWhileHeld());
    EXPECT_EQ(ReadTraceLines(Dir() / "shared.log"),
              (std::vector<std::string>{"[12:34:56:789]\tfirst\n",
                                        "[12:34:56:789]\tsecond\n"}));
    CloseMoxLogFile(AUDIO_ENGINE_MODULE);
    CloseMoxLogFile(VIDEO_CHANNEL_MODULE);
  }
}

// Threads that open, write and close modules of one file at once, over and
// over: the file's share is found, made and dropped beside the appends of
// the others, and every record that was acknowledged is in the file whole.
TEST_F(SharedFile, ModulesOpenWriteAndCloseOneFileFromManyThreadsAtOnce) {
  constexpr int kModules = 6;
  std::string config = "[GLOBALINFO]\nTraceFileRoot=$ROOT\n";
  for (int m = 0; m < kModules; ++m) {
    config += std::string("[") + trace::ModuleName(m) +
              "]\ntracemode=open\ntracefilename=shared.log\n";
  }
  WriteConfig(config);
  constexpr int kRounds = 40;
  std::atomic<int> acknowledged{0};
  std::vector<std::thread> threads;
  threads.reserve(kModules);
  for (int m = 0; m < kModules; ++m) {
    threads.emplace_back([m, &acknowledged] {
      const auto module = static_cast<TRACE_MODULE>(m);
      for (int round = 0; round < kRounds; ++round) {
        if (OpenMoxLogFile(module) != 0) {
          continue;
        }
        for (int i = 0; i < 5; ++i) {
          acknowledged += MoxLog(module, TRACE_LEVEL_INFO, "m%d %d %d", m, round, i);
        }
        CloseMoxLogFile(module);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(acknowledged.load(), kModules * kRounds * 5);
  EXPECT_EQ(ReadTraceLines(Dir() / "shared.log").size(),
            static_cast<std::size_t>(acknowledged.load()));
  EXPECT_EQ(environment_.FileShareCount(), 0);
}

// A use of a module's log that never ends, as a thread ended inside MoxLog
// leaves one: a close does not wait for it past its bound, the log it uses
// stays whole until the use ends, and the last use frees it.
TEST_F(SharedFile, ACloseDoesNotWaitForAUseThatNeverEnds) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n"
      "[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=held.log\n");
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  ASSERT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "before"), 1);
  alignas(trace::ModuleUse) static unsigned char room[sizeof(trace::ModuleUse)];
  std::thread([] { new (room) trace::ModuleUse(VIDEO_CODER_MODULE); }).join();
  trace::ModuleUse* use = std::launder(reinterpret_cast<trace::ModuleUse*>(room));
  ASSERT_NE(use->log(), nullptr);

  CloseMoxLogFile(VIDEO_CODER_MODULE);
  EXPECT_EQ(trace::RetiredLogsForTesting(VIDEO_CODER_MODULE), 1);
  EXPECT_EQ(environment_.FileShareCount(), 1);  // its stream is still open
  EXPECT_EQ(use->log()->path, Root() + "held.log");
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "after"), 1);

  use->~ModuleUse();
  EXPECT_EQ(trace::RetiredLogsForTesting(VIDEO_CODER_MODULE), 0);
  CloseMoxLogFile(VIDEO_CODER_MODULE);
  EXPECT_EQ(environment_.FileShareCount(), 0);
  const std::vector<std::string> lines = ReadTraceLines(Dir() / "held.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(15), "after\n");
}

// Sixteen threads on one capped module: fourteen write numbered records of
// varied lengths as fast as they can, two close and open the module again
// and again. Rotation, the writers' turns and the closes meet at every
// step; every file of the set must frame whole, and every record that
// MoxLog acknowledged must be there once, in its thread's order, and no
// other. (The kill test does the same under random kills.) The sizes fit
// the cap and kept count, so no file is removed.
TEST_F(SharedFile, SixteenThreadsWriteOneCappedModuleWhileItClosesAndOpens) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n"
      "[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=busy.log\n"
      "tracemaxsize=64\ntracekeep=9\n");
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  constexpr int kWriters = 14;
  constexpr int kOpeners = 2;
  // Fewer under Wine, where each record costs a hundred times more.
#if defined(_WIN32)
  constexpr int kRecords = 100;
#else
  constexpr int kRecords = 300;
#endif
  std::vector<std::vector<int>> acknowledged(kWriters);
  std::atomic<int> writing{kWriters};
  std::atomic<int> progress{0};  // records acknowledged so far
  std::vector<std::thread> threads;
  threads.reserve(kWriters + kOpeners);
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([t, &acknowledged, &writing, &progress] {
      // Numbered by attempt, until kRecords are acknowledged.
      auto& mine = acknowledged[static_cast<std::size_t>(t)];
      for (int i = 0; mine.size() < static_cast<std::size_t>(kRecords) && i < 10000000;
           ++i) {
        const std::string padding(static_cast<std::size_t>((i * 37 + t) % 120), 'p');
        if (MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "w%d %d %s", t, i,
                   padding.c_str()) == 1) {
          mine.push_back(i);
          ++progress;
        } else {
          std::this_thread::yield();  // closed: let the opener go on
        }
      }
      --writing;
    });
  }
  for (int t = 0; t < kOpeners; ++t) {
    // A close and an open after every few dozen records, so that most
    // records are written while the module is open.
    threads.emplace_back([&writing, &progress] {
      while (writing.load() > 0) {
        CloseMoxLogFile(VIDEO_CODER_MODULE);
        OpenMoxLogFile(VIDEO_CODER_MODULE);
        const int from = progress.load();
        while (writing.load() > 0 && progress.load() < from + 40) {
          std::this_thread::yield();
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  CloseMoxLogFile(VIDEO_CODER_MODULE);

  std::vector<std::vector<int>> found(kWriters);
  const std::string path = (Dir() / "busy.log").string();
  ASSERT_FALSE(fs::exists(trace::RotatedPath(path, trace::kMaxKeep)));
  for (int n = trace::kMaxKeep; n >= 0; --n) {
    const std::string file = n == 0 ? path : trace::RotatedPath(path, n);
    if (!fs::exists(file)) {
      continue;
    }
    for (const std::string& line : ReadTraceLines(file)) {
      std::istringstream words(line.substr(15));  // after the time prefix
      char w = 0;
      int t = -1;
      int i = -1;
      if (words >> w >> t >> i && w == 'w' && t >= 0 && t < kWriters) {
        found[static_cast<std::size_t>(t)].push_back(i);
      } else {
        EXPECT_EQ(line.substr(15, 10), "MoxTrace: ") << line;  // the library's own
      }
    }
  }
  for (int t = 0; t < kWriters; ++t) {
    EXPECT_EQ(found[static_cast<std::size_t>(t)],
              acknowledged[static_cast<std::size_t>(t)])
        << "writer " << t;
    EXPECT_EQ(acknowledged[static_cast<std::size_t>(t)].size(),
              static_cast<std::size_t>(kRecords))
        << "writer " << t << " found the module closed too often";
  }
  EXPECT_EQ(environment_.FileShareCount(), 0);
}

}  // namespace
}  // namespace moxtrace::testing
