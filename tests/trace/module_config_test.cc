// Opening and closing module logs: what a configuration file gives, the
// order of the open steps, and the once-only creation of the log root.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "MoxTrace.h"
#include "TraceTestSupport.h"
#include "platform/LocalDate.h"
#include "trace/LogConfig.h"
#include "trace/Notes.h"
#include "trace/TestEnvironment.h"

namespace moxtrace::testing {
namespace {

// Writes small configuration texts, opens modules with OpenMoxLogFile and judges the outcome by
// the return value, by what then appears under Dir() and by whether MoxLog accepts a record. The
// configuration itself lies outside Dir(), so a directory listing shows only what an open created.
// The creation of the log root is process-wide state, read through trace::FirstOpenDone(). The
// tests that need it unspent skip themselves once an earlier open in the same process has used it,
// so what runs depends on how the tests are spread over processes. The last test calls
// trace::ConfigPathFor directly and needs no log.
class ModuleConfig : public TraceLogTest {
 protected:
  // The names in Dir(), recursively, to see that nothing was created.
  std::vector<std::string> DirEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(Dir())) {
      names.push_back(fs::relative(entry.path(), Dir()).string());
    }
    // Directory iteration has no fixed order, so two listings compare equal reliably only once
    // sorted.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ModuleConfig, TableOfConfigurations) {
  const struct {
    const char* what;
    TRACE_MODULE module;
    // $ROOT stands for the test directory with its trailing separator. Root and file name are
    // joined as plain text: "$ROOTsub" with ".log" lands in sub.log, not in sub/.log.
    const char* ini;
    const char* file;  // where the log lands, under Dir(); nullptr: no open
  } cases[] = {
      {"plain", VIDEO_CODER_MODULE,
       "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[VIDEO_CODER_MODULE]\ntracemode=open\n"
       "tracefilename=plain.log\n",
       "plain.log"},
      {"no log root", VIDEO_CODER_MODULE,
       "[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=noroot.log\n", nullptr},
      {"empty log root", VIDEO_CODER_MODULE,
       "[GLOBALINFO]\nTraceFileRoot=\n[VIDEO_CODER_MODULE]\ntracemode=open\n"
       "tracefilename=emptyroot.log\n",
       nullptr},
      {"no tracemode", VIDEO_CODER_MODULE,
       "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[VIDEO_CODER_MODULE]\ntracefilename=nomode."
       "log\n",
       nullptr},
      {"tracemode in capitals", VIDEO_CODER_MODULE,
       "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[VIDEO_CODER_MODULE]\ntracemode=OPEN\n"
       "tracefilename=caps.log\n",
       nullptr},
      {"tracemode that goes on", VIDEO_CODER_MODULE,
       "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[VIDEO_CODER_MODULE]\ntracemode=opened\n"
       "tracefilename=opened.log\n",
       nullptr},
      {"tracemode another word", VIDEO_CODER_MODULE,
       "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[VIDEO_CODER_MODULE]\ntracemode=close\n"
       "tracefilename=close.log\n",
       nullptr},
      {"tracemode commented out", VIDEO_CODER_MODULE,
       "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[VIDEO_CODER_MODULE]\n;tracemode=open\n"
       "tracefilename=comment.log\n",
       nullptr},
      {"another module on", VIDEO_CODER_MODULE,
       "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[VIDEO_DECODER_MODULE]\ntracemode=open\n"
       "tracefilename=other.log\n",
       nullptr},
      {"no tracefilename", VIDEO_CODER_MODULE,
       "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[VIDEO_CODER_MODULE]\ntracemode=open\n",
       nullptr},
      {"blanks, quotes, CR LF and names in any case", VIDEO_CODER_MODULE,
       "[globalinfo]\r\n  traceFILEroot = \"$ROOT\"  \r\n[Video_Coder_Module]\r\n"
       "TRACEMODE = open \r\ntracefilename= crlf.log\r\n",
       "crlf.log"},
      {"root without a trailing separator", AUDIO_MAIN_MODULE,
       "[GLOBALINFO]\nTraceFileRoot=$ROOTsub\n[AUDIO_MAIN_MODULE]\ntracemode=open\n"
       "tracefilename=.log\n",
       "sub.log"},
      {"root that cannot be made", AUDIO_MAIN_MODULE,
       "[GLOBALINFO]\nTraceFileRoot=$ROOTmissing/deeper/\n[AUDIO_MAIN_MODULE]\n"
       "tracemode=open\ntracefilename=deep.log\n",
       nullptr},
      {"GLOBALINFO as a module reads its own section", GLOBALINFO,
       "[GLOBALINFO]\nTraceFileRoot=$ROOT\ntracemode=open\ntracefilename=global.log\n",
       "global.log"},
  };
  // The rows share one process and one directory, and the order counts: "plain" comes first and
  // uses up the root creation, so the later row with missing/deeper/ finds no directory to open
  // its log in.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Logs of earlier rows stay in the directory, so a failing row is held against this listing
    // and not against an empty one.
    const std::vector<std::string> before = DirEntries();
    WriteConfig(c.ini);
    EXPECT_EQ(OpenMoxLogFile(c.module), c.file ? 0 : -1);
    if (c.file) {
      EXPECT_TRUE(fs::is_regular_file(Dir() / c.file));
      EXPECT_EQ(MoxLog(c.module, TRACE_LEVEL_INFO, "%s", c.what), 1);
      // One line exactly, which also means that rows that open a log must use different file
      // names, as logs are appended to.
      EXPECT_EQ(ReadTraceLines(Dir() / c.file).size(), 1u);
    } else {
      EXPECT_EQ(DirEntries(), before);
      // An error-level record is used so that the 0 comes from the module being closed and not
      // from the level filter.
      EXPECT_EQ(MoxLog(c.module, TRACE_LEVEL_ERROR, "x"), 0);
    }
    // Needed between rows: a module left open keeps its old log, so the next failing row would see
    // MoxLog return 1 and the next opening row would create no new file.
    CloseMoxLogFile(c.module);
  }
}

