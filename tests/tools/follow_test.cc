// `moxlog decode --follow` in the process, driven through the decoder's
// poll hook (each idle pass of the follower is one step of the test: append,
// rotate, wait) and its clock hook (each step is 100 ms), so that nothing
// waits on the wall clock. And --rotated while another thread rotates.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/TestLogs.h"
#include "tools/decode/DecodeCommand.h"
#include "trace/LogKey.h"

namespace moxtrace::tools {
namespace {

namespace fs = std::filesystem;
using moxtrace::testing::FrameRecord;
using moxtrace::testing::ReadFile;
using moxtrace::testing::TempDir;
using moxtrace::testing::TraceLineAt;
using moxtrace::testing::WriteFile;

std::string ReadBack(std::FILE* file) {
  (void)std::fflush(file);
  std::rewind(file);
  std::string text;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    text.append(chunk, n);
  }
  (void)std::fclose(file);
  return text;
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the decode on `files` with `follow`; `step(n)` is called at the n-th
// idle pass, and the decode stops once it returns false.
Outcome Decode(const std::vector<std::string>& files, bool follow, bool rotated,
               const std::function<bool(int)>& step = nullptr) {
  DecodeOptions options;
  options.key = *trace::ParseLogKeyHex(moxtrace::testing::kKeyHex);
  options.follow = follow;
  options.rotated = rotated;
  options.threads = 2;
  options.files = files;
  volatile std::sig_atomic_t stop = 0;
  options.stop = &stop;
  std::chrono::steady_clock::time_point now{};
  options.clock = [&now] { return now; };
  int polls = 0;
  options.poll = [&] {
    now += std::chrono::milliseconds(100);
    if (!step(polls++)) {
      stop = 1;
    }
  };
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Outcome outcome;
  outcome.status = DecodeFiles(options, out, err);
  outcome.out = ReadBack(out);
  outcome.err = ReadBack(err);
  return outcome;
}

// A log that a writer fills and rotates as the library does: NAME.<keep-1>
// ... NAME.1 moved one number up (the oldest removed), NAME moved to NAME.1,
// and a new NAME begun with the rotation record. Every line it writes, file
// by file, in the order the files were begun, is what a follower must show.
class RotatingLog {
 public:
  RotatingLog(fs::path path, int keep) : path_(std::move(path)), keep_(keep) {
    files_.emplace_back();
    WriteFile(path_, "");
  }

  const fs::path& path() const { return path_; }

  // Appends `count` records to NAME.
  void Append(int count) { AppendTo(path_, files_.size() - 1, count); }

  // Appends to NAME.1, as a writer that has not yet seen the rotation does.
  void AppendToMoved(int count) { AppendTo(Member(1), files_.size() - 2, count); }

  void Rotate() {
    std::error_code ignored;
    fs::remove(Member(keep_), ignored);
    for (int n = keep_ - 1; n >= 1; --n) {
      fs::rename(Member(n), Member(n + 1), ignored);
    }
    fs::rename(path_, Member(1));
    files_.emplace_back();
    ++rotations_;
    const std::string line =
        TraceLineAt(11, 0, 0, 0, "MoxTrace: rotation " + std::to_string(rotations_));
    WriteFile(path_, FrameRecord(line));
    files_.back() += line;
  }

  // The lines of the files from files[first] on.
  std::string Expected(std::size_t first = 0) const {
    std::string all;
    for (std::size_t i = first; i < files_.size(); ++i) {
      all += files_[i];
    }
    return all;
  }

  // How many of the oldest files the retention has removed.
  std::size_t FilesRemoved() const {
    const auto kept = static_cast<std::size_t>(keep_) + 1;
    return files_.size() > kept ? files_.size() - kept : 0;
  }

  fs::path Member(int n) const { return path_.string() + "." + std::to_string(n); }

 private:
  void AppendTo(const fs::path& path, std::size_t file, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      const std::string line =
          TraceLineAt(10, next_ / 60000 % 60, next_ / 1000 % 60, next_ % 1000,
                      "record " + std::to_string(next_) +
                          std::string(static_cast<std::size_t>(next_ % 90), 'p'));
      ++next_;
      bytes += FrameRecord(line);
      files_[file] += line;
    }
    WriteFile(path, bytes, /*append=*/true);
  }

