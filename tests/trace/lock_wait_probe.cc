// Measures how long the log's calls wait while another process holds the
// log's locks, for doc/reliability.md: the open, and every one of a run of
// MoxLog calls, each timed on its own; then the holder lets go and a few
// more records are written. The cases: every lock held before the module
// opens (on Linux a write lock over the whole file, on Windows the open and
// record bytes); on Windows the record byte taken after the open; and a
// reader's read lock on the rotation byte, and over the whole file, taken
// when a capped log is just below its cap. Exits 1 when a record that
// MoxLog acknowledged is missing, or one it refused is not counted in a
// lost-records note; the times are printed, never judged.
//
//   lock_wait_probe [RECORDS]          (default 500)
//
// The holder is this program again, started as "lock_wait_probe hold WHAT
// PATH READY RELEASE" (WHAT: all, record, rotation or whole): it takes the
// locks, creates READY and keeps them until RELEASE exists.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "MoxTrace.h"
#include "TraceTestSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void WaitForFile(const fs::path& path) {
  while (!fs::exists(path)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The holder's side: the locks that every stream of the log must meet.
int Hold(const std::string& what, const std::string& path, const fs::path& ready,
         const fs::path& release) {
#if defined(_WIN32)
  // Shared with deletion, as a reader that lets a log rotate opens it.
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool reader = what == "rotation" || what == "whole";
  const std::vector<DWORD> bytes = what == "all"
                                       ? std::vector<DWORD>{0xFFFFFFFEu, 0xFFFFFFFFu}
                                   : what == "rotation" ? std::vector<DWORD>{0xFFFFFFFDu}
                                   : what == "whole"    ? std::vector<DWORD>{0}
                                                        : std::vector<DWORD>{0xFFFFFFFFu};
  for (DWORD offset : bytes) {
    OVERLAPPED at{};
    at.Offset = offset;
    at.OffsetHigh = what == "whole" ? 0 : 0x7FFFFFFFu;
    const DWORD high = what == "whole" ? MAXDWORD : 0;
    if (file == INVALID_HANDLE_VALUE ||
        !::LockFileEx(file,
                      (reader ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | LOCKFILE_FAIL_IMMEDIATELY,
                      0, high == 0 ? 1 : MAXDWORD, high, &at)) {
      return 3;
    }
  }
#else
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  struct flock lock {};
  lock.l_type = what == "all" || what == "record" ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (what == "rotation") {
    lock.l_start = std::numeric_limits<off_t>::max() - 1;
    lock.l_len = 1;
  }
  if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0) {
    return 3;
  }
#endif
  std::ofstream(ready).put('1');
  WaitForFile(release);
  return 0;  // the system lets go of the locks with the process
}

// Starts the holder and returns once it holds the locks.
struct Holder {
#if defined(_WIN32)
  PROCESS_INFORMATION process{};
#else
  pid_t pid = -1;
#endif
};

bool StartHolder(const std::string& self, const std::string& what,
                 const std::string& path, const fs::path& ready, const fs::path& release,
                 Holder* holder) {
#if defined(_WIN32)
  std::string command = "\"" + self + "\" hold " + what + " \"" + path + "\" \"" +
                        ready.string() + "\" \"" + release.string() + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &holder->process)) {
    return false;
  }
#else
  holder->pid = ::fork();
  if (holder->pid == 0) {
    ::execl(self.c_str(), self.c_str(), "hold", what.c_str(), path.c_str(), ready.c_str(),
            release.c_str(), nullptr);
    ::_exit(127);
  }
  if (holder->pid < 0) {
    return false;
  }
#endif
  WaitForFile(ready);
  return true;
}

void StopHolder(const fs::path& release, Holder* holder) {
  std::ofstream(release).put('1');
#if defined(_WIN32)
  ::WaitForSingleObject(holder->process.hProcess, INFINITE);
  ::CloseHandle(holder->process.hProcess);
  ::CloseHandle(holder->process.hThread);
#else
  int status = 0;
  ::waitpid(holder->pid, &status, 0);
#endif
}

// The messages of a log, oldest file first (NAME.1, then NAME).
std::vector<std::string> Messages(const fs::path& dir, const std::string& name) {
  std::vector<std::string> messages;
  for (const char* suffix : {".1", ""}) {
    const fs::path file = dir / (name + suffix);
    if (!fs::exists(file)) {
      continue;
    }
    for (const std::string& line : moxtrace::testing::ReadTraceLines(file)) {
      messages.push_back(line.substr(15));
    }
  }
  return messages;
}