TEST_F(ModuleConfig, NoConfigurationFileOpensNothingAndCreatesNothing) {
  fs::remove(ConfigPath());
  for (int m = 0; m < trace::kOpenableModuleCount; ++m) {
    EXPECT_EQ(OpenMoxLogFile(static_cast<TRACE_MODULE>(m)), -1) << m;
  }
  EXPECT_TRUE(DirEntries().empty());
}

TEST_F(ModuleConfig, ModulesOutsideTheOpenableRangeReadNothing) {
  // Even a switched-on section of the right name does not open them.
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOTroot/\n[NULLINFO]\ntracemode=open\n"
      "tracefilename=null.log\n");
  for (int m : {26, 27, -1, 9999, 10000, INT_MAX, INT_MIN}) {
    EXPECT_EQ(OpenMoxLogFile(static_cast<TRACE_MODULE>(m)), -1) << m;
  }
  EXPECT_TRUE(DirEntries().empty());
  EXPECT_FALSE(environment_.FirstOpenDone());
}

TEST_F(ModuleConfig, FirstSwitchedOnOpenCreatesTheRootEvenWithoutAFileName) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOTfirst/\n[MOX_QOS_MODULE]\ntracemode=open\n");
  EXPECT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), -1);
  EXPECT_TRUE(fs::is_directory(Dir() / "first"));
  EXPECT_TRUE(environment_.FirstOpenDone());

  // Never again, even under another root; the open fails where it opens
  // the file.
  WriteModuleConfig(MOX_QOS_MODULE, "qos.log");
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOTsecond/\n[MOX_QOS_MODULE]\ntracemode=open\n"
      "tracefilename=qos.log\n[AUDIO_QOS_MODULE]\ntracemode=open\ntracefilename=a.log\n");
  EXPECT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), -1);
  EXPECT_EQ(OpenMoxLogFile(AUDIO_QOS_MODULE), -1);
  EXPECT_FALSE(fs::exists(Dir() / "second"));
}

