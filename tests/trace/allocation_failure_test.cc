// Every call of the library returns one of its results when its N-th
// allocation fails, for each N in turn, alone and with every later one
// failing too (the heap exhausted): nothing aborts. This program replaces
// the global operator new, through which the library and its C++ runtime
// allocate; the Windows DLL has its own and is failed from a host under Wine
// (tests/windows/alloc_failure_host.cc).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "MoxTrace.h"
#include "TraceTestSupport.h"
#include "trace/RecordQueue.h"

namespace {

// The failure plan, armed only around the library's calls.
struct Plan {
  bool armed = false;
  long failAt = 0;  // 0: none fails, only count
  bool exhausted = false;
  long calls = 0;
};
Plan g_plan;

void* Allocate(std::size_t size) noexcept {
  if (g_plan.armed) {
    ++g_plan.calls;
    if (g_plan.failAt > 0 && (g_plan.calls == g_plan.failAt ||
                              (g_plan.exhausted && g_plan.calls > g_plan.failAt))) {
      return nullptr;
    }
  }
  return std::malloc(size != 0 ? size : 1);
}

void* AllocateOrThrow(std::size_t size) {
  if (void* block = Allocate(size)) {
    return block;
  }
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace moxtrace::testing {
namespace {

class AllocationFailure : public TraceLogTest {};

// The results of one run of the calls, checked after the plan is disarmed.
struct Results {
  std::vector<std::string> unexpected;
  void Expect(const char* call, int result, int allowed1, int allowed2) {
    if (result != allowed1 && result != allowed2) {
      unexpected.push_back(std::string(call) + " gave " + std::to_string(result));
    }
  }
};

// Opens, writes and closes a module twice, and finishes and dumps a report.
void RunCalls(Results& results) {
  for (int round = 0; round < 2; ++round) {
    const int opened = OpenMoxLogFile(VIDEO_CODER_MODULE);
    results.Expect("OpenMoxLogFile", opened, 0, -1);
    // A failed open says why: out of memory, or (an allocation inside the
    // platform's open of the file) that the log could not be opened.
    if (opened == -1) {
      const int code = MoxTraceLastError(nullptr, 0);
      results.Expect(
          "MoxTraceLastError after a failed open",
          code == MOXTRACE_ERROR_OPEN_FAILED ? MOXTRACE_ERROR_OUT_OF_MEMORY : code,
          MOXTRACE_ERROR_OUT_OF_MEMORY, MOXTRACE_ERROR_OUT_OF_MEMORY);
    }
    results.Expect("OpenMoxLogFile again", OpenMoxLogFile(VIDEO_CODER_MODULE), 0, -1);
    for (int i = 0; i < 3; ++i) {
      results.Expect("MoxLog",
                     MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "message %d", i), 0, 1);
    }
    MoxLogForFuncTrace(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "Function");
    results.Expect("CloseMoxLogFile", CloseMoxLogFile(VIDEO_CODER_MODULE), 1, 1);
  }
  CMoxReport report;
  report.WriteGrossReport(REPORT_SOLO_CPU_USAGE, 15);
  _NewGrossReportStruct gross;
  results.Expect("GetGrossReport", report.GetGrossReport(&gross), 1, 1);
  results.Expect("OutputMember", report.OutputMember(), 2, 2);
  CMoxReport* made = new CMoxReport;  // the class's heap: nullptr, never a throw
  if (made != nullptr) {
    delete made;
  }
}

long RunWith(long failAt, bool exhausted, Results& results) {
  g_plan = Plan{true, failAt, exhausted, 0};
  RunCalls(results);
  const long calls = g_plan.calls;
  g_plan.armed = false;
  return calls;
}

#if !defined(_WIN32)
// A ring folder of the test's own, so that every run sees the same rings
// whatever other processes of the user do meanwhile: one of another log,
// and one named as this log's that holds no ring of it (left alone, so it
// is there for every open). An open looks through them, opening each one
// named as its log's, and any of those steps may fail.
void MakeRingFolder(const fs::path& run, const std::string& logPath) {
  fs::create_directories(run / "moxtrace");
  for (const fs::path& folder : {run, run / "moxtrace"}) {
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  }
  std::ofstream(run / "moxtrace" / "q-0123456789abcdef-4242-4", std::ios::binary)
      << "another log's ring";
  std::ofstream(run / "moxtrace" / (trace::RingNamePrefix(logPath) + "4242-4"),
                std::ios::binary)
      << std::string(256, 'x');
}

// The descriptors open in this process. (On Windows a handle left open
// shows when the test's directory cannot be removed.)
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}
#endif

TEST_F(AllocationFailure, EveryCallReturnsWhenAnyAllocationFails) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[VIDEO_CODER_MODULE]\ntracemode=open\n"
      "tracefilename=coder.log\n[MOX_REPORT_MODULE]\ntracemode=open\n"
      "tracefilename=report.log\ntracelevel=1\n");
#if !defined(_WIN32)
  MakeRingFolder(Dir() / "run", Root() + "coder.log");
  SetEnvironment("XDG_RUNTIME_DIR", (Dir() / "run").c_str());
#endif
  Results counting;
  const long count = RunWith(0, false, counting);
  ASSERT_TRUE(counting.unexpected.empty()) << counting.unexpected.front();
  ASSERT_GT(count, 0);
#if !defined(_WIN32)
  const std::size_t descriptors = OpenDescriptors();
#endif
  for (const bool exhausted : {false, true}) {
    for (long n = 1; n <= count; ++n) {
      const std::string run =
          "allocation " + std::to_string(n) + (exhausted ? " and on" : "") + " failing";
      Results results;
      RunWith(n, exhausted, results);
      EXPECT_TRUE(results.unexpected.empty())
          << run << ": " << results.unexpected.front();
#if !defined(_WIN32)
      EXPECT_EQ(OpenDescriptors(), descriptors) << run << " left a file open";
#endif
    }
  }
#if !defined(_WIN32)
  SetEnvironment("XDG_RUNTIME_DIR", nullptr);
#endif
}

}  // namespace
}  // namespace moxtrace::testing
