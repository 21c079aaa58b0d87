// The size cap: how "tracemaxsize" and "tracekeep" are read, rotation with
// its records of the library's own, streams that share a rotating file, and
// rotated names that cannot be made.
#include "trace/Rotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "DamagedFileTable.h"
#include "MoxTrace.h"
#include "TraceTestSupport.h"
#include "platform/Platform.h"
#include "trace/ModuleTable.h"
#include "trace/Notes.h"
#include "trace/RotationPolicy.h"

namespace moxtrace::testing {
namespace {

constexpr std::uint64_t kKiB = 1024;

// The message of a trace line, between its time prefix and its line feed.
std::string MessageOf(const std::string& line) {
  std::string message = line.substr(line.find('\t') + 1);
  if (!message.empty() && message.back() == '\n') {
    message.pop_back();
  }
  return message;
}

// Makes something at `path` that no log file can be opened at: a directory,
// or a FIFO where the platform has them.
bool MakeNoFileAt(const std::string& path, bool fifo) {
#ifndef _WIN32
  if (fifo) {
    return ::mkfifo(path.c_str(), 0600) == 0;
  }
#endif
  return !fifo && fs::create_directory(path);
}

class Rotation : public TraceLogTest {
 protected:
  std::string LogPath(const std::string& name) const { return Root() + name; }

  // The configuration with `extra` lines in the module's section.
  void WriteCappedConfig(TRACE_MODULE module, const std::string& fileName,
                         const std::string& extra, const std::string& global = "") const {
    WriteConfig("[GLOBALINFO]\nTraceFileRoot=$ROOT\n" + global + "[" +
                trace::ModuleName(module) +
                "]\ntracemode=open\ntracefilename=" + fileName + "\n" + extra);
  }

  // Records "<tag> <i> ..." of about 200 bytes each, numbered from `from`.
  static void WriteNumbered(TRACE_MODULE module, char tag, int from, int count) {
    const std::string padding(180, tag);
    for (int i = from; i < from + count; ++i) {
      ASSERT_EQ(MoxLog(module, TRACE_LEVEL_INFO, "%c %d %s", tag, i, padding.c_str()), 1);
    }
  }