// One case: true when every record acknowledged is in the log, in order,
// and every one refused is counted in a lost-records note. With `capped`
// the log's cap is 64 KiB, and the holder takes its lock when the log is
// just below it.
bool Measure(const char* label, const std::string& what, bool holdBeforeOpen, int records,
             bool capped = false) {
  const std::string self = moxtrace::platform::ExecutablePath();
  const fs::path dir = moxtrace::testing::ExecutableDir() / "probe-logs";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string root = dir.string() + moxtrace::platform::PathSeparator();
  std::ofstream(moxtrace::testing::ExecutableDir() / "MoxTraceCfg.ini", std::ios::binary)
      << "[GLOBALINFO]\nTraceFileRoot=" << root
      << "\n[MOX_QOS_MODULE]\ntracemode=open\ntracefilename=held.log\n"
      << (capped ? "tracemaxsize=64\n" : "");
  const std::string path = (dir / "held.log").string();

  bool ok = true;
  Holder holder;
  double openMs = 0;
  const auto open = [&] {
    const Clock::time_point start = Clock::now();
    ok = OpenMoxLogFile(MOX_QOS_MODULE) == 0 && ok;
    openMs = MsSince(start);
  };
  // Each record is numbered as acknowledged.
  int acknowledged = 0;
  int refused = 0;
  const std::string padding(capped ? 180 : 0, 'r');
  const auto write = [&](const char* when) {
    const int result = MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "record %d %s%s",
                              acknowledged, when, padding.c_str());
    acknowledged += result;
    refused += 1 - result;
  };
  if (!holdBeforeOpen) {
    open();
  }
  while (capped && fs::file_size(path) + 2048 < std::uintmax_t{64} * 1024) {
    write("before");
  }
  if (!StartHolder(self, what, path, dir / "ready", dir / "release", &holder)) {
    (void)std::fprintf(stderr, "lock_wait_probe: the holder did not start\n");
    return false;
  }
  if (holdBeforeOpen) {
    open();
  }
  std::vector<double> callMs;
  const Clock::time_point runStart = Clock::now();
  for (int i = 0; i < records; ++i) {
    const Clock::time_point start = Clock::now();
    write("while held");
    callMs.push_back(MsSince(start));
  }
  const double runMs = MsSince(runStart);
  const int refusedWhileHeld = refused;
  const bool rotatedWhileHeld = fs::exists(path + ".1");
  StopHolder(dir / "release", &holder);
  // Capped, the records go on until the put-off rotation is made: at the
  // next check (every 64 KiB or 100 ms).
  const Clock::time_point released = Clock::now();
  int after = 0;
  while (after < 5 || (capped && !fs::exists(path + ".1") && after < 2000)) {
    write("after");
    ++after;
  }
  const double untilRotatedMs = MsSince(released);
  ok = refused == refusedWhileHeld && ok;  // none refused once the lock is gone
  CloseMoxLogFile(MOX_QOS_MODULE);

  int next = 0;
  long lostSaid = 0;
  for (const std::string& message : Messages(dir, "held.log")) {
    long lost = 0;
    int i = -1;
    if (std::sscanf(message.c_str(), "MoxTrace: %ld records lost", &lost) == 1) {
      lostSaid += lost;
    } else if (std::sscanf(message.c_str(), "record %d", &i) == 1) {
      ok = i == next && ok;
      ++next;
    }
  }
  ok = next == acknowledged && lostSaid == refused && ok;

  std::vector<double> sorted = callMs;
  std::sort(sorted.begin(), sorted.end());
  const auto over = [&callMs](double ms) {
    return std::count_if(callMs.begin(), callMs.end(), [ms](double t) { return t > ms; });
  };
  std::printf("%s:\n", label);
  std::printf("  OpenMoxLogFile        %8.2f ms%s\n", openMs,
              holdBeforeOpen ? "" : " (before the locks were taken)");
  std::printf("  MoxLog, %d calls     %8.2f ms in all\n", records, runMs);
  std::printf("    first call          %8.2f ms\n", callMs.empty() ? 0.0 : callMs[0]);
  std::printf("    worst call          %8.2f ms\n", sorted.empty() ? 0.0 : sorted.back());
  std::printf("    median call         %8.3f ms\n",
              sorted.empty() ? 0.0 : sorted[sorted.size() / 2]);
  std::printf("    calls over 1 ms     %8ld\n", static_cast<long>(over(1.0)));
  std::printf("    refused (MoxLog 0)  %8d\n", refusedWhileHeld);
  if (capped) {
    std::printf("  rotated while held    %8s\n", rotatedWhileHeld ? "yes" : "no");
    std::printf("  rotated after         %8d records, %.2f ms after the release\n", after,
                untilRotatedMs);
    ok = !rotatedWhileHeld && fs::exists(path + ".1") && ok;
  }
  std::printf("  records in the log    %8d of %d acknowledged\n", next, acknowledged);
  fs::remove_all(dir);
  fs::remove(moxtrace::testing::ExecutableDir() / "MoxTraceCfg.ini");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "hold") {
    return Hold(argv[2], argv[3], argv[4], argv[5]);
  }
  const int records = argc > 1 ? std::atoi(argv[1]) : 500;
  MoxSetLogKey(moxtrace::testing::kTestKey.data());
  bool ok = Measure("every lock held by another process before the open", "all",
                    /*holdBeforeOpen=*/true, records);
#if defined(_WIN32)
  ok = Measure("the record byte taken by another process after the open", "record",
               /*holdBeforeOpen=*/false, records) &&
       ok;
#endif
  ok = Measure("a reader's read lock on the rotation byte, at the cap", "rotation",
               /*holdBeforeOpen=*/false, records, /*capped=*/true) &&
       ok;
  ok = Measure("a reader's read lock over the whole file, at the cap", "whole",
               /*holdBeforeOpen=*/false, records, /*capped=*/true) &&
       ok;
  return ok ? 0 : 1;
}
