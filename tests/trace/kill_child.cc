// The process that the kill test kills: eight threads, each writing one
// module's log as fast as it can, until the process is killed. With
// "clean" it opens every module once more, writes a few records and exits.
// With "kill-in-mend" it opens module 4 and kills itself when the mend of
// that open has checked the file and appended nothing yet. With "log-pairs"
// it writes only modules 0 to 3, the two pairs that share a file, as a
// second process beside a "log" one. With "one-module" fourteen threads
// write module 4 and two more close and open it again and again; with
// "clean-one" it opens module 4, writes a few records and exits. With
// "queued" six threads write modules 0 to 3 (queued by the configuration),
// each counting the records MoxLog acknowledged in the file that
// MOXTRACE_TEST_ACKS names; with "clean-queued" it only opens and closes
// them; with "exit-queued" it writes 500 records to module 0 from two
// threads and returns from main with the module open. With "kill-in-batch"
// it queues 50 records on module 0 behind a first one and kills itself
// inside the write of their batch, once the bytes MOXTRACE_TEST_CUT names
// ("boundary", "length" or "cipher": up to, or into the length field or
// the ciphertext of, the batch's 21st record) are in the file; with
// "reopen-queued" it opens and closes module 0. With "share-queued" it
// writes 5,000 records "s<ROUND> <i>" to module 0 and closes it, and puts
// the size of every write of the log in the file MOXTRACE_TEST_WRITES names.
// The modules, their files and the key come from the test's configuration
// beside this program and from MOXTRACE_LOG_KEY.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MoxTrace.h"
#include "platform/Platform.h"
#include "trace/Cipher.h"
#include "trace/LogRecord.h"
#include "trace/TestEnvironment.h"
#include "trace/TraceLine.h"

namespace {

constexpr int kModules = 8;

void WriteForever(TRACE_MODULE module, const std::string& round) {
  for (int i = 0;; ++i) {
    const std::string padding(static_cast<std::size_t>(i * 53 % 1000), 'p');
    MoxLog(module, TRACE_LEVEL_INFO, "m%d %s %d %s", static_cast<int>(module),
           round.c_str(), i, padding.c_str());
  }
}

// Records "m4 <round> w<thread> <i>" of varied lengths, numbered by attempt,
// so that order and repeats can be checked without knowing which ones
// were acknowledged.
std::atomic<unsigned> g_acknowledged{0};

void WriteOneModuleForever(unsigned thread, const std::string& round) {
  for (unsigned i = 0;; ++i) {
    const std::string padding((i * 53 + thread) % 400, 'p');
    if (MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "m4 %s w%u %u %s", round.c_str(),
               thread, i, padding.c_str()) == 1) {
      ++g_acknowledged;
    }
  }
}

// A close and an open after every few dozen records, so that most records
// are written while the module is open.
void CloseAndOpenForever() {
  for (;;) {
    CloseMoxLogFile(VIDEO_CODER_MODULE);
    OpenMoxLogFile(VIDEO_CODER_MODULE);
    const unsigned from = g_acknowledged.load();
    while (g_acknowledged.load() - from < 40) {
      std::this_thread::yield();
    }
  }
}

int OneModuleOnSixteenThreads(const std::string& round) {
  if (OpenMoxLogFile(VIDEO_CODER_MODULE) != 0) {
    return 1;
  }
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 14; ++t) {
    threads.emplace_back(WriteOneModuleForever, t, round);
  }
  threads.emplace_back(CloseAndOpenForever);
  threads.emplace_back(CloseAndOpenForever);
  for (std::thread& thread : threads) {
    thread.join();
  }
  return 0;
}

int OneModuleClean(const std::string& round) {
  if (OpenMoxLogFile(VIDEO_CODER_MODULE) != 0) {
    return 1;
  }
  for (int i = 0; i < 5; ++i) {
    if (MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "m4 %s w0 %d clean", round.c_str(),
               i) != 1) {
      return 1;
    }
  }
  CloseMoxLogFile(VIDEO_CODER_MODULE);
  return 0;
}

constexpr unsigned kQueuedThreads = 6;

