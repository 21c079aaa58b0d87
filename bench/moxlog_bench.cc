// moxlog decode, plain, --json and --grep, against cat over the same files
// from the page cache, each writing to /dev/null: the ratios that say how
// close the reader comes to reading the files at all, on 1 thread and on
// more. Two shapes of log: uniform lines of about 60 characters, and a
// realistic mix (20 to 160 characters, one line in a hundred of 900); and
// the mixed records cut into file-size mixes (1,000 files of 100 KiB, 100 of
// 1 MiB, 10 of 100 MiB). Besides: the uniform log under a wrong key against
// the right one, and --merge of two logs whose records alternate in time
// (with and without an open note at their start) against a plain decode of
// the same two. MOXLOG_BENCH_MIB sets the size of each log and mix (1024
// by default, the mixes scaled alike, the pair a quarter each);
// MOXTRACE_BENCH_QUICK=1, the CI's check that the program works, makes it
// 4. MOXLOG_BENCH_BEFORE=PATH adds the plain and --merge decodes of another
// moxlog (an earlier build) on all threads, run in turns with this one's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Comparison.h"
#include "trace/LogKey.h"
#include "trace/LogRecord.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using moxtrace::bench::Comparison;

constexpr char kKeyHex[] = "00112233445566778899aabbccddeeff";
constexpr char kWrongKeyHex[] = "ffeeddccbbaa99887766554433221100";

unsigned long long LogBytes() {
  const char* text = std::getenv("MOXLOG_BENCH_MIB");
  const long mib = text != nullptr ? std::atol(text) : 0;
  const long fallback = moxtrace::bench::QuickRun() ? 4 : 1024;
  return static_cast<unsigned long long>(mib > 0 ? mib : fallback) << 20;
}

// The processors this run may use: the thread counts go up to them.
int UsableCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    return 1;
  }
  return std::max(1, CPU_COUNT(&allowed));
}

// Writes trace lines into enciphered records.
class RecordWriter {
 public:
  RecordWriter() : key_(*moxtrace::trace::ParseLogKeyHex(kKeyHex)) {}
  // The record of `line` appended to `out`.
  void Append(const std::string& line, std::string* out) {
    const std::size_t n =
        moxtrace::trace::EncodeRecord(line.data(), line.size(), key_, record_);
    out->append(reinterpret_cast<const char*>(record_), n);
  }

 private:
  moxtrace::trace::LogKey key_;
  uint8_t record_[moxtrace::trace::kMaxRecordSize];
};