  // The messages of NAME.<keep> ... NAME.1 NAME, in that order, each file
  // read whole by the framing.
  std::vector<std::string> ReadRotated(const std::string& name, int keep) const {
    std::vector<std::string> messages;
    for (int n = keep; n >= 0; --n) {
      const fs::path file = n == 0 ? fs::path(LogPath(name))
                                   : fs::path(trace::RotatedPath(LogPath(name), n));
      if (!fs::exists(file)) {
        continue;
      }
      for (const std::string& line : ReadTraceLines(file)) {
        messages.push_back(MessageOf(line));
      }
    }
    return messages;
  }
};

// Each note reads back as what it was formed from, whole trace line or bare
// message, and a line that differs anywhere in its fixed words is no note.
TEST(Notes, FormedNotesParseBackAndOthersDoNot) {
  char message[trace::kMessageBufferSize];
  trace::FormatRotationNote(18446744073709551615ull, message);
  EXPECT_STREQ(message, "MoxTrace: rotation 18446744073709551615");
  EXPECT_EQ(trace::RotationSequenceOf(std::string("[01:02:03:004]\t") + message + "\n"),
            18446744073709551615ull);
  trace::FormatLostRecordsNote(4294967295u, "Short write", message);
  std::uint32_t count = 0;
  EXPECT_TRUE(trace::ParseLostRecordsNote(message, &count));
  EXPECT_EQ(count, 4294967295u);
  trace::FormatTornRecordNote(5ull << 30, 3, 28, message);
  std::uint64_t at = 0;
  std::uint32_t written = 0;
  std::uint32_t size = 0;
  EXPECT_TRUE(trace::ParseTornRecordNote(message, &at, &written, &size));
  EXPECT_EQ(at, 5ull << 30);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(size, 28u);
  std::string_view reason;
  trace::FormatRotationStoppedNote("permission denied", message);
  EXPECT_TRUE(trace::ParseRotationStoppedNote(message, &reason));
  EXPECT_EQ(reason, "permission denied");
  EXPECT_FALSE(trace::ParseRotationPutOffNote(message, &reason));
  trace::FormatRotationPutOffNote("lock held", message);
  EXPECT_TRUE(trace::ParseRotationPutOffNote(message, &reason));
  EXPECT_EQ(reason, "lock held");
  trace::FormatRecordRefusedNote("lock held", message);
  EXPECT_STREQ(message, "MoxTrace: record refused: lock held");

  for (const char* other :
       {"rotation 5", "MoxTrace: rotation ", "MoxTrace: rotation 5x",
        "MoxTrace: rotation 18446744073709551616", "moxtrace: rotation 5",
        "[01:02:03:004]\tMoxTrace:rotation 5"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(trace::RotationSequenceOf(other), 0u);
    EXPECT_FALSE(trace::ParseLostRecordsNote(other, &count));
    EXPECT_FALSE(trace::ParseTornRecordNote(other, &at, &written, &size));
  }
  EXPECT_FALSE(
      trace::ParseLostRecordsNote("MoxTrace: 4294967296 records lost: x", &count));
  EXPECT_FALSE(trace::ParseTornRecordNote(
      "MoxTrace: torn record at offset 1 completed (2 of 3 bytes)", &at, &written,
      &size));
}

TEST_F(Rotation, KeysAndTheirBadValues) {
  const struct {
    const char* what;
    const char* module;  // lines of the module's section
    const char* global;  // lines of GLOBALINFO
    std::uint64_t capKiB;
    int keep;
  } cases[] = {
      {"absent: never", "", "", 0, 1},
      {"a cap", "tracemaxsize=1024\n", "", 1024, 1},
      {"zero: never", "tracemaxsize=0\n", "", 0, 1},
      {"1 KiB raised", "tracemaxsize=1\n", "", 64, 1},
      {"63 KiB raised", "tracemaxsize=63\n", "", 64, 1},
      {"64 KiB", "tracemaxsize=64\n", "", 64, 1},
      {"negative: the default", "tracemaxsize=-5\n", "", 0, 1},
      {"not a number: the default", "tracemaxsize=big\n", "", 0, 1},
      {"digits then text, as the profile reads them", "tracemaxsize=200k\n", "", 200, 1},
      {"GLOBALINFO's for all", "", "tracemaxsize=256\ntracekeep=3\n", 256, 3},
      {"the module's over GLOBALINFO's", "tracemaxsize=128\ntracekeep=2\n",
       "tracemaxsize=256\ntracekeep=3\n", 128, 2},
      {"a bad module value leaves GLOBALINFO's", "tracemaxsize=-1\ntracekeep=x\n",
       "tracemaxsize=256\ntracekeep=4\n", 256, 4},
      {"kept 0 clamped", "tracemaxsize=64\ntracekeep=0\n", "", 64, 1},
      {"kept 12 clamped", "tracemaxsize=64\ntracekeep=12\n", "", 64, 9},
      {"kept negative: the default", "tracemaxsize=64\ntracekeep=-2\n", "", 64, 1},
      {"kept 9", "tracemaxsize=64\ntracekeep=9\n", "", 64, 9},
      {"spaces around", "tracemaxsize =  100  \n tracekeep= 2\n", "", 100, 2},
      // Values past the profile's integer neither wrap nor turn rotation off.
      {"2^31 KiB", "tracemaxsize=2147483648\n", "", 2147483648u, 1},
      {"2^32 + 64 KiB: the largest, not 64", "tracemaxsize=4294967360\n", "",
       trace::kMaxCapKiB, 1},
      {"the largest", "tracemaxsize=4294967296\n", "", trace::kMaxCapKiB, 1},
      {"thirty digits: the largest", "tracemaxsize=123456789012345678901234567890\n", "",
       trace::kMaxCapKiB, 1},
      {"a huge negative: the default", "tracemaxsize=-99999999999999999999\n", "", 0, 1},
      {"kept 2^32 + 2 clamped, not 2", "tracemaxsize=64\ntracekeep=4294967298\n", "", 64,
       9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CloseMoxLogFile(VIDEO_CODER_MODULE);
    WriteCappedConfig(VIDEO_CODER_MODULE, "keys.log", c.module, c.global);
    ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
    const trace::OpenLog* record = trace::FindOpenModule(VIDEO_CODER_MODULE);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->rotation.capBytes, c.capKiB * kKiB);
    EXPECT_EQ(record->rotation.keep, c.keep);
  }
}

// Every record once, in order, each file within its cap, each rotated file
// begun by its rotation record, and the oldest beyond the kept count gone.
TEST_F(Rotation, RotatesAtTheCapKeepingTheNewestFiles) {
  WriteCappedConfig(VIDEO_CODER_MODULE, "cap.log", "tracemaxsize=64\ntracekeep=2\n");
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  constexpr int kCount = 1600;  // about 340 KiB: five rotations
  WriteNumbered(VIDEO_CODER_MODULE, 'r', 0, kCount);

  const std::string path = LogPath("cap.log");
  EXPECT_TRUE(fs::exists(trace::RotatedPath(path, 2)));
  EXPECT_FALSE(fs::exists(trace::RotatedPath(path, 3)));
  for (const std::string& file :
       {path, trace::RotatedPath(path, 1), trace::RotatedPath(path, 2)}) {
    EXPECT_LE(fs::file_size(file), 64 * kKiB) << file;
  }

  const std::vector<std::string> messages = ReadRotated("cap.log", 2);
  std::vector<std::uint64_t> sequences;
  int next = -1;
  for (const std::string& message : messages) {
    if (message.rfind("MoxTrace: rotation ", 0) == 0) {
      sequences.push_back(std::stoull(message.substr(19)));
      continue;
    }
    const int number = std::stoi(message.substr(2));
    if (next >= 0) {
      EXPECT_EQ(number, next) << "a record lost or twice";
    }
    next = number + 1;
  }
  EXPECT_EQ(next, kCount);
  // Each of the three files begins with its rotation record, in sequence.
  ASSERT_EQ(sequences.size(), 3u);
  EXPECT_EQ(sequences[1], sequences[0] + 1);
  EXPECT_EQ(sequences[2], sequences[1] + 1);
  EXPECT_EQ(MessageOf(ReadTraceLines(path).front()),
            "MoxTrace: rotation " + std::to_string(sequences[2]));
}

// Two streams of one file (two modules), written in turn: the file is
// rotated once each time, never twice, and every record of both is there
// once, whichever stream rotated and whichever followed.
TEST_F(Rotation, StreamsSharingAFileRotateItOnce) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\ntracemaxsize=64\ntracekeep=9\n"
      "[AUDIO_ENGINE_MODULE]\ntracemode=open\ntracefilename=shared.log\n"
      "[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=shared.log\n");
  ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0);
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  constexpr int kEach = 900;  // about 380 KiB in all: six rotations
  for (int i = 0; i < kEach; i += 10) {
    WriteNumbered(AUDIO_ENGINE_MODULE, 'a', i, 10);
    WriteNumbered(VIDEO_CODER_MODULE, 'v', i, 10);
  }
  const std::vector<std::string> messages = ReadRotated("shared.log", 9);
  std::multiset<std::uint64_t> sequences;
  std::vector<std::string> records;
  for (const std::string& message : messages) {
    if (message.rfind("MoxTrace: rotation ", 0) == 0) {
      sequences.insert(std::stoull(message.substr(19)));
    } else {
      records.push_back(message);
    }
  }
  ExpectTaggedRecordsInOrder(records, kEach);
  ASSERT_GE(sequences.size(), 5u);
  std::uint64_t expected = 1;
  for (const std::uint64_t sequence : sequences) {
    EXPECT_EQ(sequence, expected++) << "a rotation made twice or skipped";
  }
}

