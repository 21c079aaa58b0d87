// No copy of a key outlives its use: after CloseMoxLogFile, neither the
// stack of the thread that opened, wrote and closed the module (a thread of
// the host's, or its main thread) nor the heap (nor any other anonymous
// memory) holds a word of its key, in either byte order. What may stay: the key of the
// last MoxSetLogKey, which is in force by design, and the keys of modules still open. The
// environment's text of a key is not searched for: it is the host's, not a copy the
// library made.
//
// A program of its own, so that no MoxSetLogKey has run before it and the
// key comes from MOXTRACE_LOG_KEY first.
//
// Registers are not the library's to wipe: the words the cipher worked on
// may stay in them for a while after it returns. The dynamic loader's
// lazy-binding stub saves registers on the stack at the first call of an
// imported function, so the search runs with every import bound at load
// (LD_BIND_NOW, as the library itself is linked with -z now); the C++
// runtime, which this program shares with the host, binds its own.
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TraceTestSupport.h"

namespace moxtrace::testing {
namespace {

// ThreadSanitizer's runtime runs deep below the library's frames on the same
// stack and copies registers there; those copies are its own, not the
// library's, and the search through its vast memory takes minutes.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// Keys that no other bytes of the process are likely to hold: no zero
// bytes, none of the ASCII of hex digits, no pointer-like words.
constexpr trace::LogKey kEnvironmentKey = {0xC3, 0x9A, 0xE7, 0x15, 0xB2, 0x8F,
                                           0xD4, 0x29, 0x9B, 0xE1, 0x27, 0xAC,
                                           0x8D, 0xF2, 0x13, 0xB6};
constexpr const char* kEnvironmentKeyHex = "c39ae715b28fd4299be127ac8df213b6";
constexpr trace::LogKey kSetKey = {0xA7, 0x1C, 0xE9, 0x93, 0xD5, 0x2B, 0xF8, 0x8E,
                                   0x17, 0xC4, 0x9D, 0xB3, 0xEA, 0x25, 0x9F, 0xC1};
constexpr trace::LogKey kMainThreadKey = {0xB9, 0x3E, 0xD1, 0x8A, 0xF6, 0x2C, 0x97, 0xE3,
                                          0x1B, 0xC8, 0x5D, 0xA2, 0xEF, 0x19, 0x8B, 0xD7};
constexpr trace::LogKey kLastKey = {0xE5, 0x91, 0x2D, 0xB7, 0x8C, 0xF3, 0x1A, 0xD6,
                                    0x95, 0x2E, 0xBB, 0x17, 0xC9, 0x83, 0xF4, 0x1D};

// The key's four words as they lie in the key and byte-swapped, kept
// inverted, so that the search itself holds no copy of them.
class WordSearch {
 public:
  explicit WordSearch(const trace::LogKey& key) {
    for (std::size_t w = 0; w < 4; ++w) {
      uint32_t word = 0;
      std::memcpy(&word, key.data() + 4 * w, sizeof word);
      inverted_[2 * w] = ~word;
      inverted_[2 * w + 1] = ~__builtin_bswap32(word);
    }
  }

  // Whether the 4 bytes at `p` are one of the words.
  bool Matches(const unsigned char* p) const {
    uint32_t word = 0;
    std::memcpy(&word, p, sizeof word);
    for (const uint32_t inverted : inverted_) {
      if (~word == inverted) {
        return true;
      }
    }
    return false;
  }

 private:
  std::array<uint32_t, 8> inverted_{};
};

struct Range {
  uintptr_t begin;
  uintptr_t end;
};

// The memory searched: the heap and every anonymous mapping that can be
// read and written (thread stacks, malloc's arenas, large blocks). The
// main thread's stack, where the search runs, is not among them; the giant
// shadow mappings of sanitizers are left out.
std::vector<Range> SearchedMemory() {
  constexpr uintptr_t kLargest = uintptr_t{1} << 28;
  std::vector<Range> ranges;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string span;
    std::string perms;
    std::string offset;
    std::string device;
    std::string inode;
    std::string path;
    fields >> span >> perms >> offset >> device >> inode;
    std::getline(fields >> std::ws, path);
    if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w' ||
        !(path.empty() || path == "[heap]")) {
      continue;
    }
    const std::size_t dash = span.find('-');
    const Range range{std::stoull(span.substr(0, dash), nullptr, 16),
                      std::stoull(span.substr(dash + 1), nullptr, 16)};
    if (range.end - range.begin <= kLargest) {
      ranges.push_back(range);
    }
  }
  return ranges;
}

