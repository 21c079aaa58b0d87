// Why a call failed: the code of MoxTraceLastError for every failure of an
// open and of a record, the thread it belongs to, the calls that leave it
// alone, and the MOXTRACE_DEBUG lines (one per reason per module, one per
// successful open).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "MoxTrace.h"
#include "TraceTestSupport.h"
#include "platform/PathProblem.h"
#include "platform/Platform.h"
#include "trace/Failure.h"
#include "trace/LogKey.h"
#include "trace/TestEnvironment.h"

namespace moxtrace::testing {
namespace {

using platform::WriteError;
using platform::WriteResult;

// The buffer starts uninitialised, so the returned string relies on the call ending its text
// within the 256 bytes it is given. Longer texts would be cut to 255 characters, and the
// comparisons with FailureText below would then fail.
std::string LastErrorText() {
  char text[256];
  MoxTraceLastError(text, sizeof text);
  return text;
}

// Lines come back without their newline, and a file that does not exist gives an empty list. A
// test that expects lines therefore fails on the comparison, not on the read.
std::vector<std::string> FileLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// True when permissions do not stop this process: root on Linux, and Wine
// run by root, which lets a read-only file be written.
bool PermissionsDoNotApply(const fs::path& dir) {
#if defined(_WIN32)
  // Only an attempt tells here, so the probe makes an empty file read-only and tries to open it
  // for appending. The permissions are given back before the remove, because Windows can refuse to
  // delete a read-only file.
  const fs::path probe = dir / "read-only-probe";
  std::ofstream(probe) << "";
  fs::permissions(probe, fs::perms::owner_read);
  const bool opens = std::ofstream(probe, std::ios::app).is_open();
  fs::permissions(probe, fs::perms::owner_all);
  fs::remove(probe);
  return opens;
#else
  (void)dir;
  // The effective user is the one whose rights decide an open, so this also holds for a process
  // that runs as root without having been started by root.
  return ::geteuid() == 0;
#endif
}

// Fails every system write of the log files with one error while set.
class FailingWrites final : public platform::WriteFaults {
 public:
  // Empty lets writes through. The tests set and clear it only while no other thread writes, as
  // nothing guards it.
  std::optional<WriteError> error;
  std::optional<WriteResult> Next(std::size_t /*n*/) override {
    if (!error) {
      return std::nullopt;
    }
    // No byte is reported as written. With kNone this is a write that took nothing yet names no
    // error, which the record test expects to be reported as a short write.
    return WriteResult{0, *error};
  }
};

// Sends the debug lines of each test to a file of its own and can make log writes fail through
// faults_. The cases leave behind directories, FIFOs and entries without permissions where plain
// files are usual, so the clean-up here has to cope with all of them.
class FailureReason : public TraceLogTest {
 protected:
  // The base comes first, since Dir() is used right after it. The debug file's name is appended to
  // the directory's path as text, not joined to it, which keeps the file out of the directory that
  // ClearDir empties. A file left by an earlier run is removed, because DebugLines reads the whole
  // file.
  void SetUp() override {
    TraceLogTest::SetUp();
    debugFile_ = Dir().string() + "-debug.txt";
    fs::remove(debugFile_);
    SetEnvironment("MOXTRACE_DEBUG", debugFile_.c_str());
    environment_.SetWriteFaults(&faults_);
  }
  // The faults are taken out first, since the environment holds a pointer to a member of this
  // fixture. The variable is unset because it belongs to the process and would reach the next
  // test. Permissions are restored and entries removed before the base cleans up.
  void TearDown() override {
    environment_.SetWriteFaults(nullptr);
    SetEnvironment("MOXTRACE_DEBUG", nullptr);
    RemoveConfig();
    ClearDir();
    fs::remove(debugFile_);
    TraceLogTest::TearDown();
  }
  // Removes the configuration, whatever a case made of it.
  static void RemoveConfig() {
    // Without the error code, the permissions call would throw when there is no configuration, as
    // when a case has already removed it. remove_all accepts a missing path, and also takes the
    // directory that one case puts there.
    std::error_code ignored;
    fs::permissions(ConfigPath(), fs::perms::owner_all, ignored);
    fs::remove_all(ConfigPath());
  }
  // Empties the log directory, whatever a case made unreadable in it.
  void ClearDir() const {
    // A folder without write permission does not let its entries be deleted, so the rights come
    // back before the remove. Only the top level is restored: a case that locks something deeper
    // would need more than this.
    for (const auto& entry : fs::directory_iterator(Dir())) {
      fs::permissions(entry.path(), fs::perms::owner_all);
      fs::remove_all(entry.path());
    }
  }
  std::vector<std::string> DebugLines() const { return FileLines(debugFile_); }