// A rotated name that cannot be made: logging goes on in the current file,
// and one record says why rotation stopped.
TEST_F(Rotation, ARotatedNameThatCannotBeMadeStopsRotationOnly) {
  const struct {
    const char* what;
    std::string fileName;
    const char* reason;
    int directoryAt;  // the rotated name (0: the new file's) in the way, or -1
  } cases[] = {
      {"a directory in the way", "dir.log", "a directory is in the way", 1},
      {"a directory where the new file is made", "dir0.log", "a directory is in the way",
       0},
      // The log's name is as long as a file name may be (255 characters),
      // so NAME.0 and NAME.1 are longer than any file system takes.
      {"path too long", std::string(255 - 4, 'p') + ".log", "path too long", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CloseMoxLogFile(VIDEO_CODER_MODULE);
    const std::string path = LogPath(c.fileName);
    if (c.directoryAt >= 0) {
      fs::create_directories(trace::RotatedPath(path, c.directoryAt) + "/inside");
    }
    WriteCappedConfig(VIDEO_CODER_MODULE, c.fileName, "tracemaxsize=64\n");
    ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
    constexpr int kCount = 700;  // about 150 KiB, past the cap twice
    WriteNumbered(VIDEO_CODER_MODULE, 's', 0, kCount);
    const std::vector<std::string> lines = ReadTraceLines(path);
    int stopped = 0;
    int records = 0;
    for (const std::string& line : lines) {
      const std::string message = MessageOf(line);
      if (message.rfind("MoxTrace: ", 0) == 0) {
        EXPECT_EQ(message, std::string("MoxTrace: rotation stopped: ") + c.reason);
        ++stopped;
      } else {
        EXPECT_EQ(std::stoi(message.substr(2)), records++);
      }
    }
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(records, kCount);
  }
}

// Two streams of one file that keep 9 and 2 rotated files: the first fills
// NAME.1 to NAME.9, then one rotation by the second removes the oldest
// files beyond its count, never one from the middle. Read oldest first,
// what stays is one run of the numbers that ends with the newest record,
// and every file begins with its rotation record, numbered on.
TEST_F(Rotation, MixedKeptCountsRemoveOnlyTheOldest) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\ntracemaxsize=64\n"
      "[AUDIO_ENGINE_MODULE]\ntracemode=open\ntracefilename=mixed.log\ntracekeep=9\n"
      "[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=mixed.log\ntracekeep=2\n");
  ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0);
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  const std::string path = LogPath("mixed.log");
  ASSERT_EQ(trace::FindOpenModule(AUDIO_ENGINE_MODULE)->rotation.keep, 9);
  ASSERT_EQ(trace::FindOpenModule(VIDEO_CODER_MODULE)->rotation.keep, 2);
  int next = 0;
  while (!fs::exists(trace::RotatedPath(path, 9))) {
    ASSERT_LT(next, 10000) << "NAME.9 never made";
    WriteNumbered(AUDIO_ENGINE_MODULE, 'n', next++, 1);
  }
  // The second stream writes until its first rotation.
  const int nineFilled = next;
  while (fs::exists(trace::RotatedPath(path, 3))) {
    ASSERT_LT(next, nineFilled + 1000) << "the second stream never rotated";
    WriteNumbered(VIDEO_CODER_MODULE, 'n', next++, 1);
  }
  for (int n = 3; n <= trace::kMaxKeep; ++n) {
    EXPECT_FALSE(fs::exists(trace::RotatedPath(path, n))) << n;
  }
  ASSERT_TRUE(fs::exists(trace::RotatedPath(path, 2)));
  int expected = -1;
  std::uint64_t sequence = 0;
  for (int n = 2; n >= 0; --n) {
    const std::vector<std::string> lines =
        ReadTraceLines(n == 0 ? path : trace::RotatedPath(path, n));
    ASSERT_FALSE(lines.empty());
    const std::uint64_t first = trace::RotationSequenceOf(lines.front());
    ASSERT_NE(first, 0u) << n << ": the first record is no rotation record";
    if (sequence != 0) {
      EXPECT_EQ(first, sequence + 1);
    }
    sequence = first;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const int number = std::stoi(MessageOf(lines[i]).substr(2));
      if (expected >= 0) {
        ASSERT_EQ(number, expected) << "a record from the middle removed";
      }
      expected = number + 1;
    }
  }
  EXPECT_EQ(expected, next);
  EXPECT_EQ(sequence, 10u);  // nine rotations by the first stream, one by the second
}

