// moxlog.exe, the Windows build of the reader, run under Wine: what differs
// from Linux (the wide command line and paths, standard error through the
// key mask's pipe, --grep as fixed strings, logs opened with share-delete)
// and what must not (its answers, held to the Linux moxlog's on the same
// files). The compatibility corpus runs against it too (compat_corpus_test.cc,
// the cases MoxlogExe/CompatCorpus.*).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tools/MoxlogRun.h"
#include "tools/TestLogs.h"

namespace moxtrace::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(MOXTRACE_COMPAT_DATA) / "inputs";
const fs::path kHostDir = MOXTRACE_EXE_HOST_DIR;

// moxlog.exe's output is compared byte for byte, so the Wine runner passes
// it as it is, for every case of this program (the corpus's too). Set
// before main, before any thread; the programs inherit it.
const bool kWineBytes = ::setenv("MOXTRACE_WINE_BYTES", "1", 1) == 0;

class MoxlogExe : public ::testing::Test {
 protected:
  // A copy of the corpus's inputs, the working directory of each run.
  MoxlogExe() { fs::copy(kCorpus, dir_ / "inputs", fs::copy_options::recursive); }

  ProgramSetup Setup(const std::string& key = kKeyHex) const {
    ProgramSetup setup;
    setup.workDir = dir_.path();
    setup.cwd = dir_ / "inputs";
    setup.logKey = key;
    return setup;
  }

  ProgramResult Exe(const std::vector<std::string>& args,
                    const std::string& key = kKeyHex) const {
    return RunMoxlog(args, Setup(key));
  }

  ProgramResult Linux(const std::vector<std::string>& args,
                      const std::string& key = kKeyHex) const {
    return RunProgram(MOXTRACE_LINUX_MOXLOG, args, Setup(key));
  }

  // The same command through both builds: the same bytes out, the same
  // messages, the same status.
  void ExpectSameAsLinux(const std::vector<std::string>& args) const {
    const ProgramResult exe = Exe(args);
    const ProgramResult linux = Linux(args);
    EXPECT_EQ(exe.status, linux.status);
    EXPECT_EQ(exe.out, linux.out);
    EXPECT_EQ(exe.err, linux.err);
  }

  fs::path Inputs() const { return dir_ / "inputs"; }

  TempDir dir_;
};

// The messages of trace lines: what follows the time prefix's tab.
std::vector<std::string> Messages(const std::string& text) {
  std::vector<std::string> messages;
  for (const std::string& line : OutputLines(text)) {
    const std::size_t tab = line.find('\t');
    messages.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
  }
  return messages;
}

// What exe_log_host writes.
std::vector<std::string> HostRecords(int first, int last, bool padded = false) {
  std::vector<std::string> records;
  for (int n = first; n <= last; ++n) {
    records.push_back("host record " + std::to_string(n) +
                      (padded ? " " + std::string(400, '.') : ""));
  }
  return records;
}