TEST_F(ModuleConfig, FirstSwitchedOnOpenCreatesTheRootAndOpensInIt) {
  // A module that is off does not count as the first open.
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOTlogs/\n[AUDIO_QOS_MODULE]\ntracemode=no\n"
      "[VIDEO_SENDER_MODULE]\ntracemode=open\ntracefilename=sender.log\n");
  EXPECT_EQ(OpenMoxLogFile(AUDIO_QOS_MODULE), -1);
  EXPECT_FALSE(environment_.FirstOpenDone());
  EXPECT_EQ(OpenMoxLogFile(VIDEO_SENDER_MODULE), 0);
  EXPECT_TRUE(fs::is_regular_file(Dir() / "logs" / "sender.log"));
}

// A test's environment starts with nothing open and nothing set, and the
// one before it is whole again at its end: its modules open, with their
// thresholds in the filter, and its key.
TEST_F(ModuleConfig, AnEnvironmentOfItsOwnSharesNothingWithTheOneBefore) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[AUDIO_QOS_MODULE]\ntracemode=open\n"
      "tracefilename=outer.log\n[VIDEO_SENDER_MODULE]\ntracemode=open\n"
      "tracefilename=inner.log\n[MOX_QOS_MODULE]\ntracemode=open\n"
      "tracefilename=later.log\n");
  ASSERT_EQ(OpenMoxLogFile(AUDIO_QOS_MODULE), 0);
  ASSERT_EQ(MoxLog(AUDIO_QOS_MODULE, TRACE_LEVEL_INFO, "outer 1"), 1);
  const trace::LogKey innerKey = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  {
    FakeClock innerClock;
    innerClock.now = {1, 2, 3, 4};
    const trace::TestEnvironment inner(&innerClock);
    EXPECT_FALSE(inner.FirstOpenDone());
    EXPECT_EQ(MoxLog(AUDIO_QOS_MODULE, TRACE_LEVEL_ERROR, "not open here"), 0);
    EXPECT_EQ(OpenMoxLogFile(VIDEO_SENDER_MODULE), -1);  // no key set here
    EXPECT_EQ(MoxTraceLastError(nullptr, 0), MOXTRACE_ERROR_NO_KEY);
    ASSERT_EQ(MoxSetLogKey(innerKey.data()), 1);
    ASSERT_EQ(OpenMoxLogFile(VIDEO_SENDER_MODULE), 0);
    EXPECT_EQ(inner.FileShareCount(), 1);
    EXPECT_EQ(MoxLog(VIDEO_SENDER_MODULE, TRACE_LEVEL_INFO, "inner"), 1);
    // Left open: the environment's end closes it.
  }
  EXPECT_EQ(MoxLog(VIDEO_SENDER_MODULE, TRACE_LEVEL_ERROR, "closed"), 0);
  EXPECT_EQ(MoxLog(AUDIO_QOS_MODULE, TRACE_LEVEL_INFO, "outer 2"), 1);
  ASSERT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), 0);  // under the outer key
  EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "later"), 1);
  EXPECT_EQ(environment_.FileShareCount(), 2);

  EXPECT_EQ(ReadTraceLines(Dir() / "outer.log"),
            (std::vector<std::string>{"[12:34:56:789]\touter 1\n",
                                      "[12:34:56:789]\touter 2\n"}));
  EXPECT_EQ(ReadTraceLines(Dir() / "inner.log", innerKey),
            std::vector<std::string>{"[01:02:03:004]\tinner\n"});
  EXPECT_EQ(ReadTraceLines(Dir() / "later.log"),
            std::vector<std::string>{"[12:34:56:789]\tlater\n"});
}