std::string Prefix(unsigned long long i) {
  const unsigned ms = static_cast<unsigned>(i * 7 % 86'400'000);
  char text[32];
  (void)std::snprintf(text, sizeof text, "[%02u:%02u:%02u:%03u]\t", ms / 3'600'000,
                      ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
  return text;
}

// Typical trace lines of a call, about 60 characters each.
std::string UniformLine(unsigned long long i) {
  char text[128];
  (void)std::snprintf(text, sizeof text,
                      "sent %llu packets, received %llu; loss %llu%%, jitter %llu ms\n",
                      50 + i % 7, 48 + i % 5, i % 4, 8 + i % 40);
  return Prefix(i) + text;
}

// A realistic mix: messages of 20 to 160 characters, one in a hundred of 900.
std::string MixedLine(unsigned long long i, std::mt19937& random) {
  static const char kWords[] =
      "frame sent received loss jitter bitrate keyframe decoder ";
  const std::size_t length = random() % 100 == 0 ? 900 : 20 + random() % 141;
  std::string message;
  message.reserve(length + 1);
  while (message.size() < length) {
    message += kWords[random() % (sizeof kWords - 1)];
  }
  message += '\n';
  return Prefix(i) + message;
}

// The bench's files, made once and removed at exit.
class BenchFiles {
 public:
  BenchFiles() {
    std::string pattern = (fs::temp_directory_path() / "moxlog-bench-XXXXXX").string();
    directory_ = ::mkdtemp(pattern.data());
    RecordWriter writer;
    std::string bytes;
    for (unsigned long long i = 0; bytes.size() < LogBytes(); ++i) {
      writer.Append(UniformLine(i), &bytes);
    }
    Write("uniform", {Write1("uniform.log", bytes)});
    bytes.clear();
    std::mt19937 random(7);
    std::vector<std::size_t> starts;
    for (unsigned long long i = 0; bytes.size() < LogBytes(); ++i) {
      starts.push_back(bytes.size());
      writer.Append(MixedLine(i, random), &bytes);
    }
    Write("mixed", {Write1("mixed.log", bytes)});
    // Two logs of one stretch of time, their records alternating, as two
    // modules of one process write them; then the same with an open note
    // at the start of each, which dates them without a first pass.
    for (const bool noted : {false, true}) {
      std::string pair[2];
      std::mt19937 draws(11);
      for (unsigned long long i = 0; pair[0].size() + pair[1].size() < LogBytes() / 2;
           ++i) {
        if (noted && i < 2) {
          writer.Append(
              Prefix(0) + "MoxTrace: opened 2027-01-04 +0000 pid 7 MoxTrace 1.0.0\n",
              &pair[i]);
        }
        writer.Append(MixedLine(i, draws), &pair[i % 2]);
      }
      const std::string name = noted ? "noted-pair" : "pair";
      Write(name,
            {Write1(name + "-audio.log", pair[0]), Write1(name + "-video.log", pair[1])});
    }
    // The mixed records cut at record boundaries into files of about one size.
    const struct {
      const char* name;
      std::size_t files;
    } mixes[] = {{"1000x100KiB", 1000}, {"100x1MiB", 100}, {"10x100MiB", 10}};
    for (const auto& mix : mixes) {
      const std::size_t fileBytes = std::max<std::size_t>(
          static_cast<std::size_t>(LogBytes() / 10 * (mix.files == 10 ? 10 : 1) /
                                   mix.files),
          1);
      std::vector<std::string> paths;
      std::size_t at = 0;
      auto start = starts.begin();
      for (std::size_t f = 0; f < mix.files && at < bytes.size(); ++f) {
        start = std::lower_bound(start, starts.end(), at + fileBytes);
        const std::size_t end = start == starts.end() ? bytes.size() : *start;
        paths.push_back(Write1(std::string(mix.name) + "-" + std::to_string(f) + ".log",
                               bytes.substr(at, end - at)));
        at = end;
      }
      Write(mix.name, paths);
    }
  }
  ~BenchFiles() {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
  BenchFiles(const BenchFiles&) = delete;
  BenchFiles& operator=(const BenchFiles&) = delete;

  struct Set {
    std::string name;
    std::vector<std::string> paths;
    int64_t bytes = 0;
  };
  const std::vector<Set>& sets() const { return sets_; }

 private:
  std::string Write1(const std::string& name, const std::string& bytes) {
    const fs::path path = directory_ / name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    (void)std::fwrite(bytes.data(), 1, bytes.size(), out);
    (void)std::fclose(out);
    return path.string();
  }
  void Write(const std::string& name, const std::vector<std::string>& paths) {
    Set set{name, paths, 0};
    for (const std::string& p : paths) {
      set.bytes += static_cast<int64_t>(fs::file_size(p));
    }
    sets_.push_back(set);
  }

  fs::path directory_;
  std::vector<Set> sets_;
};

// Runs the program with its output to /dev/null (and its messages, when
// `quiet`); its exit status.
int Run(std::vector<std::string> args, bool quiet = false) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    return -1;
  }
  int status = 0;
  (void)waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Times `args` run over the set's files.
// `status` is the exit status that it must end with.
void Time(benchmark::State& state, std::vector<std::string> args,
          const BenchFiles::Set& set, int status) {
  args.insert(args.end(), set.paths.begin(), set.paths.end());
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const auto start = std::chrono::steady_clock::now();
    // A run that must fail says why each time: its messages are not shown.
    const int ended = Run(args, status != 0);
    const auto end = std::chrono::steady_clock::now();
    if (ended != status) {
      state.SkipWithError("the program failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetBytesProcessed(state.iterations() * set.bytes);
}

std::vector<int> ThreadCounts(bool many) {
  const int all = UsableCpus();
  std::vector<int> counts = many ? std::vector<int>{1, 2, 4, 8} : std::vector<int>{1, 8};
  counts.erase(
      std::remove_if(counts.begin(), counts.end(), [all](int n) { return n >= all; }),
      counts.end());
  counts.push_back(all);
  return counts;
}

// What the table calls a benchmark that times itself.
constexpr char kTimed[] = "/manual_time";

// Registers a benchmark that times itself. The library owns what it
// registers to the end of the program, out of the static analyser's sight,
// which would take each registration for a leak.
void Add(const std::string& name, const std::vector<std::string>& args,
         const BenchFiles::Set& set, int status = 0) {
#ifndef __clang_analyzer__
  benchmark::RegisterBenchmark(
      name.c_str(),
      [&set, args, status](benchmark::State& state) { Time(state, args, set, status); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
#else
  (void)name, (void)args, (void)set, (void)status;
#endif
}

// The decodes on all threads that set a case against another on the same
// bytes: a wrong key against the right one, --merge against a plain decode,
// and, with MOXLOG_BENCH_BEFORE, an earlier build against this one.
void RegisterAgainst(const BenchFiles::Set& set, std::vector<Comparison>* comparisons) {
  const std::string all = std::to_string(UsableCpus());
  const std::vector<std::string> decode = {MOXLOG_PATH, "decode", "--threads", all};
  const char* before = std::getenv("MOXLOG_BENCH_BEFORE");
  const std::string plain = "plain/" + set.name + "/" + all;
  auto add = [&](const std::string& name, const std::vector<std::string>& args,
                 int status, double goal) {
    Add(name, args, set, status);
    comparisons->push_back({name + " / " + plain,
                            name + kTimed,
                            {plain + kTimed},
                            Comparison::Kind::kRatio,
                            goal});
  };
  if (set.name == "uniform") {
    // Exit status 1: every record is another key's, which is damage.
    std::vector<std::string> args = decode;
    args.insert(args.end(), {"--key", kWrongKeyHex});
    add("wrong-key/" + set.name + "/" + all, args, 1, 1.3);
  }
  if (set.name == "pair" || set.name == "noted-pair") {
    std::vector<std::string> args = decode;
    args.emplace_back("--merge");
    add("merge/" + set.name + "/" + all, args, 0, 1.3);
    if (before != nullptr) {
      args[0] = before;
      add("before-merge/" + set.name + "/" + all, args, 0, 0);
    }
  }
  if (before != nullptr) {
    std::vector<std::string> args = decode;
    args[0] = before;
    add("before-plain/" + set.name + "/" + all, args, 0, 0);
  }
}

std::vector<Comparison> Register(const BenchFiles& files) {
  std::vector<Comparison> comparisons;
  for (const BenchFiles::Set& set : files.sets()) {
    const std::string cat = "cat/" + set.name;
    Add(cat, {"/bin/cat"}, set);
    const bool log = set.name == "uniform" || set.name == "mixed";
    struct Mode {
      const char* name;
      std::vector<std::string> flags;
      double goal;  // on all the threads, as a ratio to cat
    };
    std::vector<Mode> modes = {{"plain", {}, log ? 1.3 : 1.5}};
    if (log) {
      modes.push_back({"json", {"--json"}, 1.8});
      modes.push_back({"grep", {"--grep", "loss [0-3]%|keyframe decoder"}, 2.0});
    }
    // The pairs are only set against their merge, on all the threads.
    const bool pair = set.name.find("pair") != std::string::npos;
    for (const Mode& mode : modes) {
      const std::vector<int> counts =
          pair ? std::vector<int>{UsableCpus()} : ThreadCounts(log && mode.flags.empty());
      std::string previous;
      for (int n : counts) {
        const std::string name =
            mode.name + std::string("/") + set.name + "/" + std::to_string(n);
        std::vector<std::string> args = {MOXLOG_PATH, "decode", "--threads",
                                         std::to_string(n)};
        args.insert(args.end(), mode.flags.begin(), mode.flags.end());
        Add(name, args, set);
        const bool all = n == counts.back();
        // The goals hold on 8 or more cores.
        comparisons.push_back({name + " / cat",
                               name + kTimed,
                               {cat + kTimed},
                               Comparison::Kind::kRatio,
                               all && n >= 8 && !pair ? mode.goal : 0});
        // More threads never slower than fewer.
        if (!previous.empty()) {
          std::string label = name;
          label += " / ";
          label += previous;
          comparisons.push_back(
              {label, name + kTimed, {previous + kTimed}, Comparison::Kind::kRatio, 1.0});
        }
        previous = name;
      }
    }
    RegisterAgainst(set, &comparisons);
  }
  return comparisons;
}

}  // namespace

int main(int argc, char** argv) {
  (void)::setenv("MOXTRACE_LOG_KEY", kKeyHex, 1);
  // The files are made before any timing, and read once into the page cache.
  static const BenchFiles files;
  for (const BenchFiles::Set& set : files.sets()) {
    std::vector<std::string> args = {"/bin/cat"};
    args.insert(args.end(), set.paths.begin(), set.paths.end());
    (void)Run(args);
  }
  return moxtrace::bench::RunComparisons(argc, argv, Register(files));
}