  FailingWrites faults_;
  std::string debugFile_;
};

// Each row spoils one thing, expects the open to fail with its own code, and then opens another
// module successfully to show that the code is cleared. A new failure needs a row whose
// configuration is otherwise complete, or an earlier check may answer in its place.
TEST_F(FailureReason, EveryFailedOpenSaysWhy) {
  // Ends right after "tracefilename=", so a row completes it with a name. The row for a missing
  // file name adds nothing, and the row for a missing root uses it without the GLOBALINFO section.
  const std::string on = "[AUDIO_QOS_MODULE]\ntracemode=open\ntracefilename=";
  const struct {
    const char* what;
    int module;
    std::function<void()> prepare;
    int code;
    bool needsNonRoot;
  } cases[] = {
    {"a number that is no module", 26, [] {}, MOXTRACE_ERROR_NO_MODULE, false},
    {"a negative number", -1, [] {}, MOXTRACE_ERROR_NO_MODULE, false},
    {"no configuration file", AUDIO_QOS_MODULE, [] { RemoveConfig(); },
     MOXTRACE_ERROR_NO_CONFIG, false},
    {"a directory at the configuration's path", AUDIO_QOS_MODULE,
     [&] {
       fs::remove(ConfigPath());
       fs::create_directory(ConfigPath());
     },
     MOXTRACE_ERROR_CONFIG_NOT_REGULAR, false},
    {"a configuration above 1 MiB", AUDIO_QOS_MODULE,
     [&] {
       // A complete configuration comes first, then one line of 1,048,576 'x' characters. The
       // padding alone is 1 MiB, so the text before it puts the file over the limit, and nothing
       // but the size is wrong with it.
       WriteConfig("[GLOBALINFO]\nTraceFileRoot=$ROOT\n" + on + "qos.log\n;" +
                   std::string(1u << 20, 'x') + "\n");
     },
     MOXTRACE_ERROR_CONFIG_TOO_LARGE, false},
#if !defined(_WIN32)
    // Windows has no unreadable mode for its owner.
    {"a configuration that cannot be read", AUDIO_QOS_MODULE,
     [&] {
       // The same configuration would name a usable log, so the permissions taken away next are
       // the only reason left for the failure.
       WriteConfig("[GLOBALINFO]\nTraceFileRoot=$ROOT\n" + on + "qos.log\n");
       fs::permissions(ConfigPath(), fs::perms::none);
     },
     MOXTRACE_ERROR_CONFIG_UNREADABLE, true},
#endif
    {"no TraceFileRoot", AUDIO_QOS_MODULE, [&] { WriteConfig(on + "qos.log\n"); },
     MOXTRACE_ERROR_NO_ROOT, false},
    {"tracemode not exactly open", AUDIO_QOS_MODULE,
     [&] {
       WriteConfig(
           "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[AUDIO_QOS_MODULE]\ntracemode=Open\n"
           "tracefilename=qos.log\n");
     },
     MOXTRACE_ERROR_MODULE_OFF, false},
    {"another module on", AUDIO_QOS_MODULE,
     [&] { WriteModuleConfig(AUDIO_MAIN_MODULE, "main.log"); }, MOXTRACE_ERROR_MODULE_OFF,
     false},
    {"no tracefilename", AUDIO_QOS_MODULE,
     [&] { WriteConfig("[GLOBALINFO]\nTraceFileRoot=$ROOT\n" + on); },
     MOXTRACE_ERROR_NO_FILE_NAME, false},
    {"a root whose parent is missing", AUDIO_QOS_MODULE,
     [&] {
       // $ROOT ends with a separator, so this names a folder "deeper" inside a missing folder
       // "missing". Two levels have to be absent: a root that lacks only its last level is created
       // by the open.
       WriteConfig("[GLOBALINFO]\nTraceFileRoot=$ROOTmissing/deeper/\n" + on +
                   "qos.log\n");
     },
     MOXTRACE_ERROR_NO_DIRECTORY, false},
    {"a root that is a file", AUDIO_QOS_MODULE,
     [&] {
       // The temporary stream is closed at the end of the statement, so the file is complete
       // before the open tries to use it as a folder.
       std::ofstream(Dir() / "plain") << "a file";
       WriteConfig("[GLOBALINFO]\nTraceFileRoot=$ROOTplain/\n" + on + "qos.log\n");
     },
     MOXTRACE_ERROR_NO_DIRECTORY, false},
    {"a directory at the log's path", AUDIO_QOS_MODULE,
     [&] {
       fs::create_directory(Dir() / "qos.log");
       WriteConfig("[GLOBALINFO]\nTraceFileRoot=$ROOT\n" + on + "qos.log\n");
     },
     MOXTRACE_ERROR_NOT_REGULAR, false},
#if !defined(_WIN32)
    {"a FIFO at the log's path", AUDIO_QOS_MODULE,
     [&] {
       // An ASSERT inside this lambda returns from the lambda only. If the FIFO cannot be made,
       // the failure is recorded and the loop still goes on to the open.
       ASSERT_EQ(::mkfifo((Dir() / "qos.log").c_str(), 0600), 0);
       WriteConfig("[GLOBALINFO]\nTraceFileRoot=$ROOT\n" + on + "qos.log\n");
     },
     MOXTRACE_ERROR_NOT_REGULAR, false},
    {"a log folder without write permission", AUDIO_QOS_MODULE,
     [&] {
       fs::create_directory(Dir() / "locked");
       // Read and execute let the folder be entered and listed, but no log can be created in it.
       // ClearDir gives the write permission back before the next case.
       fs::permissions(Dir() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
       WriteConfig("[GLOBALINFO]\nTraceFileRoot=$ROOTlocked/\n" + on + "qos.log\n");
     },
     MOXTRACE_ERROR_NO_ACCESS, true},
#endif
    {"a read-only log", AUDIO_QOS_MODULE,
     [&] {
       // The log must exist already: the folder stays writable, so a missing log would simply be
       // created and the open would succeed.
       std::ofstream(Dir() / "qos.log") << "";
       fs::permissions(Dir() / "qos.log", fs::perms::owner_read);
       WriteConfig("[GLOBALINFO]\nTraceFileRoot=$ROOT\n" + on + "qos.log\n");
     },
     MOXTRACE_ERROR_NO_ACCESS, true},
  };
  const bool permissionsDoNotApply = PermissionsDoNotApply(Dir());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole row is skipped, including the successful open at its end.
    if (c.needsNonRoot && permissionsDoNotApply) {
      continue;  // root may open what the permissions refuse
    }
    // Clearing before prepare, not after the checks, gives each row an empty directory even when
    // the row before it was skipped or left a locked folder or main.log behind.
    RemoveConfig();
    ClearDir();
    c.prepare();
    EXPECT_EQ(OpenMoxLogFile(static_cast<TRACE_MODULE>(c.module)), -1);
    // A null buffer of size 0 asks for the code alone. Reading does not clear it, so the text
    // fetched next still belongs to the same failure.
    EXPECT_EQ(MoxTraceLastError(nullptr, 0), c.code);
    EXPECT_EQ(LastErrorText(), trace::FailureText(c.code));

    // A successful open clears it.
    RemoveConfig();
    // The configuration was removed first because the row may have left a directory or an
    // unreadable file at its path. The module opened here is not the one that failed: the code
    // belongs to the thread, so success with any module clears it.
    WriteModuleConfig(AUDIO_MAIN_MODULE, "main.log");
    ASSERT_EQ(OpenMoxLogFile(AUDIO_MAIN_MODULE), 0);
    EXPECT_EQ(MoxTraceLastError(nullptr, 0), MOXTRACE_ERROR_NONE);
    EXPECT_EQ(LastErrorText(), "no failure");
    CloseMoxLogFile(AUDIO_MAIN_MODULE);
  }
}

// Each row fails one record through the injected write error, then checks that neither filtered
// calls nor a successful record changes the code.
TEST_F(FailureReason, EveryFailedRecordSaysWhyAndFilteredCallsTouchNothing) {
  WriteModuleConfig(VIDEO_CODER_MODULE, "coder.log");
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  const struct {
    WriteError error;
    int code;
  } cases[] = {
      {WriteError::kNoSpace, MOXTRACE_ERROR_DISK_FULL},
      {WriteError::kTooLarge, MOXTRACE_ERROR_SIZE_LIMIT},
      {WriteError::kIo, MOXTRACE_ERROR_IO},
      {WriteError::kNone, MOXTRACE_ERROR_SHORT_WRITE},
      {WriteError::kShortWrite, MOXTRACE_ERROR_SHORT_WRITE},
      {WriteError::kLockNotHad, MOXTRACE_ERROR_LOCK_NOT_HAD},
      {WriteError::kOther, MOXTRACE_ERROR_WRITE_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // From here each write of the log fails with this row's error until the reset below, so the
    // record is lost although the module is open.
    faults_.error = c.error;
    EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "lost"), 0);
    EXPECT_EQ(MoxTraceLastError(nullptr, 0), c.code);
    // Filtered calls leave the code as it is: below the level, a module
    // that is not open, a null format.
    EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_DEBUG, "filtered"), 0);
    // This module is never opened in the test, so the call ends as filtered although its level is
    // the more severe one.
    EXPECT_EQ(MoxLog(VIDEO_DECODER_MODULE, TRACE_LEVEL_ERROR, "not open"), 0);
    EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_ERROR, nullptr), 0);
    EXPECT_EQ(MoxTraceLastError(nullptr, 0), c.code);
    // A record that reaches the file leaves it too: only an open clears.
    faults_.error.reset();
    EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "written"), 1);
    EXPECT_EQ(MoxTraceLastError(nullptr, 0), c.code);
    // The lost-records record of the next run names its reason anew.
    CloseMoxLogFile(VIDEO_CODER_MODULE);
    // The reopen also keeps the rows apart. kNone and kShortWrite expect the same code, so without
    // a cleared code the second of them could pass on what the first had left.
    ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
    EXPECT_EQ(MoxTraceLastError(nullptr, 0), MOXTRACE_ERROR_NONE);
  }
  // A %n conversion is refused, and says so.
  int stored = 0;
  // The module is still open from the last row, which matters because a call on a closed module
  // would be filtered and set no code. A real int stands behind the %n, so the argument is valid
  // even if the conversion were carried out.
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "%n", &stored), 0);
  EXPECT_EQ(MoxTraceLastError(nullptr, 0), MOXTRACE_ERROR_FORMAT_REFUSED);
}