// The number of a new file carries on from the set whatever came before:
// records of other streams at the front of an old file, a rotation killed
// after its last rename (nothing at NAME; its new file ready at NAME.0, put
// in place by the next open, or gone, and NAME begun by an open or by a
// stream that follows), a stale NAME.0 beside a NAME.
TEST_F(Rotation, NumbersCarryOnAcrossKillsAndOtherStreams) {
  const std::string path = LogPath("numbers.log");
  const auto record = [](const std::string& message) {
    const std::string line = "[01:02:03:004]\t" + message + "\n";
    uint8_t bytes[trace::kMaxRecordSize];
    const std::size_t size =
        trace::EncodeRecord(line.data(), line.size(), kTestKey, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), size);
  };
  const struct {
    const char* what;
    std::string name;        // what NAME holds, when nameThere
    std::string rotated1;    // NAME.1
    std::string made;        // NAME.0, or nothing there
    std::uint64_t expected;  // the number NAME is first seen to begin with
    bool nameThere;
    bool streamFollows;  // the module is open on a file then moved away
  } cases[] = {
      {"a rotation record behind records of other streams (an earlier version), "
       "a stale NAME.0",
       record("other") + record("other") + record("MoxTrace: rotation 41") + record("x"),
       "", record("MoxTrace: rotation 99"), 42, true, false},
      {"killed after its last rename, its new file put in place by an open", "",
       record("MoxTrace: rotation 7") + record("old"), record("MoxTrace: rotation 8"), 8,
       false, false},
      {"killed after its last rename, its new file gone, NAME begun by an open", "",
       record("MoxTrace: rotation 7") + record("old"), "", 9, false, false},
      {"killed after its last rename, its new file put in place by a following stream",
       "", record("MoxTrace: rotation 7") + record("old"),
       record("MoxTrace: rotation 8") + record("ready"), 8, false, true},
      {"killed after its last rename, its new file gone, NAME begun by a following "
       "stream",
       "", record("MoxTrace: rotation 7") + record("old"), "", 8, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CloseMoxLogFile(VIDEO_CODER_MODULE);
    for (int n = 0; n <= trace::kMaxKeep; ++n) {
      fs::remove(n == 0 ? path : trace::RotatedPath(path, n));
    }
    WriteCappedConfig(VIDEO_CODER_MODULE, "numbers.log",
                      "tracemaxsize=64\ntracekeep=3\n");
    if (c.streamFollows) {
      // Open on NAME, then everything moves as a rotation in another
      // process would have left it, killed before its new file.
      ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
      fs::rename(path, trace::RotatedPath(path, 2));
    }
    if (!c.made.empty()) {
      std::ofstream(trace::RotatedPath(path, 0), std::ios::binary) << c.made;
    }
    if (c.nameThere) {
      std::ofstream(path, std::ios::binary) << c.name;
    }
    if (!c.rotated1.empty()) {
      std::ofstream(trace::RotatedPath(path, 1), std::ios::binary) << c.rotated1;
    }
    if (!c.streamFollows) {
      ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
    }
    // Written until NAME begins with a rotation record (at once, or after
    // the stream's first rotation).
    std::uint64_t first = 0;
    for (int i = 0; i < 2000 && first == 0; ++i) {
      WriteNumbered(VIDEO_CODER_MODULE, 'c', i, 1);
      const std::vector<std::string> lines = ReadTraceLines(path);
      first = lines.empty() ? 0 : trace::RotationSequenceOf(lines.front());
    }
    EXPECT_EQ(first, c.expected);
    EXPECT_FALSE(fs::exists(trace::RotatedPath(path, 0))) << "NAME.0 left";
  }
}

