// MoxLog with any module number of the int range, any level and any message
// bytes as the argument of "%s". After each call the log is read again from
// where it ended: a written record must be the one trace line expected and
// must end exactly at the file's end; a refused or empty message must add
// nothing. Every module 0 to 25 is open, each with its own threshold.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "MoxTrace.h"
#include "platform/Platform.h"
#include "trace/LogRecord.h"
#include "trace/ModuleTable.h"
#include "trace/TestEnvironment.h"
#include "trace/TraceLine.h"

namespace {

constexpr moxtrace::trace::LogKey kKey = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                          0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01};
// A log is started afresh when it grows beyond this.
constexpr std::uintmax_t kMaxLogSize = 1u << 20;

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

class FixedClock final : public moxtrace::platform::Clock {
 public:
  moxtrace::platform::LocalTime Now() const override { return {7, 8, 9, 10}; }
  uint32_t Ticks() const override { return 0; }
};

FixedClock g_clock;
// The whole run's environment, never ended: the modules stay open.
moxtrace::trace::TestEnvironment* g_environment = nullptr;
std::string g_root;

int Threshold(int module) { return module % 7 - 2; }

std::string LogPath(int module) { return g_root + "m" + std::to_string(module) + ".log"; }

std::string ReadFrom(const std::string& path, std::size_t offset) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t FileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<std::size_t>(in.tellg()) : 0;
}

int32_t Load32(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return static_cast<int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace moxtrace;
  const std::string exe = platform::ExecutablePath();
  const std::string dir = exe.substr(0, exe.rfind('/') + 1);
  std::string pattern =
      (std::filesystem::temp_directory_path() / "mox_log_fuzz.XXXXXX").string();
  Check(::mkdtemp(pattern.data()) != nullptr);
  g_root = pattern + "/";
  // The logs go when the fuzzer ends.
  (void)std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
  });
  // GLOBALINFO (25) is a module too; its keys stand beside the root's.
  std::string config;
  for (int m = trace::kOpenableModuleCount - 1; m >= 0; --m) {
    config += std::string("[") + trace::ModuleName(m) +
              "]\ntracemode=open\ntracefilename=m" + std::to_string(m) +
              ".log\ntracelevel=" + std::to_string(Threshold(m)) + "\n";
    if (m == trace::kOpenableModuleCount - 1) {
      config += "TraceFileRoot=" + g_root + "\n";
    }
  }
  std::ofstream(dir + "MoxTraceCfg.ini", std::ios::binary) << config;
  g_environment = new trace::TestEnvironment(&g_clock);
  MoxSetLogKey(kKey.data());
  for (int m = 0; m < trace::kOpenableModuleCount; ++m) {
    Check(OpenMoxLogFile(static_cast<TRACE_MODULE>(m)) == 0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace moxtrace;
  if (size < 8) {
    return 0;
  }
  const int module = Load32(data);
  const int level = Load32(data + 4);
  const std::string message(reinterpret_cast<const char*>(data + 8), size - 8);
  const bool open = module >= 0 && module < trace::kOpenableModuleCount;
  const std::string path = open ? LogPath(module) : std::string();
  const std::size_t before = open ? FileSize(path) : 0;

  const int result = MoxLog(static_cast<TRACE_MODULE>(module),
                            static_cast<TRACE_LEVEL>(level), "%s", message.c_str());
  const bool accepted = open && level >= Threshold(module);
  Check(result == (accepted ? 1 : 0));
  if (!open) {
    return 0;
  }

  const std::string added = ReadFrom(path, before);
  const std::string text = message.substr(0, message.find('\0'));
  if (!accepted || text.empty()) {
    Check(added.empty());
    return 0;
  }
  std::string line;
  std::size_t next = 0;
  Check(trace::ReadRecord(added, 0, kKey, &line, &next) == trace::RecordStatus::kOk);
  Check(next == added.size());
  const std::string expected =
      ("[07:08:09:010]\t" + text.substr(0, trace::kMessageBufferSize - 1) + "\n")
          .substr(0, trace::kMaxTraceLine);
  Check(line == expected);

  if (before + added.size() > kMaxLogSize) {
    CloseMoxLogFile(static_cast<TRACE_MODULE>(module));
    (void)std::remove(path.c_str());
    Check(OpenMoxLogFile(static_cast<TRACE_MODULE>(module)) == 0);
  }
  return 0;
}