// Two threads fail for different reasons, so a code shared between them would show up in one of
// the three checks at the end.
TEST_F(FailureReason, TheCodeIsTheCallingThreads) {
  EXPECT_EQ(OpenMoxLogFile(static_cast<TRACE_MODULE>(40)), -1);
  ASSERT_EQ(MoxTraceLastError(nullptr, 0), MOXTRACE_ERROR_NO_MODULE);
  int other = -1;
  int otherAfterItsFailure = -1;
  // The thread is joined in the same statement. That makes its writes to the two locals visible
  // here without atomics, and makes its failure come before the last check of this thread's code.
  std::thread([&] {
    other = MoxTraceLastError(nullptr, 0);
    fs::remove(ConfigPath());
    EXPECT_EQ(OpenMoxLogFile(AUDIO_QOS_MODULE), -1);
    otherAfterItsFailure = MoxTraceLastError(nullptr, 0);
  }).join();
  EXPECT_EQ(other, MOXTRACE_ERROR_NONE);
  EXPECT_EQ(otherAfterItsFailure, MOXTRACE_ERROR_NO_CONFIG);
  EXPECT_EQ(MoxTraceLastError(nullptr, 0), MOXTRACE_ERROR_NO_MODULE);
}

// Reads one failure with several buffer sizes, which also shows that repeated reads leave the code
// in place.
TEST_F(FailureReason, TheTextIsCutToItsBufferAndEnded) {
  EXPECT_EQ(OpenMoxLogFile(static_cast<TRACE_MODULE>(26)), -1);
  const std::string full = trace::FailureText(MOXTRACE_ERROR_NO_MODULE);
  // The size counts the terminator: 1 leaves room for an empty text, 8 for the first seven
  // characters. At 200 substr stops at the end of the text if that is shorter.
  for (const unsigned size : {1u, 2u, 8u, 200u}) {
    SCOPED_TRACE(size);
    char text[256];
    // The fill makes a write past the given size visible in text[size]. The largest size is 200
    // and the array has 256 bytes, so that index stays inside it.
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(MoxTraceLastError(text, size), MOXTRACE_ERROR_NO_MODULE);
    EXPECT_EQ(std::string(text), full.substr(0, size - 1));
    EXPECT_EQ(text[size], '#') << "a byte past the size was written";
  }
  char untouched = '#';
  // With size 0 not even a terminator may be written, although the pointer is valid.
  EXPECT_EQ(MoxTraceLastError(&untouched, 0), MOXTRACE_ERROR_NO_MODULE);
  EXPECT_EQ(untouched, '#');
}