// The addresses in `ranges` where a word of `search` lies, read through
// /proc/self/mem so that a page that cannot be read is skipped, not a
// crash. The buffer is on this thread's stack, which is not searched.
std::vector<uintptr_t> FindWords(const std::vector<Range>& ranges,
                                 const WordSearch& search) {
  std::vector<uintptr_t> hits;
  const int mem = ::open("/proc/self/mem", O_RDONLY);
  EXPECT_GE(mem, 0);
  if (mem < 0) {
    return hits;
  }
  constexpr std::size_t kChunk = 1 << 16;
  std::array<unsigned char, kChunk + 3> buffer;
  for (const Range& range : ranges) {
    for (uintptr_t at = range.begin; at < range.end; at += kChunk) {
      // Three bytes more, so that a word across two chunks is seen.
      const std::size_t want =
          static_cast<std::size_t>(std::min<uintptr_t>(kChunk + 3, range.end - at));
      const ssize_t got = ::pread(mem, buffer.data(), want, static_cast<off_t>(at));
      if (got < 4) {
        continue;
      }
      for (std::size_t i = 0; i + 4 <= static_cast<std::size_t>(got); ++i) {
        if (search.Matches(buffer.data() + i)) {
          hits.push_back(at + i);
        }
      }
    }
  }
  ::close(mem);
  return hits;
}

// The main thread's stack mapping.
Range MainThreadStack() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() > 7 && line.compare(line.size() - 7, 7, "[stack]") == 0) {
      const std::size_t dash = line.find('-');
      return {std::stoull(line.substr(0, dash), nullptr, 16),
              std::stoull(line.substr(dash + 1, line.find(' ') - dash - 1), nullptr, 16)};
    }
  }
  return {};
}

// A thread that runs steps at a depth of its stack well below where it
// waits between them, so that waiting does not overwrite what the steps
// left there; the test searches memory while the thread waits.
class Worker {
 public:
  Worker() : thread_([this] { Loop(); }) {}
  ~Worker() {
    Run(nullptr);
    thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Runs `step` on the thread and waits for it; nullptr ends the thread.
  void Run(std::function<void()> step) {
    std::unique_lock<std::mutex> lock(mutex_);
    step_ = std::move(step);
    pending_ = true;
    done_.notify_all();
    done_.wait(lock, [this] { return !pending_; });
  }

  // The thread's stack, as the thread library reports it.
  Range stack() const { return stack_; }

 private:
  void Loop() {
    pthread_attr_t attributes;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      (void)pthread_attr_getstack(&attributes, &low, &size);
      (void)pthread_attr_destroy(&attributes);
    }
    stack_ = {reinterpret_cast<uintptr_t>(low), reinterpret_cast<uintptr_t>(low) + size};
    for (;;) {
      std::function<void()> step;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_; });
        step = std::move(step_);
      }
      if (!step) {
        Finish();
        return;
      }
      Deep(step);
      Finish();
    }
  }

  void Finish() {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_ = false;
    done_.notify_all();
  }

  // 64 KiB below the loop's frame.
  static void Deep(const std::function<void()>& step) {
    volatile unsigned char room[1 << 16];
    room[0] = 0;
    step();
    room[sizeof room - 1] = 0;
  }

  std::mutex mutex_;
  std::condition_variable done_;
  std::function<void()> step_;
  bool pending_ = false;
  Range stack_{};
  std::thread thread_;
};

class KeyResidue : public TraceLogTest {
 protected:
  KeyResidue() : TraceLogTest(/*setKey=*/false) {}
};