// Thread t writes "q<t> <round> <i>" to module t % 4, i counting only the
// records acknowledged, and stores each count where a kill leaves it.
int QueuedForever(const std::string& round) {
  for (int m = 0; m < 4; ++m) {
    if (OpenMoxLogFile(static_cast<TRACE_MODULE>(m)) != 0) {
      return 1;
    }
  }
  const char* path = std::getenv("MOXTRACE_TEST_ACKS");  // NOLINT(concurrency-mt-unsafe)
  const int fd = path != nullptr ? ::open(path, O_RDWR) : -1;
  void* mapped = fd >= 0 ? ::mmap(nullptr, kQueuedThreads * sizeof(unsigned),
                                  PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                         : MAP_FAILED;
  if (mapped == MAP_FAILED) {
    return 1;
  }
  auto* acks = static_cast<std::atomic<unsigned>*>(mapped);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kQueuedThreads; ++t) {
    threads.emplace_back([t, acks, &round] {
      const auto module = static_cast<TRACE_MODULE>(t % 4);
      for (unsigned i = 0;;) {
        const std::string padding((i * 37 + t) % 200, 'p');
        if (MoxLog(module, TRACE_LEVEL_INFO, "q%u %s %u %s", t, round.c_str(), i,
                   padding.c_str()) == 1) {
          acks[t].store(++i);
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  return 0;
}

int QueuedExit(const std::string& round) {
  if (OpenMoxLogFile(AUDIO_MAIN_MODULE) != 0) {
    return 1;
  }
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 2; ++t) {
    threads.emplace_back([t, &round] {
      for (unsigned i = 0; i < 250;) {
        i += static_cast<unsigned>(MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO,
                                          "q%u %s %u", t, round.c_str(), i));
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  return 0;
}

int QueuedClean() {
  for (int m = 0; m < 4; ++m) {
    if (OpenMoxLogFile(static_cast<TRACE_MODULE>(m)) != 0) {
      return 1;
    }
    CloseMoxLogFile(static_cast<TRACE_MODULE>(m));
  }
  return 0;
}

// "k NNN " and padding: every record of it has one size.
std::string BatchMessage(unsigned i) {
  return "k " + std::to_string(1000 + i).substr(1) + " " + std::string(100, 'p');
}

// Lets the writer's first write wait until the records behind it are
// queued, gives its second (the batch) only `cut` bytes, so that the write
// goes on, and kills the process at the write that would go on.
class KillInsideABatch final : public moxtrace::platform::WriteFaults {
 public:
  explicit KillInsideABatch(std::size_t cut) : cut_(cut) {}
  std::optional<moxtrace::platform::WriteResult> Next(std::size_t /*n*/) override {
    const unsigned call = ++calls_;
    if (call == 1) {
      entered_.store(true);
      while (!queued_.load()) {
        std::this_thread::yield();
      }
      return std::nullopt;
    }
    if (call == 2) {
      return moxtrace::platform::WriteResult{cut_, moxtrace::platform::WriteError::kNone};
    }
    (void)::raise(SIGKILL);
    return std::nullopt;
  }
  std::atomic<bool> entered_{false};
  std::atomic<bool> queued_{false};

 private:
  const std::size_t cut_;
  std::atomic<unsigned> calls_{0};
};

int KillInABatch() {
  const char* cutName =
      std::getenv("MOXTRACE_TEST_CUT");  // NOLINT(concurrency-mt-unsafe)
  const std::size_t size =
      moxtrace::trace::kLengthFieldSize +
      moxtrace::trace::CipherLength(moxtrace::trace::kTraceLinePrefixLength +
                                    BatchMessage(0).size());
  std::size_t cut = 20 * size;
  if (cutName != nullptr && std::strcmp(cutName, "length") == 0) {
    cut += 2;
  } else if (cutName != nullptr && std::strcmp(cutName, "cipher") == 0) {
    cut += 40;
  }
  static KillInsideABatch faults(cut);
  moxtrace::trace::TestEnvironment environment;
  if (OpenMoxLogFile(AUDIO_MAIN_MODULE) != 0) {
    return 1;
  }
  environment.SetWriteFaults(&faults);
  if (MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "%s", BatchMessage(0).c_str()) != 1) {
    return 1;
  }
  while (!faults.entered_.load()) {
    std::this_thread::yield();
  }
  for (unsigned i = 1; i <= 50; ++i) {
    if (MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "%s", BatchMessage(i).c_str()) != 1) {
      return 1;
    }
  }
  faults.queued_.store(true);
  for (;;) {
    ::pause();  // until the writer's kill
  }
}

int ReopenQueued() {
  if (OpenMoxLogFile(AUDIO_MAIN_MODULE) != 0) {
    return 1;
  }
  CloseMoxLogFile(AUDIO_MAIN_MODULE);
  return 0;
}

// Keeps the size of every write of the process's logs.
class WriteSizes final : public moxtrace::platform::WriteFaults {
 public:
  std::optional<moxtrace::platform::WriteResult> Next(std::size_t n) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    sizes_.push_back(static_cast<std::uint64_t>(n));
    return std::nullopt;
  }
  std::vector<std::uint64_t> Sizes() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return sizes_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::uint64_t> sizes_;
};

int ShareQueued(const std::string& tag) {
  const char* path =
      std::getenv("MOXTRACE_TEST_WRITES");  // NOLINT(concurrency-mt-unsafe)
  WriteSizes sizes;
  moxtrace::trace::TestEnvironment environment;
  if (path == nullptr || OpenMoxLogFile(AUDIO_MAIN_MODULE) != 0) {
    return 1;
  }
  environment.SetWriteFaults(&sizes);
  for (unsigned i = 0; i < 5000; ++i) {
    const std::string padding(i * 37 % 200, 'p');
    if (MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "s%s %u %s", tag.c_str(), i,
               padding.c_str()) != 1) {
      return 1;  // the ring holds them all: none may be refused
    }
  }
  CloseMoxLogFile(AUDIO_MAIN_MODULE);
  environment.SetWriteFaults(nullptr);
  const std::vector<std::uint64_t> written = sizes.Sizes();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(written.data()),
            static_cast<std::streamsize>(written.size() * sizeof written[0]));
  return out ? 0 : 1;
}

// Kills the process where the mend has checked the file.
class KillAtTheSeam final : public moxtrace::platform::MendSeam {
 public:
  void Checked() override { (void)::raise(SIGKILL); }
};

int KillInsideTheMend() {
  KillAtTheSeam seam;
  moxtrace::trace::TestEnvironment environment;
  environment.SetMendSeam(&seam);
  OpenMoxLogFile(VIDEO_CODER_MODULE);
  return 3;  // the mend did not reach the seam
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    (void)std::fputs(
        "usage: kill_child log|log-pairs|clean|kill-in-mend|one-module|clean-one|queued|"
        "clean-queued|exit-queued|kill-in-batch|reopen-queued|share-queued ROUND\n",
        stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "kill-in-mend") == 0) {
    return KillInsideTheMend();
  }
  if (std::strcmp(argv[1], "one-module") == 0) {
    return OneModuleOnSixteenThreads(argv[2]);
  }
  if (std::strcmp(argv[1], "queued") == 0) {
    return QueuedForever(argv[2]);
  }
  if (std::strcmp(argv[1], "kill-in-batch") == 0) {
    return KillInABatch();
  }
  if (std::strcmp(argv[1], "reopen-queued") == 0) {
    return ReopenQueued();
  }
  if (std::strcmp(argv[1], "share-queued") == 0) {
    return ShareQueued(argv[2]);
  }
  if (std::strcmp(argv[1], "exit-queued") == 0) {
    return QueuedExit(argv[2]);
  }
  if (std::strcmp(argv[1], "clean-queued") == 0) {
    return QueuedClean();
  }
  if (std::strcmp(argv[1], "clean-one") == 0) {
    return OneModuleClean(argv[2]);
  }
  const bool clean = std::strcmp(argv[1], "clean") == 0;
  const int modules = std::strcmp(argv[1], "log-pairs") == 0 ? 4 : kModules;
  const std::string round = argv[2];
  for (int m = 0; m < modules; ++m) {
    if (OpenMoxLogFile(static_cast<TRACE_MODULE>(m)) != 0) {
      (void)std::fprintf(stderr, "module %d did not open\n", m);
      return 1;
    }
  }
  if (clean) {
    for (int m = 0; m < kModules; ++m) {
      for (int i = 0; i < 5; ++i) {
        if (MoxLog(static_cast<TRACE_MODULE>(m), TRACE_LEVEL_INFO, "m%d %s %d clean", m,
                   round.c_str(), i) != 1) {
          return 1;
        }
      }
      CloseMoxLogFile(static_cast<TRACE_MODULE>(m));
    }
    return 0;
  }
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(modules));
  for (int m = 0; m < modules; ++m) {
    threads.emplace_back(WriteForever, static_cast<TRACE_MODULE>(m), round);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  return 0;
}