// The expected file has six lines: two for the modules that are off, then an "opened" line and a
// full-disk line for each of the two opens of VIDEO_CODER_MODULE. They are compared in order, so
// moving a call changes the expectation.
TEST_F(FailureReason, DebugLinesOncePerReasonPerModuleAndForEachOpen) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[VIDEO_CODER_MODULE]\ntracemode=open\n"
      "tracefilename=coder.log\n[AUDIO_MAIN_MODULE]\ntracemode=open\n"
      "tracefilename=main.log\n");
  // Two modules off, each twice: one line each.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(OpenMoxLogFile(MOX_PC2PHONE_MODULE), -1);
    EXPECT_EQ(OpenMoxLogFile(PROTOCOL_MODULE), -1);
  }
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  // A full disk: a hundred records lost, one line.
  faults_.error = WriteError::kNoSpace;
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "lost %d", i), 0);
  }
  // After the module's next open, the reason is said again, once.
  faults_.error.reset();
  // The close and the open after it start a new run of the module. Without them the two records
  // below would add no line, since their reason has already been said.
  CloseMoxLogFile(VIDEO_CODER_MODULE);
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  faults_.error = WriteError::kNoSpace;
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "lost again"), 0);
  EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "lost again"), 0);
  faults_.error.reset();

  // A debug line ends with the path its failure is about: the log for a record that could not be
  // written, the configuration for a module that is off.
  const std::string coder = Root() + "coder.log";
  const std::string config = ConfigPath().string();
  // The numbers 8 here and 18 below are written out, not taken from the constants, so renumbering
  // the error codes makes this test fail.
  const std::string offText = std::string(": OpenMoxLogFile: ") +
                              trace::FailureText(MOXTRACE_ERROR_MODULE_OFF) +
                              " (error 8): ";
  const std::string fullText = std::string(": MoxLog: ") +
                               trace::FailureText(MOXTRACE_ERROR_DISK_FULL) +
                               " (error 18): ";
  EXPECT_EQ(DebugLines(), (std::vector<std::string>{
                              "MoxTrace: MOX_PC2PHONE_MODULE" + offText + config,
                              "MoxTrace: PROTOCOL_MODULE" + offText + config,
                              "MoxTrace: VIDEO_CODER_MODULE: opened " + coder,
                              "MoxTrace: VIDEO_CODER_MODULE" + fullText + coder,
                              "MoxTrace: VIDEO_CODER_MODULE: opened " + coder,
                              "MoxTrace: VIDEO_CODER_MODULE" + fullText + coder,
                          }));
}