// UTF-16 (little-endian) of ASCII and two-byte UTF-8 text, with its mark.
std::string Utf16WithMark(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned unit = static_cast<unsigned char>(utf8[i]);
    if (unit >= 0xC0 && i + 1 < utf8.size()) {
      unit = (unit & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    }
    out += static_cast<char>(unit & 0xFFu);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

// An INI with a byte order mark is read as Unicode on every platform: a
// Cyrillic root and name, in UTF-8 and in UTF-16, land at exactly that name.
TEST_F(ModuleConfig, ByteOrderMarkIniNamesUnicodePaths) {
  const std::string folder = "журнал логи";
  const std::string name = "видео журнал.log";
  const std::string root = Root() + folder + platform::PathSeparator();
  fs::create_directory(fs::u8path(root));
  const std::string text =
      "[GLOBALINFO]\r\nTraceFileRoot=" + root +
      "\r\n[VIDEO_CODER_MODULE]\r\ntracemode=open\r\ntracefilename=" + name + "\r\n";
  for (const std::string& ini : {"\xEF\xBB\xBF" + text, Utf16WithMark(text)}) {
    std::ofstream(ConfigPath(), std::ios::binary | std::ios::trunc) << ini;
    const fs::path log = fs::u8path(root + name);
    fs::remove(log);
    EXPECT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
    EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_ERROR, "Unicode"), 1);
    CloseMoxLogFile(VIDEO_CODER_MODULE);
    EXPECT_TRUE(fs::is_regular_file(log)) << ini.substr(0, 2);
  }
}

TEST_F(ModuleConfig, OpeningAnOpenModuleKeepsItsRecord) {
  WriteModuleConfig(VIDEO_CAPTURE_MODULE, "first.log", 4);
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CAPTURE_MODULE), 0);
  // Neither the threshold nor the file change; "tracefilename" is not read.
  WriteModuleConfig(VIDEO_CAPTURE_MODULE, "second.log", 6);
  // The result is 0 although nothing new is opened; the record and file checks below show that the
  // old log is still the one in use.
  EXPECT_EQ(OpenMoxLogFile(VIDEO_CAPTURE_MODULE), 0);
  EXPECT_EQ(MoxLog(VIDEO_CAPTURE_MODULE, TRACE_LEVEL_WARNING, "still %d", 4), 1);
  EXPECT_EQ(ReadTraceLines(Dir() / "first.log").size(), 1u);
  EXPECT_FALSE(fs::exists(Dir() / "second.log"));

  // Switched off meanwhile: the open fails, the module stays open.
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[VIDEO_CAPTURE_MODULE]\ntracemode=off\n"
      "tracefilename=first.log\n");
  // The mode is checked before the existing record is considered. A result of -1 therefore does
  // not mean that the module is closed.
  EXPECT_EQ(OpenMoxLogFile(VIDEO_CAPTURE_MODULE), -1);
  EXPECT_EQ(MoxLog(VIDEO_CAPTURE_MODULE, TRACE_LEVEL_WARNING, "open"), 1);
  EXPECT_EQ(ReadTraceLines(Dir() / "first.log").size(), 2u);
}