  fs::path path_;
  int keep_;
  int rotations_ = 0;
  int next_ = 0;
  std::vector<std::string> files_;  // the lines of each file, oldest first
};

// Ten rotations a second (a step is 100 ms), writers still appending to the
// moved file after each, and a retention that removes files while the
// follower is still behind (with one kept file, each moved file is removed
// at the next rotation, before it has been still for long enough): every
// record of every file the set went through, once, in order.
TEST(Follow, ReadsEveryFileOfARotatingLogOnceInOrder) {
  for (const auto& [rotated, keep] :
       {std::pair{false, 3}, {true, 3}, {false, 1}, {true, 1}}) {
    SCOPED_TRACE(std::string(rotated ? "--rotated --follow" : "--follow") + ", keep " +
                 std::to_string(keep));
    TempDir dir;
    RotatingLog log(dir / "app.log", keep);
    log.Append(5);
    if (rotated) {
      // Files there before: read first, oldest first, with --rotated only.
      log.Rotate();
      log.Append(4);
      log.Rotate();
      log.Append(3);
    }
    // Files removed before following began are not read.
    const std::size_t first = log.FilesRemoved();
    const std::string before = log.Expected(first);
    constexpr int kRotations = 40;
    const Outcome outcome = Decode({log.path().string()}, true, rotated, [&](int step) {
      if (step < kRotations) {
        log.Append(step % 7);
        log.Rotate();
        log.AppendToMoved(2);
        log.Append(3);
        return true;
      }
      return step < kRotations + 10;  // time for the last files to be still
    });
    // A file rotated away and removed before it was done reads as one
    // replaced at NAME, and is said so; one rotated away is not.
    const std::string replaced =
        "moxlog: " + log.path().string() + ": replaced; following the new file\n";
    std::string err = outcome.err;
    for (std::size_t at; keep == 1 && (at = err.find(replaced)) != std::string::npos;) {
      err.erase(at, replaced.size());
    }
    EXPECT_EQ(err, "");
    EXPECT_EQ(outcome.status, 0);
    const std::string expected = log.Expected(first);
    ASSERT_EQ(outcome.out.size(), expected.size());
    EXPECT_TRUE(outcome.out == expected);
    EXPECT_EQ(outcome.out.compare(0, before.size(), before), 0);
  }
}

// A record written in two parts is waited for across polls; a torn record
// that the library's mend completes (zeros up to its length, then its
// note) is one damaged stretch, and everything around it shows once.
TEST(Follow, WaitsForARecordInPartsAndReadsAcrossAMend) {
  TempDir dir;
  const fs::path path = dir / "live.log";
  std::vector<std::string> lines;
  auto line = [&lines](int i, const std::string& text) {
    lines.push_back(TraceLineAt(12, 0, i, 0, text));
    return FrameRecord(lines.back());
  };
  WriteFile(path, line(0, "call started"));
  const std::string parts = line(1, "written in two parts");
  const std::string torn = FrameRecord(TraceLineAt(12, 0, 2, 0, std::string(510, 't')));
  std::string expectedOut;
  const Outcome outcome = Decode({path.string()}, true, false, [&](int step) {
    switch (step) {
      case 0:
        WriteFile(path, parts.substr(0, 13), true);
        return true;
      case 4:  // four polls saw the part
        WriteFile(path, parts.substr(13), true);
        return true;
      case 5:
        expectedOut = ReadFile(path);
        WriteFile(path, torn.substr(0, 64), true);
        return true;
      case 9:
        WriteFile(path, std::string(torn.size() - 64, '\0'), true);
        WriteFile(path, line(3, "after the mend"), true);
        return true;
      default:
        return step < 12;
    }
  });
  std::string all;
  for (const std::string& l : lines) {
    all += l;
  }
  EXPECT_EQ(outcome.out, all);
  EXPECT_EQ(outcome.status, 1);
  const std::size_t tornAt = expectedOut.size();
  EXPECT_EQ(outcome.err,
            "moxlog: " + path.string() + ": offset " + std::to_string(tornAt) +
                ": damaged record of 536 bytes: it does not decipher; 540 bytes "
                "skipped, reading goes on at offset " +
                std::to_string(tornAt + torn.size()) + "\n");
}

// A followed file removed is read to its end, then its name is watched;
// the file that appears there is read from its start. Each is said once.
TEST(Follow, WaitsForARemovedFileToAppearAgain) {
  TempDir dir;
  const fs::path path = dir / "gone.log";
  const std::string first = TraceLineAt(13, 0, 0, 0, "before the removal");
  const std::string late = TraceLineAt(13, 0, 1, 0, "appended after the removal");
  const std::string again = TraceLineAt(13, 0, 2, 0, "in the new file");
  WriteFile(path, FrameRecord(first));
  std::FILE* held = nullptr;
  const Outcome outcome = Decode({path.string()}, true, false, [&](int step) {
    switch (step) {
      case 0:
        held = std::fopen(path.string().c_str(), "ab");  // a writer that keeps it
        fs::remove(path);
        return true;
      case 1: {
        const std::string record = FrameRecord(late);
        (void)std::fwrite(record.data(), 1, record.size(), held);
        (void)std::fclose(held);
        return true;
      }
      case 8:
        WriteFile(path, FrameRecord(again));
        return true;
      default:
        return step < 12;
    }
  });
  EXPECT_EQ(outcome.out, first + late + again);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err,
            "moxlog: " + path.string() +
                ": removed; waiting for it to appear again\nmoxlog: " + path.string() +
                ": appeared again; following the new file\n");
}