// Both opens fail with the same code, and only the debug line tells a missing key from an unusable
// one. This needs a library built without a key of its own, as that one would be used last and let
// the opens succeed.
TEST_F(FailureReason, NoKeySaysWhetherTheEnvironmentsKeyIsNoKey) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[AUDIO_QOS_MODULE]\ntracemode=open\n"
      "tracefilename=qos.log\n[MOX_QOS_MODULE]\ntracemode=open\ntracefilename=mox.log\n");
  const std::string noKey = std::string(": OpenMoxLogFile: ") +
                            trace::FailureText(MOXTRACE_ERROR_NO_KEY) + " (error 9)";
  // 31 digits: one short of a key, which the line must not repeat.
  const char* const badKey = "0123456789abcdeffedcba987654321";
  {
    const trace::TestEnvironment keyless;  // no MoxSetLogKey in force
    SetEnvironment(trace::kLogKeyVariable, nullptr);
    EXPECT_EQ(OpenMoxLogFile(AUDIO_QOS_MODULE), -1);
    EXPECT_EQ(MoxTraceLastError(nullptr, 0), MOXTRACE_ERROR_NO_KEY);
    SetEnvironment(trace::kLogKeyVariable, badKey);
    // A second module is used because a reason is said once per module: repeating the first would
    // leave the unusable variable without a line.
    EXPECT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), -1);
    EXPECT_EQ(MoxTraceLastError(nullptr, 0), MOXTRACE_ERROR_NO_KEY);
    SetEnvironment(trace::kLogKeyVariable, nullptr);
  }
  // A failed open for want of a key leaves no empty log behind.
  EXPECT_FALSE(fs::exists(Dir() / "qos.log"));
  EXPECT_FALSE(fs::exists(Dir() / "mox.log"));
  // With no key at all, the line ends after the error number and names no path. With an unusable
  // one it adds the variable's name, but not its value.
  EXPECT_EQ(DebugLines(),
            (std::vector<std::string>{
                "MoxTrace: AUDIO_QOS_MODULE" + noKey,
                "MoxTrace: MOX_QOS_MODULE" + noKey +
                    ": MOXTRACE_LOG_KEY is set but does not hold 32 hex digits",
            }));
}