// A stream still on a file two rotations old, while another process's
// rotation of the newer file is between its last two renames (nothing at
// NAME, the new file ready at NAME.0, that rotation's lock held on NAME.1):
// the stream waits for that lock, not for its own file's, which no one
// holds. Making a new file there instead removed the ready one, whose
// rotation then went on in a file no longer at any name, and put a file of
// its own at NAME, behind which the rotation record came among records.
TEST_F(Rotation, AStreamBehindWaitsForTheRotationUnderWay) {
  const std::string path = LogPath("behind.log");
  WriteCappedConfig(VIDEO_CODER_MODULE, "behind.log", "tracemaxsize=64\ntracekeep=3\n");
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  WriteNumbered(VIDEO_CODER_MODULE, 'b', 0, 1);
  // Two rotations by another process: the stream's file to NAME.2, the
  // second rotation's moved file at NAME.1 with its lock held, its new
  // file at NAME.0.
  fs::rename(path, trace::RotatedPath(path, 2));
  const auto make = [&](int n, const char* message) {
    uint8_t bytes[trace::kMaxRecordSize];
    const std::size_t size = trace::EncodeNoteRecord(message, kTestKey, bytes);
    std::ofstream(trace::RotatedPath(path, n), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  };
  make(1, "MoxTrace: rotation 1");
  make(0, "MoxTrace: rotation 2");
  const std::unique_ptr<platform::AppendFile> rotating = platform::OpenAppendFile(
      trace::RotatedPath(path, 1), platform::AppendOpen::kExisting);
  ASSERT_TRUE(rotating);
  platform::WaitBudget budget;
  ASSERT_TRUE(rotating->LockRotation(budget));
  platform::FileIdentity ready;
  ASSERT_TRUE(platform::PathIdentity(trace::RotatedPath(path, 0), &ready));

  WriteNumbered(VIDEO_CODER_MODULE, 'b', 1, 1);
  EXPECT_FALSE(fs::exists(path)) << "a file made in the way of the rotation";
  platform::FileIdentity stillReady;
  ASSERT_TRUE(platform::PathIdentity(trace::RotatedPath(path, 0), &stillReady))
      << "the rotation's new file removed";
  EXPECT_TRUE(stillReady == ready);

  // The rotation ends; the stream follows it into its new file.
  ASSERT_EQ(platform::RenameNoReplace(trace::RotatedPath(path, 0), path),
            platform::RenameResult::kDone);
  rotating->ReleaseRotation();
  WriteNumbered(VIDEO_CODER_MODULE, 'b', 2, 1);
  const std::vector<std::string> lines = ReadTraceLines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(trace::RotationSequenceOf(lines[0]), 2u);
  EXPECT_EQ(MessageOf(lines[1]).substr(0, 4), "b 2 ");
  std::vector<std::string> older;
  for (const std::string& line : ReadTraceLines(trace::RotatedPath(path, 2))) {
    if (MessageOf(line).rfind("b ", 0) == 0) {
      older.push_back(MessageOf(line).substr(0, 4));
    }
  }
  EXPECT_EQ(older, (std::vector<std::string>{"b 0 ", "b 1 "}));
}

// A torn record that a killed stream left at the end of a rotated file, or
// at the end of NAME just before a rotation moves it, is completed with
// its note: by the next open of the module, or by the rotation itself when
// no other stream has the file open.
TEST_F(Rotation, RotatedTornTailsAreCompleted) {
  const std::string path = LogPath("tails.log");
  const std::string torn = damaged::LongRecord().substr(0, 64);
  const auto expectMended = [&](const std::string& file, std::uint64_t at) {
    const std::string bytes = ReadFileBytes(file);
    const SearchedLog log = ReadSearching(bytes);
    EXPECT_EQ(log.damaged, 1) << file;
    bool noted = false;
    for (const std::string& line : log.lines) {
      std::uint64_t noteAt = 0;
      std::uint32_t written = 0;
      std::uint32_t size = 0;
      noted = noted || (trace::ParseTornRecordNote(line, &noteAt, &written, &size) &&
                        noteAt == at && written == 64 && size == 540);
    }
    EXPECT_TRUE(noted) << file;
  };
  WriteCappedConfig(VIDEO_CODER_MODULE, "tails.log", "tracemaxsize=64\ntracekeep=3\n");
  // By an open: NAME.1 and NAME.3 torn at their ends.
  std::string whole;
  for (int i = 0; i < 5; ++i) {
    whole += damaged::Record(damaged::Line("old " + std::to_string(i)), damaged::kKey);
  }
  for (int n : {1, 3}) {
    std::ofstream(trace::RotatedPath(path, n), std::ios::binary) << whole + torn;
  }
  ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
  for (int n : {1, 3}) {
    expectMended(trace::RotatedPath(path, n), whole.size());
  }
  // By a rotation: NAME near its cap, then another stream's torn record.
  const std::uint64_t cap = 64 * kKiB;
  int i = 0;
  // Stopped where the torn part and one record (214 bytes or more) take the
  // file past its cap.
  while (fs::file_size(path) + torn.size() + 200 <= cap) {
    WriteNumbered(VIDEO_CODER_MODULE, 't', i++, 1);
  }
  const std::uint64_t at = fs::file_size(path);
  std::ofstream(path, std::ios::binary | std::ios::app) << torn;
  const std::uint64_t rotatedBefore = fs::file_size(trace::RotatedPath(path, 1));
  WriteNumbered(VIDEO_CODER_MODULE, 't', i++, 1);
  ASSERT_NE(fs::file_size(trace::RotatedPath(path, 1)), rotatedBefore) << "no rotation";
  expectMended(trace::RotatedPath(path, 1), at);
}

// Nothing can be a file at NAME after the stream's file was moved away (a
// directory made there, a FIFO): one "rotation stopped" record in the file
// the stream has, records refused (counted) instead of taking that file
// past its bound, and logging in a new NAME once the path is free again,
// the lost-records record first after the rotation record.
TEST_F(Rotation, NoFileAtTheNameKeepsTheBound) {
  const struct {
    const char* what;
    bool fifo;
  } cases[] = {
      {"a directory made at NAME", false},
#ifndef _WIN32
      {"a FIFO made at NAME", true},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CloseMoxLogFile(VIDEO_CODER_MODULE);
    const std::string path = LogPath(c.fifo ? "fifo.log" : "dir.log");
    WriteCappedConfig(VIDEO_CODER_MODULE, c.fifo ? "fifo.log" : "dir.log",
                      "tracemaxsize=64\ntracekeep=2\n");
    ASSERT_EQ(OpenMoxLogFile(VIDEO_CODER_MODULE), 0);
    WriteNumbered(VIDEO_CODER_MODULE, 'd', 0, 10);
    // Moved away as a rotation of another process moves it, then the
    // name is taken.
    fs::rename(path, trace::RotatedPath(path, 1));
    ASSERT_TRUE(MakeNoFileAt(path, c.fifo));
    clock_.ticks += trace::kRecheckMs;
    int refused = 0;
    for (int i = 10; i < 1000; ++i) {  // about 200 KiB, three caps
      refused += MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "d %d %s", i,
                        std::string(180, 'd').c_str()) == 0;
    }
    const std::uint64_t bound = 64 * kKiB + trace::kRecheckBytes + trace::kMaxRecordSize;
    EXPECT_LE(fs::file_size(trace::RotatedPath(path, 1)), bound);
    EXPECT_GT(refused, 0);
    int stopped = 0;
    for (const std::string& line : ReadTraceLines(trace::RotatedPath(path, 1))) {
      std::string_view reason;
      stopped += trace::ParseRotationStoppedNote(line, &reason) ? 1 : 0;
    }
    EXPECT_EQ(stopped, 1);
    // The path free again: the next look begins NAME.
    fs::remove(path);
    clock_.ticks += trace::kRecheckMs;
    ASSERT_EQ(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "after"), 1);
    const std::vector<std::string> lines = ReadTraceLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(trace::RotationSequenceOf(lines[0]), 1u);
    std::uint32_t lost = 0;
    EXPECT_TRUE(trace::ParseLostRecordsNote(lines[1], &lost));
    EXPECT_EQ(lost, static_cast<std::uint32_t>(refused));
    EXPECT_EQ(MessageOf(lines[2]), "after");
  }
}

}  // namespace
}  // namespace moxtrace::testing
