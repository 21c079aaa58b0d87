// The Linux build against the Windows build, run under Wine: the Linux
// profile reader answers the corpus questions as the real Win32 functions
// do, and logs written on either system decipher on the other.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MoxTrace.h"
#include "platform/Platform.h"
#include "platform/ProfileParser.h"
#include "windows/IniQueries.h"
#include "windows/InteropMessages.h"
#include "windows/ReportScript.h"
#include "windows/WineOutput.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace moxtrace::test {
namespace {

namespace fs = std::filesystem;

const fs::path kWindowsPrograms = MOXTRACE_WINDOWS_PROGRAMS;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The path as a Windows program under Wine names it: the Z: drive is the
// Linux root.
std::string WindowsPath(const fs::path& path) {
  std::string windows = "Z:" + fs::absolute(path).lexically_normal().string();
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

struct ProgramRun {
  int status = -1;
  std::vector<std::string> lines;
};

// Runs a Windows program of this build under Wine with `args` (no quotes of their own).
ProgramRun RunWindowsProgram(const std::string& program,
                             const std::vector<std::string>& args) {
  std::string command = std::string("'") + MOXTRACE_WINE_RUN + "' '" +
                        (kWindowsPrograms / (program + ".exe")).string() + "'";
  for (const std::string& arg : args) {
    command += " '" + arg + "'";
  }
  ProgramRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  std::string output;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
    output.append(chunk, n);
  }
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    run.lines.push_back(line);
  }
  return run;
}

void ExpectCompleted(const ProgramRun& run) {
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(), kProgramDone);
}

std::vector<std::string> Split(const std::string& line, char at) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, at);) {
    fields.push_back(field);
  }
  if (!line.empty() && line.back() == at) {
    fields.emplace_back();
  }
  return fields;
}

TEST(IniCorpus, LinuxReaderAnswersLikeWin32) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(MOXTRACE_INI_CORPUS)) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  std::vector<std::string> args;
  std::map<std::string, fs::path> byWindowsName;
  for (const fs::path& file : files) {
    args.push_back(WindowsPath(file));
    byWindowsName[args.back()] = file;
  }

  const ProgramRun run = RunWindowsProgram("ini_probe", args);
  ExpectCompleted(run);
  std::size_t answers = 0;
  std::string bytes;
  std::string name;
  for (const std::string& line : run.lines) {
    if (line.rfind("file ", 0) == 0) {
      ASSERT_EQ(byWindowsName.count(line.substr(5)), 1u) << line;
      const fs::path file = byWindowsName[line.substr(5)];
      name = file.filename().string();
      bytes = ReadFile(file);
      continue;
    }
    if (line == kProgramDone) {
      break;
    }
    const std::vector<std::string> f = Split(line, '\t');
    ASSERT_EQ(f.size(), 4u) << line;
    SCOPED_TRACE(name + " [" + f[0] + "] " + f[1]);
    EXPECT_EQ(ToHex(platform::ProfileString(bytes, f[0], f[1])), f[3]);
    EXPECT_EQ(platform::ProfileInt(bytes, f[0], f[1], kCorpusIntDefault),
              std::stoi(f[2]));
    ++answers;
  }
  EXPECT_EQ(answers, files.size() * std::size(kCorpusSections) * std::size(kCorpusKeys));
}

// The trace line that a message gives, from its tab on: the message cut to
// what a 1023-character line holds after its 15-character time prefix.
std::string ExpectedLineAfterPrefix(const InteropMessage& m) {
  char message[1024];
  (void)std::snprintf(message, sizeof message, m.format, m.number, m.hex, m.text.c_str());
  return (std::string(message) + "\n").substr(0, 1023 - 15);
}

std::vector<std::string> ExpectedLinesAfterPrefix() {
  std::vector<std::string> lines;
  for (const InteropMessage& m : kInteropMessages) {
    lines.push_back(ExpectedLineAfterPrefix(m));
  }
  lines.push_back(std::string("++++++++++ Entering [") + kInteropFunction +
                  "] ++++++++++\n");
  lines.push_back(std::string("---------- Exiting  [") + kInteropFunction +
                  "] ----------\n\n\n");
  return lines;
}

// Checks the "[hh:mm:ss:mmm]\t" prefix and hands back the rest.
std::string AfterPrefix(const std::string& line) {
  EXPECT_GE(line.size(), 15u);
  if (line.size() < 15) {
    return line;
  }
  const std::string prefix = line.substr(0, 15);
  int h = -1, m = -1, s = -1, ms = -1;
  EXPECT_EQ(std::sscanf(prefix.c_str(), "[%2d:%2d:%2d:%3d]", &h, &m, &s, &ms), 4)
      << prefix;
  EXPECT_EQ(prefix[14], '\t');
  return line.substr(15);
}

const unsigned char* Key() {
  static const std::string key = FromHex(kInteropKeyHex);
  return reinterpret_cast<const unsigned char*>(key.data());
}

class WineInterop : public testing::Test {
 protected:
  void SetUp() override {
    out_ = fs::absolute("interop-logs");
    fs::remove_all(out_);
    fs::create_directories(out_);
  }
  void TearDown() override { fs::remove_all(out_); }
  fs::path out_;
};