// The 400 failing opens and 50 lost records must come down to one debug line for each reason.
TEST_F(FailureReason, ThreadsFailingAtOnceSayAReasonOnce) {
  // Eight threads fail the same open and write to a full disk at once: one
  // line per reason, and each thread has its own code.
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[MOX_QOS_MODULE]\ntracemode=open\n"
      "tracefilename=qos.log\n");
  ASSERT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), 0);
  faults_.error = WriteError::kNoSpace;
  std::vector<std::thread> threads;
  // Both lists have their full size before the threads start, and each thread writes only its own
  // element, so they need no lock. The thread captures t by value because the loop goes on
  // changing it.
  std::vector<int> openCodes(8, -1);
  std::vector<int> recordCodes(8, -1);
  for (std::size_t t = 0; t < openCodes.size(); ++t) {
    threads.emplace_back([&, t] {
      // The module has no section in the configuration, so each of these opens finds it off.
      for (int i = 0; i < 50; ++i) {
        (void)OpenMoxLogFile(MOX_P2PCHANNEL_MODULE);
      }
      openCodes[t] = MoxTraceLastError(nullptr, 0);
      if (t == 0) {
        // One writer: the module is written from one thread here, whatever
        // the thread rule allows, so that only the failure paths race.
        for (int i = 0; i < 50; ++i) {
          (void)MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "lost %d", i);
        }
      }
      // Threads other than the first have written no record, so they still have the code of their
      // last open. Only the first has replaced it with the full disk.
      recordCodes[t] = MoxTraceLastError(nullptr, 0);
    });
  }
  // The fault may be reset only after the joins, since the first thread reads it in each write
  // without a lock.
  for (std::thread& thread : threads) {
    thread.join();
  }
  faults_.error.reset();
  for (std::size_t t = 0; t < openCodes.size(); ++t) {
    EXPECT_EQ(openCodes[t], MOXTRACE_ERROR_MODULE_OFF);
    EXPECT_EQ(recordCodes[t],
              t == 0 ? MOXTRACE_ERROR_DISK_FULL : MOXTRACE_ERROR_MODULE_OFF);
  }
  int offLines = 0;
  int fullLines = 0;
  for (const std::string& line : DebugLines()) {
    // Searching backwards from position 0 matches only a line that starts with the prefix, and the
    // comparison adds 0 or 1. The lines are counted, not compared as a list, because threads that
    // race may write them in differing order.
    offLines += line.rfind("MoxTrace: MOX_P2PCHANNEL_MODULE: OpenMoxLogFile: ", 0) == 0;
    fullLines += line.rfind("MoxTrace: MOX_QOS_MODULE: MoxLog: ", 0) == 0;
  }
  EXPECT_EQ(offLines, 1);
  EXPECT_EQ(fullLines, 1);
}

