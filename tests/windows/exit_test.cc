// The end of a host process under Wine: ExitProcess while threads are inside
// MoxLog, with another DLL's DLL_PROCESS_DETACH using the library after
// that (its detach runs before MoxTrace's), and FreeLibrary while idle. The
// process must always end; a call that would wait for a thread the system
// ended returns at once. Each case runs with synchronous and with queued
// modules; a queued module's records reach the log from MoxTrace's detach,
// or from the ring that an exit amid an append left, at the next open.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "MoxTrace.h"
#include "windows/HostLogFiles.h"

namespace {

namespace fs = std::filesystem;
using moxtrace::test::ExecutableDir;
using moxtrace::test::ReadBytes;

const unsigned char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The messages of the whole records at the start of a log file, up to the
// first that does not decipher.
std::vector<std::string> ReadMessages(const fs::path& path) {
  return moxtrace::test::ReadMessages(path, kKey, moxtrace::test::Undecipherable::kStop);
}

struct ExitCase {
  const char* what;
  const char* mode;       // exit_host's
  const char* action;     // detach_logger's
  std::set<int> results;  // what the call in detach may return
  const char* recordIn;   // the log that must end with the detach's record
};

TEST(HostExit, EveryProcessEndsWhateverItsThreadsHeld) {
  ASSERT_EQ(MoxSetLogKey(kKey), 1);
  const fs::path dir = ExecutableDir() / "logs-exit";
  const fs::path temp = ExecutableDir() / "temp-exit";
  // The rings, of the hosts and of this test's recovering opens.
  fs::create_directories(temp);
  ASSERT_TRUE(::SetEnvironmentVariableA("TMP", temp.string().c_str()));
  const fs::path config = ExecutableDir() / "MoxTraceCfg.ini";
  const fs::path resultFile = ExecutableDir() / "detach-result.txt";
  const ExitCase cases[] = {
      {"ExitProcess amid writers, the detach logs to their module",
       "exit",
       "log4",
       {0, 1},
       nullptr},
      {"ExitProcess amid writers, the detach closes their module",
       "exit",
       "close4",
       {1},
       nullptr},
      {"ExitProcess amid writers, the detach logs to another module",
       "exit",
       "log5",
       {1},
       "m5.log"},
      {"FreeLibrary while idle, the detach logs", "free", "log4", {1}, "m4.log"},
  };
  for (const bool queued : {false, true}) {
    for (const ExitCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (queued ? ", queued" : ""));
      fs::remove_all(dir);
      fs::create_directories(dir);
      fs::remove(resultFile);
      std::ofstream(config, std::ios::binary)
          << "[GLOBALINFO]\nTraceFileRoot=" << dir.string() << "\\\n"
          << (queued ? "tracequeue=16\n" : "")
          << "[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=m4.log\n"
          << "[VIDEO_DECODER_MODULE]\ntracemode=open\ntracefilename=m5.log\n";
      ASSERT_TRUE(::SetEnvironmentVariableA("MOXTRACE_DETACH_ACTION", c.action));
      ASSERT_TRUE(::SetEnvironmentVariableA("MOXTRACE_DETACH_RESULT",
                                            resultFile.string().c_str()));

      std::string command =
          "\"" + (ExecutableDir() / "exit_host.exe").string() + "\" " + c.mode;
      STARTUPINFOA startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION process{};
      ASSERT_TRUE(::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &process));
      // A generous bound: the process ends in well under a second.
      const DWORD waited = ::WaitForSingleObject(process.hProcess, 20000);
      if (waited != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 99);
        ::WaitForSingleObject(process.hProcess, INFINITE);
      }
      DWORD code = 0;
      ::GetExitCodeProcess(process.hProcess, &code);
      ::CloseHandle(process.hThread);
      ::CloseHandle(process.hProcess);
      ASSERT_EQ(waited, WAIT_OBJECT_0) << "the process did not end";
      // Without a close, a queued module's writer thread keeps the DLL
      // loaded after the FreeLibrary (exit_host says so with 6).
      EXPECT_EQ(code, queued && std::string(c.mode) == "free" ? 6u : 7u);
      if (queued) {
        // What the exit left in a ring goes to the log now.
        for (const TRACE_MODULE m : {VIDEO_CODER_MODULE, VIDEO_DECODER_MODULE}) {
          ASSERT_EQ(OpenMoxLogFile(m), 0);
          CloseMoxLogFile(m);
        }
        std::size_t files = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(temp)) {
          files += entry.is_regular_file() ? 1u : 0u;
        }
        EXPECT_EQ(files, 0u) << "a ring was left";
      }

      const std::string result = ReadBytes(resultFile);
      ASSERT_EQ(result.rfind(std::string(c.action) + " ", 0), 0u) << result;
      EXPECT_EQ(c.results.count(std::stoi(result.substr(result.find(' ') + 1))), 1u)
          << result;
      if (c.recordIn != nullptr) {
        const std::vector<std::string> messages = ReadMessages(dir / c.recordIn);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), "detach\n");
      }
    }
  }
  ::SetEnvironmentVariableA("MOXTRACE_DETACH_ACTION", nullptr);
  fs::remove_all(temp);
  fs::remove(config);
  fs::remove(resultFile);
  fs::remove_all(dir);
}

}  // namespace