// MoxTraceCfg.ini beside the Windows programs, for as long as it lives.
class WindowsConfig {
 public:
  explicit WindowsConfig(const std::string& text) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
  }
  ~WindowsConfig() { fs::remove(path_); }
  WindowsConfig(const WindowsConfig&) = delete;
  WindowsConfig& operator=(const WindowsConfig&) = delete;

 private:
  const fs::path path_ = kWindowsPrograms / "MoxTraceCfg.ini";
};

// The configuration that sends `module`'s log, at `level` and above, to
// `file` in `directory`.
std::string LogConfig(const fs::path& directory, const char* module, const char* file,
                      int level = 4) {
  return "[GLOBALINFO]\r\nTraceFileRoot=" + WindowsPath(directory) + "\\\r\n[" + module +
         "]\r\ntracemode=open\r\ntracefilename=" + file +
         "\r\ntracelevel=" + std::to_string(level) + "\r\n";
}

// The trace lines of a log written with the interop key, record by record.
std::vector<std::string> DecipherLog(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const uint32_t n = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    if (n > bytes.size() - at - 4) {
      ADD_FAILURE() << path << ": record at " << at << " runs past the end";
      return lines;
    }
    unsigned char line[1040];
    int length = sizeof line;
    if (DecryptLogRecord(p + 4, static_cast<int>(n), Key(), line, &length) != 1) {
      ADD_FAILURE() << path << ": record at " << at << " does not decipher";
      return lines;
    }
    lines.emplace_back(reinterpret_cast<char*>(line), static_cast<std::size_t>(length));
    at += 4 + n;
  }
  EXPECT_EQ(at, bytes.size()) << path;
  return lines;
}

#ifdef MOXTRACE_MOXLOG
// What moxlog prints of a log written with the interop key.
std::string MoxlogDecode(const fs::path& path) {
  const std::string command = std::string("'") + MOXTRACE_MOXLOG + "' decode --key " +
                              kInteropKeyHex + " '" + path.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) {
    return {};
  }
  std::string printed;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
    printed.append(chunk, n);
  }
  EXPECT_EQ(::pclose(pipe), 0);
  return printed;
}
#endif

TEST_F(WineInterop, DllLogDeciphersOnLinux) {
  {
    const WindowsConfig config(LogConfig(out_, "VIDEO_CODER_MODULE", "dll.log"));
    ExpectCompleted(RunWindowsProgram("log_writer", {}));
  }
  const std::vector<std::string> records = DecipherLog(out_ / "dll.log");
  std::vector<std::string> lines;
  std::string whole;  // every trace line, as a reader of the log prints them
  for (const std::string& record : records) {
    whole += record;
    lines.push_back(AfterPrefix(record));
  }
  EXPECT_EQ(lines, ExpectedLinesAfterPrefix());
#ifdef MOXTRACE_MOXLOG
  EXPECT_EQ(MoxlogDecode(out_ / "dll.log"), whole);  // moxlog prints the same bytes
#endif
}

TEST_F(WineInterop, LinuxLogDeciphersWithTheDll) {
  const std::string exe = platform::ExecutablePath();
  const fs::path config = exe.substr(0, exe.rfind('/') + 1) + "MoxTraceCfg.ini";
  std::ofstream(config, std::ios::binary | std::ios::trunc)
      << "[GLOBALINFO]\nTraceFileRoot=" << out_.string() << "/\n"
      << "[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=linux.log\n";
  ASSERT_EQ(MoxSetLogKey(Key()), 1);
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  for (const InteropMessage& m : kInteropMessages) {
    ASSERT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, m.format, m.number, m.hex,
                     m.text.c_str()),
              1);
  }
  MoxLogForFuncTrace(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, kInteropFunction);
  CloseMoxLogFile(VIDEO_CODER_MODULE);
  fs::remove(config);

  const ProgramRun run =
      RunWindowsProgram("log_decrypt", {WindowsPath(out_ / "linux.log")});
  ExpectCompleted(run);
  std::vector<std::string> lines;
  for (const std::string& line : run.lines) {
    if (line.rfind("line ", 0) == 0) {
      lines.push_back(AfterPrefix(FromHex(line.substr(5))));
    }
  }
  EXPECT_EQ(lines, ExpectedLinesAfterPrefix());
}

// The same samples on the same clock give the same records, byte for byte,
// on both systems: one is built where unsigned long has 64 bits, the other
// where it has 32.
TEST_F(WineInterop, ReportRecordsAreTheSameOnBothSystems) {
  const ProgramRun run = RunWindowsProgram("report_records", {});
  ExpectCompleted(run);
  std::string windows;
  for (const std::string& line : run.lines) {
    if (line.rfind("record ", 0) == 0) {
      windows += line.substr(7) + "\n";
    }
  }
  EXPECT_EQ(windows, RunReportScript());
}