// The root is "logs" inside the test directory and the name is "audio.log". Joined with nothing
// between them, they give the file "logsaudio.log" in the directory itself, not a file in a folder
// "logs".
TEST_F(FailureReason, DebugLinesShowTheJoinedPathAndEscapeControlBytes) {
  // A root without its trailing separator joins the file name as it stands.
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOTlogs\n[AUDIO_MAIN_MODULE]\ntracemode=open\n"
      "tracefilename=audio.log\n[AUDIO_QOS_MODULE]\ntracemode=open\n"
      "tracefilename=qos\x1b[2J.log\n");
  ASSERT_EQ(OpenMoxLogFile(AUDIO_MAIN_MODULE), 0);
  EXPECT_TRUE(fs::exists(Dir() / "logsaudio.log"));
  std::vector<std::string> expected = {"MoxTrace: AUDIO_MAIN_MODULE: opened " + Root() +
                                       "logsaudio.log"};
#if !defined(_WIN32)
  // A name with a terminal's escape in it is shown escaped.
  ASSERT_EQ(OpenMoxLogFile(AUDIO_QOS_MODULE), 0);
  // The single byte 0x1B appears as the four characters \x1B, while the printable "[2J" after it
  // stays as it is. Windows is left out because it does not allow control characters in file
  // names.
  expected.push_back("MoxTrace: AUDIO_QOS_MODULE: opened " + Root() +
                     "logsqos\\x1B[2J.log");
#endif
  EXPECT_EQ(DebugLines(), expected);
}

// Covers the value "1", which selects standard error and not a file, and then the variable being
// unset.
TEST_F(FailureReason, DebugLinesToStandardErrorOrNowhere) {
  fs::remove(ConfigPath());
  SetEnvironment("MOXTRACE_DEBUG", "1");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(OpenMoxLogFile(MOX_BANDTEST_MODULE), -1);
  // The captured text keeps its final newline, unlike the lines that DebugLines returns.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            std::string("MoxTrace: MOX_BANDTEST_MODULE: OpenMoxLogFile: ") +
                trace::FailureText(MOXTRACE_ERROR_NO_CONFIG) +
                " (error 3): " + ConfigPath().string() + "\n");

  // Unset: nothing anywhere, and the code all the same.
  SetEnvironment("MOXTRACE_DEBUG", nullptr);
  ::testing::internal::CaptureStderr();
  // Another module is used so that the silence comes from the unset variable, not from the rule
  // that a module says a reason once.
  EXPECT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(MoxTraceLastError(nullptr, 0), MOXTRACE_ERROR_NO_CONFIG);
  // SetUp removed the file, and the variable named another target before the first open, so
  // nothing here may have created it.
  EXPECT_FALSE(fs::exists(debugFile_));
}