// A member of a rotated log that cannot be read (a directory in its place)
// is said as any file that cannot be read, and the rest is read.
TEST(Follow, RotatedSaysWhichMemberCannotBeRead) {
  TempDir dir;
  const fs::path path = dir / "set.log";
  const std::string older = TraceLineAt(8, 0, 0, 0, "in NAME.2");
  const std::string current = TraceLineAt(8, 0, 2, 0, "in NAME");
  WriteFile(path.string() + ".2", FrameRecord(older));
  fs::create_directory(path.string() + ".1");
  WriteFile(path, FrameRecord(current));
  for (bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "--rotated --follow" : "--rotated");
    const Outcome outcome =
        Decode({path.string()}, follow, true, [](int step) { return step < 2; });
    EXPECT_EQ(outcome.out, older + current);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err,
              "moxlog: " + path.string() + ".1: cannot read: it is a directory\n");
  }
}

// --rotated without --follow while another thread rotates the log as fast
// as it can: each read gives one stretch of the records, each once, in
// order, never a file twice or one left out between two others.
TEST(Follow, RotatedReadsEachMemberOnceWhileFilesMove) {
  TempDir dir;
  const fs::path path = dir / "busy.log";
  constexpr int kKeep = 4;
  constexpr int kPerFile = 50;
  std::atomic<bool> done{false};
  std::atomic<int> rotations{0};
  // Each file holds the numbers of one rotation, so that the set read in
  // order is a run of consecutive numbers.
  const auto rotate = [&](int n) {
    std::error_code ignored;
    {
      const fs::path fresh = dir / "fresh";
      std::string bytes;
      for (int i = 0; i < kPerFile; ++i) {
        bytes += FrameRecord(TraceLineAt(9, 0, 0, 0, std::to_string(n * kPerFile + i)));
      }
      WriteFile(fresh, bytes);
      fs::remove(path.string() + "." + std::to_string(kKeep), ignored);
      for (int k = kKeep - 1; k >= 1; --k) {
        fs::rename(path.string() + "." + std::to_string(k),
                   path.string() + "." + std::to_string(k + 1), ignored);
      }
      fs::rename(path, path.string() + ".1", ignored);
      fs::rename(fresh, path, ignored);
    }
  };
  for (int n = 0; n <= kKeep; ++n) {
    rotate(n);
  }
  std::thread writer([&] {
    for (int n = kKeep + 1; !done; ++n) {
      rotate(n);
      ++rotations;
    }
  });
  struct Join {
    std::atomic<bool>& done;
    std::thread& thread;
    ~Join() {
      done = true;
      thread.join();
    }
  } join{done, writer};
  for (int read = 0; read < 40; ++read) {
    const Outcome outcome = Decode({path.string()}, false, true);
    std::vector<long> numbers;
    for (std::size_t at = 0; (at = outcome.out.find('\t', at)) != std::string::npos;
         ++at) {
      numbers.push_back(std::stol(outcome.out.substr(at + 1)));
    }
    ASSERT_FALSE(numbers.empty()) << outcome.err;
    for (std::size_t i = 1; i < numbers.size(); ++i) {
      ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "read " << read << ": " << outcome.out;
    }
    // A missing member (between two renames) is a note, never a failure.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
  EXPECT_GT(rotations.load(), 0);
}

}  // namespace
}  // namespace moxtrace::tools