// The path as a Windows program under Wine names it: the Z: drive is the
// Linux root.
std::string WindowsPath(const fs::path& path) {
  std::string windows = "Z:" + fs::absolute(path).lexically_normal().string();
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

TEST_F(MoxlogExe, ImportsOnlyTheSystemsDlls) {
  ASSERT_TRUE(kWineBytes);
  // Linked statically: no libstdc++, libgcc or winpthread DLL to ship.
  const std::string command =
      std::string("'") + MOXTRACE_MINGW_OBJDUMP + "' -p '" + MOXLOG_EXE + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> dlls;
  std::array<char, 512> line{};
  while (std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr) {
    const std::string text(line.data());
    const std::size_t at = text.find("DLL Name: ");
    if (at != std::string::npos) {
      dlls.insert(text.substr(at + 10, text.find_first_of("\r\n", at) - at - 10));
    }
  }
  ASSERT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(dlls, (std::set<std::string>{"KERNEL32.dll", "SHELL32.dll", "msvcrt.dll"}));
}

TEST_F(MoxlogExe, MasksKeysOnStandardError) {
  const std::string key = kKeyHex;
  std::string upper = key;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  const struct {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"a key quoted by the parser", {"decode", "--threads", key, "audio_engine.log"}},
      {"a key in upper case, spaced",
       {"decode", "--threads", upper.substr(0, 16) + " " + upper.substr(16),
        "audio_engine.log"}},
      // The message is longer than one read of the pipe between the stream
      // and the mask, so that the key may arrive in two pieces.
      {"a key past 4 KiB of a message",
       {"decode", std::string(4085, 'x') + key + ".log"}},
      // Twelve digits of the key in force (from MOXTRACE_LOG_KEY).
      {"a part of the key in force", {"decode", "k" + key.substr(0, 12) + ".log"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult result = Exe(c.args);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find("[key]"), std::string::npos) << result.err;
    std::string lower = result.err;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    lower.erase(std::remove(lower.begin(), lower.end(), ' '), lower.end());
    EXPECT_EQ(lower.find(key.substr(0, 8)), std::string::npos) << result.err;
    EXPECT_EQ(lower.find(key.substr(12, 8)), std::string::npos) << result.err;
  }
}

TEST_F(MoxlogExe, ReadsFilesOfAnyScript) {
  const std::string folder = "Папка ログ";
  const std::string name = folder + "/журнал 日本語 음성.log";
  fs::create_directory(Inputs() / fs::u8path(folder));
  fs::copy_file(Inputs() / "audio_engine.log", Inputs() / fs::u8path(name));
  const std::string plain = ReadFile(kCorpus / ".." / "expected" / "plain.out");

  const ProgramResult byName = Exe({"decode", name});
  EXPECT_EQ(byName.status, 0) << byName.err;
  EXPECT_EQ(byName.out, plain);

  const ProgramResult byFolder = Exe({"decode", folder});
  EXPECT_EQ(byFolder.status, 0) << byFolder.err;
  EXPECT_EQ(byFolder.out, plain);

  // The name comes back in UTF-8 wherever moxlog.exe quotes it.
  const ProgramResult json = Exe({"decode", "--json", name});
  ASSERT_EQ(json.status, 0) << json.err;
  const std::vector<std::string> lines = OutputLines(json.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(nlohmann::json::parse(lines.front()).at("file"), name);
  const ProgramResult labelled = Exe({"decode", "--json", folder});
  ASSERT_EQ(labelled.status, 0) << labelled.err;
  EXPECT_EQ(nlohmann::json::parse(OutputLines(labelled.out).front()).at("client"),
            folder);

  // A key file and a page of such names, read and written through the
  // wide calls too.
  const std::string keyFile = folder + "/ключ 鍵.key";
  WriteFile(Inputs() / fs::u8path(keyFile), std::string(kKeyHex) + "\n");
  const ProgramResult keyed = Exe({"decode", "--key-file", keyFile, name}, /*key=*/"");
  EXPECT_EQ(keyed.status, 0) << keyed.err;
  EXPECT_EQ(keyed.out, plain);
  const std::string page = folder + "/отчёт 報告.html";
  const ProgramResult report = Exe({"report", "--html", page, "report_calls.log"});
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_TRUE(fs::exists(Inputs() / fs::u8path(page)));

  const std::string missing = folder + "/нет 文件.log";
  const ProgramResult absent = Exe({"decode", missing});
  EXPECT_EQ(absent.status, 2);
  EXPECT_NE(absent.err.find(missing), std::string::npos) << absent.err;
}

TEST_F(MoxlogExe, GrepTakesFixedStringsAndRefusesExpressions) {
  // Fixed strings mean the same to RE2: the Linux moxlog's answer holds.
  for (const char* pattern :
       {"record 3", "record 3|record 5|nowhere", "|", "record 1|"}) {
    SCOPED_TRACE(pattern);
    ExpectSameAsLinux({"decode", "--grep", pattern, "damaged.log"});
  }
  // A pattern of non-ASCII text reaches the matcher as UTF-8.
  ExpectSameAsLinux({"decode", "--grep", "nowhere|bytes é", "audio_engine.log"});
  const std::string kRefused = ".[]()*+?{}^$\\";
  for (const char c : kRefused) {
    const std::string pattern = std::string("record ") + c + "3";
    SCOPED_TRACE(pattern);
    const ProgramResult result = Exe({"decode", "--grep", pattern, "damaged.log"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(std::string("--grep: '") + c + "' (character 8)"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("fixed strings joined by '|'"), std::string::npos)
        << result.err;
  }
}

TEST_F(MoxlogExe, ReportsInFourFormatsAsOnLinux) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"report", "report_calls.log"},
        std::vector<std::string>{"report", "--json", "report_calls.log"},
        std::vector<std::string>{"report", "--csv", "report_calls.log"},
        std::vector<std::string>{"report", "--record", "--csv", "calls.rec"}}) {
    SCOPED_TRACE(args[1]);
    ExpectSameAsLinux(args);
  }
  const ProgramResult exe = Exe({"report", "--html", "exe.html", "report_calls.log"});
  const ProgramResult linux =
      Linux({"report", "--html", "linux.html", "report_calls.log"});
  EXPECT_EQ(exe.status, 0) << exe.err;
  EXPECT_EQ(exe.status, linux.status);
  EXPECT_EQ(exe.err, linux.err);
  const std::string page = ReadFile(Inputs() / "exe.html");
  EXPECT_NE(page.find("<html"), std::string::npos);
  EXPECT_EQ(page, ReadFile(Inputs() / "linux.html"));
}

TEST_F(MoxlogExe, MergesAndFiltersByTimeAsOnLinux) {
  // Both builds read the same files, so the modification times that date
  // their records are the same too.
  // (A folder's files are named with Windows's separator in JSON.)
  ExpectSameAsLinux({"decode", "--merge", "audio_engine.log", "rotated"});
  ExpectSameAsLinux({"decode", "--merge", "--json", "audio_engine.log", "damaged.log"});
  ExpectSameAsLinux(
      {"decode", "--since", "10:00:04.500", "--until", "10:00:08", "damaged.log"});
}