// A host written in C logs through the DLL, built by MinGW gcc and by clang
// in Microsoft mode alike (with cdecl, stdcall, fastcall or vectorcall as its
// default convention); moxlog reads every log.
TEST_F(WineInterop, CHostLogsDecipherOnLinux) {
  const std::vector<std::string> expected = {
      "C host message 0 of 3: text\n",
      "C host message 1 of 3: text\n",
      "C host message 2 of 3: text\n",
      "++++++++++ Entering [CHostFunction] ++++++++++\n",
      "---------- Exiting  [CHostFunction] ----------\n\n\n",
  };
  for (const std::string host : {"c_host", "msvc_c_host", "msvc_c_host_stdcall",
                                 "msvc_c_host_fastcall", "msvc_c_host_vectorcall"}) {
    SCOPED_TRACE(host);
    const std::string file = host + ".log";
    {
      const WindowsConfig config(LogConfig(out_, "VIDEO_CODER_MODULE", file.c_str()));
      ExpectCompleted(RunWindowsProgram(host, {}));
    }
    std::vector<std::string> lines;
    std::string whole;
    for (const std::string& record : DecipherLog(out_ / file)) {
      whole += record;
      lines.push_back(AfterPrefix(record));
    }
    EXPECT_EQ(lines, expected);
#ifdef MOXTRACE_MOXLOG
    EXPECT_EQ(MoxlogDecode(out_ / file), whole);
#endif
  }
}

// A Microsoft-built host's formats read as msvcrt.dll writes them: each
// record is the text that the host's table expects (an 8-byte long double,
// %I64d, %S, 1.#INF00 ...), and %n gives no record at all.
TEST_F(WineInterop, MicrosoftHostFormatsReadAsMsvcrtWritesThem) {
  ProgramRun run;
  {
    const WindowsConfig config(LogConfig(out_, "VIDEO_CODER_MODULE", "formats.log"));
    run = RunWindowsProgram("msvc_format_host", {});
  }
  ExpectCompleted(run);
  std::vector<std::string> expected;
  for (const std::string& line : run.lines) {
    EXPECT_EQ(line.rfind("FAILED", 0), std::string::npos) << line;
    if (line.rfind("expect ", 0) == 0) {
      expected.push_back(FromHex(line.substr(7)) + "\n");
    }
  }
  EXPECT_GE(expected.size(), 10u);
  std::vector<std::string> lines;
  for (const std::string& record : DecipherLog(out_ / "formats.log")) {
    lines.push_back(AfterPrefix(record));
  }
  EXPECT_EQ(lines, expected);
}

// The dump's lines without their time prefix, tick counts left out: they
// follow each program's clock.
std::vector<std::string> DumpLinesWithoutTicks(const std::vector<std::string>& records) {
  std::vector<std::string> lines;
  for (const std::string& record : records) {
    std::string line = AfterPrefix(record);
    if (line.find("StartTime") != std::string::npos ||
        line.find("LastByteRateTime") != std::string::npos) {
      line.erase(line.find('='));
    }
    lines.push_back(line);
  }
  return lines;
}

// The report host gives the same results under both C++ ABIs, the DLL's
// messages and its dumps included, and so do Microsoft builds whose default
// calling convention is stdcall, fastcall or vectorcall (/Gz, /Gr, /Gv); only the
// Microsoft build checks the vftable's slot 0, its constructors' result and the type
// descriptor.
TEST_F(WineInterop, ReportHostsAgreeAcrossBothAbis) {
  std::map<std::string, std::vector<std::string>> results;
  std::map<std::string, std::vector<std::string>> dumps;
  const std::string microsoftHosts[] = {"msvc_report_host", "msvc_report_host_stdcall",
                                        "msvc_report_host_fastcall",
                                        "msvc_report_host_vectorcall"};
  std::vector<std::string> hosts = {"report_host"};
  hosts.insert(hosts.end(), std::begin(microsoftHosts), std::end(microsoftHosts));
  for (const std::string& host : hosts) {
    SCOPED_TRACE(host);
    const std::string file = host + ".log";
    ProgramRun run;
    {
      const WindowsConfig config(LogConfig(out_, "MOX_REPORT_MODULE", file.c_str(), 1));
      run = RunWindowsProgram(host, {});
    }
    ExpectCompleted(run);
    std::vector<std::string> microsoftOnly;
    for (const std::string& line : run.lines) {
      EXPECT_EQ(line.rfind("FAILED", 0), std::string::npos) << line;
      (line.rfind("msvc ", 0) == 0 ? microsoftOnly : results[host]).push_back(line);
    }
    EXPECT_EQ(microsoftOnly.size(), host == "report_host" ? 0u : 7u);
    dumps[host] = DumpLinesWithoutTicks(DecipherLog(out_ / file));
    // Three reports handed out their gross report or were dumped: 204
    // messages each.
    EXPECT_EQ(dumps[host].size(), 3u * 204u);
  }
  for (const std::string& host : microsoftHosts) {
    SCOPED_TRACE(host);
    EXPECT_EQ(results[host], results["report_host"]);
    EXPECT_EQ(dumps[host], dumps["report_host"]);
  }
}

}  // namespace
}  // namespace moxtrace::test