// Runs this case again in a child process with every import bound at load;
// true when this process is that child.
bool BoundAtLoad() {
  static constexpr const char* kBindNow = "LD_BIND_NOW";
  if (std::getenv(kBindNow) != nullptr) {
    return true;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv(kBindNow, "1", 1);
    const char* filter = "--gtest_filter=KeyResidue.*";
    ::execl("/proc/self/exe", "key_residue_test", filter, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the case failed in the child process; its output is above";
  return false;
}

TEST_F(KeyResidue, NoKeyCopyOutlivesTheModulesThatUsedIt) {
  if (kThreadSanitizer) {
    GTEST_SKIP() << "ThreadSanitizer's runtime keeps copies of its own";
  }
  if (!BoundAtLoad()) {
    return;
  }
  trace::LogKey current{};
  if (trace::CurrentLogKey(current)) {
    GTEST_SKIP() << "a key is in force already (built in)";
  }
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[MOX_PC2PC_MODULE]\ntracemode=open\n"
      "tracefilename=env.log\n[MOX_PC2MPC_MODULE]\ntracemode=open\n"
      "tracefilename=set.log\n");
  SetEnvironment(trace::kLogKeyVariable, kEnvironmentKeyHex);
  const WordSearch environmentKey(kEnvironmentKey);
  const WordSearch setKey(kSetKey);
  Worker worker;

  // The environment's key: parsed, chosen, used to write, to check and mend
  // a torn tail at the next open, and to write again.
  worker.Run([this] {
    ASSERT_EQ(OpenMoxLogFile(MOX_PC2PC_MODULE), 0);
    MoxLog(MOX_PC2PC_MODULE, TRACE_LEVEL_INFO, "first %d", 1);
    MoxLog(MOX_PC2PC_MODULE, TRACE_LEVEL_INFO, "second %s", "record");
    CloseMoxLogFile(MOX_PC2PC_MODULE);
    const std::string bytes = ReadFileBytes(Dir() / "env.log");
    std::ofstream(Dir() / "env.log", std::ios::binary | std::ios::app)
        << bytes.substr(0, 20);
    ASSERT_EQ(OpenMoxLogFile(MOX_PC2PC_MODULE), 0);
    MoxLog(MOX_PC2PC_MODULE, TRACE_LEVEL_INFO, "after the torn tail");
    CloseMoxLogFile(MOX_PC2PC_MODULE);
  });
  const std::vector<Range> memory = SearchedMemory();
  const Range stack = worker.stack();
  ASSERT_TRUE(std::any_of(memory.begin(), memory.end(), [&](const Range& r) {
    return r.begin <= stack.begin && stack.end <= r.end;
  })) << "the worker's stack is not among the memory searched";
  EXPECT_EQ(FindWords(SearchedMemory(), environmentKey), std::vector<uintptr_t>{});

  // A key set by call, in force and held by an open module: the search
  // finds it, which shows that it would find a copy left behind.
  worker.Run([] {
    ASSERT_EQ(MoxSetLogKey(kSetKey.data()), 1);
    ASSERT_EQ(OpenMoxLogFile(MOX_PC2MPC_MODULE), 0);
    MoxLog(MOX_PC2MPC_MODULE, TRACE_LEVEL_INFO, "under the set key");
  });
  EXPECT_NE(FindWords(SearchedMemory(), setKey), std::vector<uintptr_t>{});

  // Another key in force, and the module closed: the set key is gone.
  worker.Run([] {
    ASSERT_EQ(MoxSetLogKey(kLastKey.data()), 1);
    MoxLog(MOX_PC2MPC_MODULE, TRACE_LEVEL_INFO, "still the module's key");
    CloseMoxLogFile(MOX_PC2MPC_MODULE);
  });
  EXPECT_EQ(FindWords(SearchedMemory(), setKey), std::vector<uintptr_t>{});
  EXPECT_EQ(FindWords(SearchedMemory(), environmentKey), std::vector<uintptr_t>{});

  EXPECT_EQ(ReadTraceLines(Dir() / "set.log", kSetKey).size(), 2u);
  // The torn tail was completed by the open (one damaged record), and the
  // record written after it follows the note.
  const SearchedLog env =
      ReadSearching(ReadFileBytes(Dir() / "env.log"), kEnvironmentKey);
  EXPECT_EQ(env.damaged, 1);
  ASSERT_FALSE(env.lines.empty());
  EXPECT_EQ(env.lines.back(), "[12:34:56:789]\tafter the torn tail\n");
}

// The same on the main thread, whose stack is searched from another thread
// while the main thread waits in a shallow frame: the library's frames
// (the rotation of a capped log, the lost-records note and the mend among
// them) ran 64 KiB deeper.
TEST_F(KeyResidue, NoKeyCopyOnTheStackOfTheMainThreadThatLogged) {
  if (kThreadSanitizer) {
    GTEST_SKIP() << "ThreadSanitizer's runtime keeps copies of its own";
  }
  if (!BoundAtLoad()) {
    return;
  }
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[MOX_PC2PC_MODULE]\ntracemode=open\n"
      "tracefilename=main.log\ntracemaxsize=1\ntracekeep=1\n");
  const WordSearch mainKey(kMainThreadKey);
  [this]() {
    volatile unsigned char room[1 << 16];
    room[0] = 0;
    ASSERT_EQ(MoxSetLogKey(kMainThreadKey.data()), 1);
    ASSERT_EQ(OpenMoxLogFile(MOX_PC2PC_MODULE), 0);
    const std::string padding(200, 'p');
    for (int i = 0; i < 12; ++i) {  // past the 1 KiB cap: a rotation
      MoxLog(MOX_PC2PC_MODULE, TRACE_LEVEL_INFO, "main %d %s", i, padding.c_str());
    }
    CloseMoxLogFile(MOX_PC2PC_MODULE);
    const std::string bytes = ReadFileBytes(Dir() / "main.log");
    std::ofstream(Dir() / "main.log", std::ios::binary | std::ios::app)
        << bytes.substr(0, 20);
    ASSERT_EQ(OpenMoxLogFile(MOX_PC2PC_MODULE), 0);  // mends the torn tail
    MoxLog(MOX_PC2PC_MODULE, TRACE_LEVEL_INFO, "after the torn tail");
    CloseMoxLogFile(MOX_PC2PC_MODULE);
    ASSERT_EQ(MoxSetLogKey(kLastKey.data()), 1);
    room[sizeof room - 1] = 0;
  }();
  const Range stack = MainThreadStack();
  ASSERT_LT(stack.begin, stack.end);
  std::vector<uintptr_t> hits;
  std::thread search([&] { hits = FindWords({stack}, mainKey); });
  search.join();
  EXPECT_EQ(hits, std::vector<uintptr_t>{});
  EXPECT_EQ(FindWords(SearchedMemory(), mainKey), std::vector<uintptr_t>{});
  EXPECT_FALSE(
      ReadSearching(ReadFileBytes(Dir() / "main.log"), kMainThreadKey).lines.empty());
}

}  // namespace
}  // namespace moxtrace::testing