#if !defined(_WIN32)
// Opening a FIFO for writing normally waits for a reader. One failing and one successful open are
// made, since both have a debug line to write, and both must return their usual result although
// nobody reads it.
TEST_F(FailureReason, ADebugFifoWithoutAReaderNeverStopsTheHost) {
  // An open that waited for a reader would hang here until the timeout.
  const fs::path fifo = Dir() / "debug-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  SetEnvironment("MOXTRACE_DEBUG", fifo.c_str());
  fs::remove(ConfigPath());
  EXPECT_EQ(OpenMoxLogFile(AUDIO_QOS_MODULE), -1);
  WriteModuleConfig(AUDIO_MAIN_MODULE, "main.log");
  EXPECT_EQ(OpenMoxLogFile(AUDIO_MAIN_MODULE), 0);
}
#endif

#if defined(_WIN32)
// What OutputDebugString hands a debugger: the exception it raises, seen by
// a vectored handler before any debugger would take it.
std::vector<std::string> g_debuggerLines;

// Collects the text and lets the exception go on. The parameter count is checked before the second
// parameter is read, as that one holds the pointer to the string.
LONG CALLBACK SeeDebuggerLine(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
    g_debuggerLines.emplace_back(
        reinterpret_cast<const char*>(record->ExceptionInformation[1]));
  } else if (record->ExceptionCode == 0x4001000A && record->NumberParameters >= 2) {
    // DBG_PRINTEXCEPTION_WIDE_C: the line as UTF-16; ASCII lines only here.
    std::string line;
    for (auto* c = reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]); *c;
         ++c) {
      // Keeps only the low byte of each character, which is correct for ASCII. The mark added
      // afterwards lets the test tell this form from the narrow one.
      line.push_back(static_cast<char>(*c));
    }
    g_debuggerLines.push_back(line + " (wide)");
  }
  // The handler only looks on: the search continues, so the exception is still dealt with as it
  // would be without this handler.
  return EXCEPTION_CONTINUE_SEARCH;
}

// The debugger gets the line in addition to the file, so both are checked for the same failure.
TEST_F(FailureReason, DebugLinesGoToTheDebuggerToo) {
  fs::remove(ConfigPath());
  // The first argument puts this handler ahead of the others already registered. It is removed
  // before the contents are checked, so a failed ASSERT there cannot leave it in place for later
  // tests.
  void* handler = AddVectoredExceptionHandler(1, SeeDebuggerLine);
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(OpenMoxLogFile(AUDIO_QOS_MODULE), -1);
  SetEnvironment("MOXTRACE_DEBUG", nullptr);
  EXPECT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), -1);  // unset: nothing
  RemoveVectoredExceptionHandler(handler);
  const std::string line = "MoxTrace: AUDIO_QOS_MODULE: OpenMoxLogFile: " +
                           std::string(trace::FailureText(MOXTRACE_ERROR_NO_CONFIG)) +
                           " (error 3): " + ConfigPath().string();
  // The loop below would pass on an empty list, so this has to come first. The line may arrive
  // narrow, wide or in both forms, hence no exact count.
  ASSERT_FALSE(g_debuggerLines.empty());
  for (const std::string& seen : g_debuggerLines) {
    EXPECT_TRUE(seen == line + "\n" || seen == line + "\n (wide)") << seen;
  }
  EXPECT_EQ(DebugLines(), std::vector<std::string>{line});
}
#endif

TEST(PathProblem, AnOverlongNameIsTooLong) {
  // Longer than any file system's longest name, on both platforms.
  const std::string path = ExecutableDir().string() + std::string(300, 'n');
  EXPECT_EQ(platform::ProbePath(path, true, 0), platform::PathProblem::kTooLong);
  EXPECT_EQ(trace::FailureText(MOXTRACE_ERROR_PATH_TOO_LONG),
            std::string("the log's path is too long"));
}

}  // namespace
}  // namespace moxtrace::testing
