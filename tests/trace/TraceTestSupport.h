// What the trace log tests share: a configuration file beside the test
// executable, a fresh log directory under it, a clock that moves only when
// the test moves it, and a reader that deciphers a whole log file.
#ifndef MOXTRACE_TESTS_TRACE_TRACETESTSUPPORT_H_
#define MOXTRACE_TESTS_TRACE_TRACETESTSUPPORT_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MoxTrace.h"
#include "platform/Platform.h"
#include "trace/LogKey.h"
#include "trace/LogRecord.h"
#include "trace/ModuleTable.h"
#include "trace/TestEnvironment.h"

namespace moxtrace::testing {

namespace fs = std::filesystem;

inline constexpr trace::LogKey kTestKey = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab,
                                           0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98,
                                           0x76, 0x54, 0x32, 0x10};
inline constexpr const char* kTestKeyHex = "0123456789abcdeffedcba9876543210";

// The directory of the running test program, where the library looks for
// MoxTraceCfg.ini.
inline fs::path ExecutableDir() {
  const std::string exe = platform::ExecutablePath();
  return fs::path(exe.substr(0, exe.rfind(platform::PathSeparator()) + 1));
}

inline std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every trace line of a log file, in order. Fails the test unless the file
// is exactly a sequence of records that decipher under `key`.
inline std::vector<std::string> ReadTraceLines(const fs::path& path,
                                               const trace::LogKey& key = kTestKey) {
  const std::string bytes = ReadFileBytes(path);
  std::vector<std::string> lines;
  std::size_t offset = 0;
  for (;;) {
    std::string line;
    std::size_t next = 0;
    const trace::RecordStatus status =
        trace::ReadRecord(bytes, offset, key, &line, &next);
    if (status == trace::RecordStatus::kEnd) {
      break;
    }
    EXPECT_EQ(status, trace::RecordStatus::kOk) << path << " at offset " << offset;
    if (status != trace::RecordStatus::kOk) {
      break;
    }
    lines.push_back(line);
    offset = next;
  }
  return lines;
}

// What a reader that searches past damage (as moxlog does) makes of a log:
// the trace lines of every record that deciphers, and the number of
// damaged stretches it searched past.
struct SearchedLog {
  std::vector<std::string> lines;
  int damaged = 0;
};

inline SearchedLog ReadSearching(const std::string& bytes,
                                 const trace::LogKey& key = kTestKey) {
  SearchedLog log;
  std::size_t offset = 0;
  bool inDamage = false;
  while (offset < bytes.size()) {
    std::string line;
    std::size_t next = 0;
    if (trace::ReadRecord(bytes, offset, key, &line, &next) == trace::RecordStatus::kOk) {
      log.lines.push_back(line);
      offset = next;
      inDamage = false;
      continue;
    }
    // Past damage every following offset is tried.
    log.damaged += inDamage ? 0 : 1;
    inDamage = true;
    ++offset;
  }
  return log;
}

// Fails the test unless `after` is `before` with bytes appended: every byte
// that was in the file is still there, unchanged.
inline void ExpectOnlyAppended(const std::string& before, const std::string& after,
                               const std::string& what = "") {
  ASSERT_GE(after.size(), before.size()) << what;
  EXPECT_TRUE(after.compare(0, before.size(), before) == 0)
      << what << ": a byte that was in the file changed";
}

// Replaces every "$ROOT" of `text` by `root`.
inline std::string WithRoot(std::string text, const std::string& root) {
  for (std::size_t at = text.find("$ROOT"); at != std::string::npos;
       at = text.find("$ROOT", at + root.size())) {
    text.replace(at, 5, root);
  }
  return text;
}

// Sets or, with nullptr, removes an environment variable of this process.
inline void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value ? value : "");
#else
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
#endif
}

// Writes `count` records "<tag> <i> <padding>" to `module`. The lengths vary,
// so that one split or interleaved record would throw every later one off.
inline void WriteTaggedRecords(TRACE_MODULE module, char tag, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string padding(static_cast<std::size_t>(i % 250), tag);
    MoxLog(module, TRACE_LEVEL_INFO, "%c %d %s", tag, i, padding.c_str());
  }
}

// Checks the messages of a log that two writers of WriteTaggedRecords, tagged
// 'a' and 'v', filled together: every record is there, each writer's in its
// order.
inline void ExpectTaggedRecordsInOrder(const std::vector<std::string>& messages,
                                       int countEach) {
  int next[2] = {0, 0};
  for (const std::string& text : messages) {
    ASSERT_TRUE(!text.empty() && (text[0] == 'a' || text[0] == 'v')) << text;
    const int who = text[0] == 'a' ? 0 : 1;
    EXPECT_EQ(text.substr(0, text.find(' ', 2)),
              std::string(1, text[0]) + " " + std::to_string(next[who]));
    ++next[who];
  }
  EXPECT_EQ(next[0], countEach);
  EXPECT_EQ(next[1], countEach);
}

// A local time that moves only when the test sets it.
class FakeClock final : public platform::Clock {
 public:
  platform::LocalTime now{12, 34, 56, 789};
  uint32_t ticks = 0;
  platform::LocalTime Now() const override { return now; }
  uint32_t Ticks() const override { return ticks; }
};

// Gives each case a library environment of its own (a fresh module table,
// the fake clock), a fresh directory under the executable's and a
// configuration file beside the executable; closes every module afterwards.
// With `setKey`, the test key is in force through MoxSetLogKey.
class TraceLogTest : public ::testing::Test {
 protected:
  explicit TraceLogTest(bool setKey = true) : setKey_(setKey) {}

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = ExecutableDir() /
           (std::string("logs-") + info->test_suite_name() + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (setKey_) {
      MoxSetLogKey(kTestKey.data());
    }
  }

  void TearDown() override {
    for (int m = 0; m < trace::kOpenableModuleCount; ++m) {
      CloseMoxLogFile(static_cast<TRACE_MODULE>(m));
    }
    fs::remove(ConfigPath());
    fs::remove_all(dir_);
  }

  static fs::path ConfigPath() { return ExecutableDir() / "MoxTraceCfg.ini"; }

  // The fresh directory, with the separator a log root ends in.
  std::string Root() const { return dir_.string() + platform::PathSeparator(); }
  const fs::path& Dir() const { return dir_; }

  // Writes MoxTraceCfg.ini with every "$ROOT" replaced by Root().
  void WriteConfig(const std::string& text) const {
    std::ofstream(ConfigPath(), std::ios::binary) << WithRoot(text, Root());
  }

  // The usual configuration: the log root is Root(), and `module` is on and
  // writes `fileName` with the given threshold.
  void WriteModuleConfig(TRACE_MODULE module, const std::string& fileName,
                         int level = 4) const {
    WriteConfig(std::string("[GLOBALINFO]\nTraceFileRoot=$ROOT\n[") +
                trace::ModuleName(module) + "]\ntracemode=open\ntracefilename=" +
                fileName + "\ntracelevel=" + std::to_string(level) + "\n");
  }

  FakeClock clock_;
  // In force from the fixture's construction to its destruction.
  trace::TestEnvironment environment_{&clock_};

 private:
  bool setKey_;
  fs::path dir_;
};

}  // namespace moxtrace::testing

#endif  // MOXTRACE_TESTS_TRACE_TRACETESTSUPPORT_H_