// MoxTraceCfg.ini beside the host: the audio engine's log `app.log` in
// `root`, capped at `maxKib` KiB (0: never rotated; the smallest cap is 64)
// with 9 older files kept.
void ConfigureHost(const fs::path& root, int maxKib) {
  WriteFile(
      kHostDir / "MoxTraceCfg.ini",
      "[GLOBALINFO]\r\nTraceFileRoot=" + WindowsPath(root) +
          "\\\r\n[AUDIO_ENGINE_MODULE]\r\ntracemode=open\r\ntracefilename=app.log\r\n"
          "tracemaxsize=" +
          std::to_string(maxKib) + "\r\ntracekeep=9\r\n");
}

ProgramResult RunHost(const fs::path& work, int first, int count, bool padded = false) {
  ProgramSetup setup;
  setup.workDir = work;
  setup.cwd = kHostDir;
  setup.logKey = kKeyHex;
  std::vector<std::string> args{(kHostDir / "exe_log_host.exe").string(),
                                std::to_string(first), std::to_string(count)};
  if (padded) {
    args.emplace_back("padded");
  }
  return RunProgram(MOXTRACE_WINE_RUN, args, setup);
}

TEST_F(MoxlogExe, ReadsTheLogTheDllWrote) {
  const fs::path logs = dir_ / "logs";
  fs::create_directory(logs);
  ConfigureHost(logs, 0);
  const ProgramResult host = RunHost(dir_.path(), 1, 25);
  ASSERT_EQ(host.status, 0) << host.out << host.err;
  ASSERT_EQ(host.out.rfind("done", 0), 0u) << host.out;

  const std::vector<std::string> args{"decode", (logs / "app.log").string()};
  const ProgramResult exe = Exe(args);
  EXPECT_EQ(exe.status, 0) << exe.err;
  EXPECT_EQ(Messages(exe.out), HostRecords(1, 25));
  const ProgramResult linux = Linux(args);
  EXPECT_EQ(exe.out, linux.out);
}

// moxlog.exe --follow with its standard output read through a pipe as it
// comes; killed, with the Wine processes of its group, at the end.
class Follower {
 public:
  Follower(const std::vector<std::string>& args, const fs::path& cwd) {
    int ends[2];
    if (::pipe(ends) != 0) {
      return;
    }
    const std::vector<std::string> all = MoxlogArguments(args);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(MOXLOG_PATH));
    for (const std::string& arg : all) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::dup2(ends[1], 1);
      ::close(ends[0]);
      ::close(ends[1]);
      if (::chdir(cwd.c_str()) != 0) {
        ::_exit(124);
      }
      ::setenv("MOXTRACE_LOG_KEY", kKeyHex, 1);
      ::execv(MOXLOG_PATH, argv.data());
      ::_exit(127);
    }
    ::close(ends[1]);
    out_ = ends[0];
  }
  ~Follower() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) {
      ::close(out_);
    }
  }
  Follower(const Follower&) = delete;
  Follower& operator=(const Follower&) = delete;

  // Reads until a line ends with `text`; false when the output ends first.
  // Blocks meanwhile: the test's timeout bounds it.
  bool ReadUntil(const std::string& text) {
    for (;;) {
      for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        lines_.push_back(line);
        if (line.size() >= text.size() &&
            line.compare(line.size() - text.size(), text.size(), text) == 0) {
          return true;
        }
      }
      char buffer[4096];
      const ssize_t got = out_ < 0 ? -1 : ::read(out_, buffer, sizeof buffer);
      if (got <= 0) {
        return false;
      }
      pending_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  std::vector<std::string> lines_;
};

TEST_F(MoxlogExe, FollowingALogNeverStopsItsRotation) {
  const fs::path logs = dir_ / "logs";
  fs::create_directory(logs);
  ConfigureHost(logs, 64);  // 150 to 300 padded records a file
  ASSERT_EQ(RunHost(dir_.path(), 1, 10, true).status, 0);

  Follower follower({"decode", "--follow", (logs / "app.log").string()}, Inputs());
  // From here moxlog.exe holds app.log open.
  ASSERT_TRUE(follower.ReadUntil("\thost record 10 " + std::string(400, '.')));

  const ProgramResult host = RunHost(dir_.path(), 11, 790, true);
  ASSERT_EQ(host.status, 0) << host.out << host.err;
  // Rotated while held: a handle without share-delete would have kept the
  // name taken, and the rotation put off for as long as it is held.
  EXPECT_TRUE(fs::exists(logs / "app.log.1"));
  EXPECT_TRUE(fs::exists(logs / "app.log.2"));
  // And moxlog.exe followed the name into the new file.
  EXPECT_TRUE(follower.ReadUntil("\thost record 800 " + std::string(400, '.')));

  const ProgramResult all = Exe({"decode", "--rotated", (logs / "app.log").string()});
  EXPECT_EQ(all.status, 0) << all.err;
  std::vector<std::string> records;
  for (const std::string& message : Messages(all.out)) {
    EXPECT_EQ(message.find("put off"), std::string::npos) << message;
    if (message.rfind("MoxTrace: ", 0) != 0) {
      records.push_back(message);
    }
  }
  EXPECT_EQ(records, HostRecords(1, 800, true));
}

}  // namespace
}  // namespace moxtrace::testing