TEST_F(ModuleConfig, CloseAlwaysGivesOne) {
  for (int m : {0, 25, 26, 9999, 10000, -1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(CloseMoxLogFile(static_cast<TRACE_MODULE>(m)), 1) << m;
  }
  WriteModuleConfig(DEVICE_MODULE, "device.log");
  ASSERT_EQ(OpenMoxLogFile(DEVICE_MODULE), 0);
  EXPECT_EQ(CloseMoxLogFile(DEVICE_MODULE), 1);
  // Shows that the close took effect, since its return value is 1 in either case.
  EXPECT_EQ(MoxLog(DEVICE_MODULE, TRACE_LEVEL_ERROR, "closed"), 0);
  EXPECT_EQ(CloseMoxLogFile(DEVICE_MODULE), 1);
}

// A path is used whole or refused, never cut: a cut one names a file that
// nobody asked for. The root and the name are read whole, past the 255
// characters of other values.
TEST_F(ModuleConfig, LogPathIsUsedWholeOrRefused) {
  // A root of more than 255 characters, in folders of 100. The C++ runtime
  // of Windows takes such a path only in the long form.
  const std::string longForm = platform::PathSeparator() == '\\' ? "\\\\?\\" : "";
  const std::string deepTop = Root() + std::string(100, 'd');
  const std::string deepRoot = deepTop + platform::PathSeparator() +
                               std::string(100, 'd') + platform::PathSeparator() +
                               std::string(100, 'd') + platform::PathSeparator();
  fs::create_directories(longForm + deepRoot);
  const struct {
    const char* what;
    std::string root;
    std::string name;
    bool opens;
  } cases[] = {
      {"a name of 255 characters", Root(), std::string(255, 'n'), true},
      {"a root of more than 255 characters", deepRoot, "deep.log", true},
      // The system refuses a name longer than 255: -1, and no file at a cut name.
      {"a name the system refuses", Root(), std::string(256, 'm'), false},
      {"a path longer than any the library takes", Root(),
       std::string(platform::kMaxLogPath, 'x'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CloseMoxLogFile(PROTOCOL_MODULE);
    WriteConfig("[GLOBALINFO]\nTraceFileRoot=" + c.root +
                "\n[PROTOCOL_MODULE]\ntracemode=open\ntracefilename=" + c.name + "\n");
    EXPECT_EQ(OpenMoxLogFile(PROTOCOL_MODULE), c.opens ? 0 : -1);
    std::error_code unnamed;  // a name the system refuses is no file either
    EXPECT_EQ(fs::is_regular_file(longForm + c.root + c.name, unnamed), c.opens);
  }
  CloseMoxLogFile(PROTOCOL_MODULE);
  // The two logs and nothing else: no file at a cut name, which would lie
  // in Root() or in the first deep folder. They go again here, one by one,
  // as the C++ runtime of Windows walks no deeper tree.
  const auto namesIn = [](const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::string d100(100, 'd');
  EXPECT_EQ(namesIn(Root()), (std::vector<std::string>{d100, std::string(255, 'n')}));
  EXPECT_EQ(namesIn(deepTop), std::vector<std::string>{d100});
  fs::remove(longForm + deepRoot + "deep.log");
  for (std::string dir = longForm + deepRoot;
       dir.size() > longForm.size() + deepTop.size();) {
    dir.erase(dir.find_last_of(platform::PathSeparator(), dir.size() - 2) + 1);
    fs::remove(dir + d100);
  }
  fs::remove(longForm + Root() + cases[0].name);
}

// "tracenote=1" (the module's section, else GLOBALINFO) makes each open of
// a module's log write the open note first; off by default.
TEST_F(ModuleConfig, TraceNoteDatesEachOpen) {
  const struct {
    const char* what;
    const char* global;  // GLOBALINFO lines
    const char* module;  // the module's extra lines
    bool noted;
  } cases[] = {
      {"absent", "", "", false},
      {"for all modules", "tracenote=1\n", "", true},
      {"the module's own", "", "tracenote=1\n", true},
      {"the module says no", "tracenote=1\n", "tracenote=0\n", false},
      {"only 1 means on", "tracenote=2\n", "", false},
      {"not a number", "", "tracenote=yes\n", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = "noted" + std::to_string(n++) + ".log";
    WriteConfig(std::string("[GLOBALINFO]\nTraceFileRoot=$ROOT\n") + c.global +
                "[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=" + file +
                "\ntracelevel=1\n" + c.module);
    const platform::LocalDate before = platform::CurrentLocalDate();
    for (const char* text : {"first run", "second run"}) {
      ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
      EXPECT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_WARNING, "%s", text), 1);
      EXPECT_EQ(CloseMoxLogFile(VIDEO_CODER_MODULE), 1);
    }
    const platform::LocalDate after = platform::CurrentLocalDate();
    const std::vector<std::string> lines = ReadTraceLines(Dir() / file);
    ASSERT_EQ(lines.size(), c.noted ? 4u : 2u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      trace::OpenNote note;
      const bool isNote = trace::ParseOpenNote(lines[i], &note);
      EXPECT_EQ(isNote, c.noted && i % 2 == 0) << lines[i];
      if (!isNote) {
        continue;
      }
      EXPECT_EQ(note.pid, platform::CurrentProcessId());
      EXPECT_EQ(note.version, "1.0.0");
      const auto same = [&note](const platform::LocalDate& d) {
        return note.year == d.year && note.month == d.month && note.day == d.day &&
               note.utcOffsetMinutes == d.utcOffsetMinutes;
      };
      EXPECT_TRUE(same(before) || same(after)) << lines[i];
    }
  }
}

TEST(OpenNote, FormatsAndParsesEveryField) {
  const struct {
    trace::OpenNote note;
    const char* text;
  } cases[] = {
      {{2027, 1, 4, 60, 4242, "1.0.0"},
       "MoxTrace: opened 2027-01-04 +0100 pid 4242 MoxTrace 1.0.0"},
      {{1999, 12, 31, -570, 1, "2.3.4"},
       "MoxTrace: opened 1999-12-31 -0930 pid 1 MoxTrace 2.3.4"},
      {{2030, 6, 9, 0, 4294967295u, "1.0.0"},
       "MoxTrace: opened 2030-06-09 +0000 pid 4294967295 MoxTrace 1.0.0"},
  };
  for (const auto& c : cases) {
    char message[trace::kMessageBufferSize];
    trace::FormatOpenNote(c.note, message);
    EXPECT_STREQ(message, c.text);
    trace::OpenNote parsed;
    const std::string line = std::string("[01:02:03:004]\t") + c.text + "\n";
    ASSERT_TRUE(trace::ParseOpenNote(line, &parsed));  // parsed.version points into it
    EXPECT_EQ(parsed.year, c.note.year);
    EXPECT_EQ(parsed.month, c.note.month);
    EXPECT_EQ(parsed.day, c.note.day);
    EXPECT_EQ(parsed.utcOffsetMinutes, c.note.utcOffsetMinutes);
    EXPECT_EQ(parsed.pid, c.note.pid);
    EXPECT_EQ(parsed.version, c.note.version);
  }
  trace::OpenNote unused;
  for (const char* bad :
       {"MoxTrace: opened 2027-1-04 +0100 pid 1 MoxTrace 1.0.0",
        "MoxTrace: opened 2027-13-04 +0100 pid 1 MoxTrace 1.0.0",
        "MoxTrace: opened 2027-01-04 0100 pid 1 MoxTrace 1.0.0",
        "MoxTrace: opened 2027-01-04 +0160 pid 1 MoxTrace 1.0.0",
        "MoxTrace: opened 2027-01-04 +0100 pid x MoxTrace 1.0.0",
        "MoxTrace: opened 2027-01-04 +0100 pid 1 MoxTrace ",
        "opened 2027-01-04 +0100 pid 1 MoxTrace 1.0.0", "MoxTrace: rotation 3"}) {
    EXPECT_FALSE(trace::ParseOpenNote(bad, &unused)) << bad;
  }
}

TEST(ConfigPath, BesideTheExecutableAndNeverCut) {
  const struct {
    std::string executable;
    char separator;
    std::string config;
  } cases[] = {
      {"/opt/app/host", '/', "/opt/app/MoxTraceCfg.ini"},
      {"C:\\Program Files\\Host\\host.exe", '\\',
       "C:\\Program Files\\Host\\MoxTraceCfg.ini"},
      {"/a/b\\c", '/', "/a/MoxTraceCfg.ini"},
      {"host", '/', "MoxTraceCfg.ini"},
      {"", '/', ""},
      {std::string(240, 'd') + "/x", '/', std::string(240, 'd') + "/MoxTraceCfg.ini"},
      {std::string(trace::kMaxConfigPath - 16, 'd') + "/x", '/',
       std::string(trace::kMaxConfigPath - 16, 'd') + "/MoxTraceCfg.ini"},
      // One character more than the longest path would be needed.
      {std::string(trace::kMaxConfigPath - 15, 'd') + "/x", '/', ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trace::ConfigPathFor(c.executable, c.separator), c.config) << c.executable;
  }
}

}  // namespace
}  // namespace moxtrace::testing
