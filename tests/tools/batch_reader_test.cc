// The fast path of the reader against the serial one: the pool keeps the
// order, the JSON text matches nlohmann's, and the batch reader gives the
// serial reader's output byte for byte on every path and thread count,
// stopping at damage, bad lengths and cut-off records exactly where the
// serial reader has to take up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tools/TestLogs.h"
#include "tools/batch/BatchReader.h"
#include "tools/decipher/Implementations.h"
#include "tools/decode/MergeStream.h"
#include "tools/frame/RecordScanner.h"
#include "tools/key/KeySource.h"
#include "tools/output/JsonFormat.h"
#include "tools/output/JsonText.h"
#include "tools/output/PlainFormat.h"
#include "tools/output/RecordPrinter.h"
#include "tools/parallel/WorkerPool.h"

namespace moxtrace::tools {
namespace {

using moxtrace::testing::FrameRecord;
using moxtrace::testing::TraceLineAt;

// --- The pool ---------------------------------------------------------------

class Squaring final : public parallel::Task {
 public:
  void Run() override {
    // Uneven work, so that later tasks often finish first.
    std::this_thread::sleep_for(std::chrono::microseconds((input * 7919) % 300));
    output = input * input;
  }
  int input = 0;
  int output = 0;
};

TEST(WorkerPool, ResultsComeBackInOrderWhateverTheThreads) {
  for (unsigned threads : {0u, 1u, 2u, 4u, 9u}) {
    parallel::WorkerPool pool(threads);
    std::vector<Squaring> ring(5);
    std::vector<int> results;
    constexpr int kTasks = 300;
    for (int i = 0; i < kTasks + 5; ++i) {
      Squaring& slot = ring[static_cast<std::size_t>(i) % ring.size()];
      if (i >= 5) {
        pool.Wait(slot);
        results.push_back(slot.output);
      }
      if (i < kTasks) {
        slot.input = i;
        pool.Submit(slot);
      }
    }
    ASSERT_EQ(results.size(), static_cast<std::size_t>(kTasks)) << threads;
    for (int i = 0; i < kTasks; ++i) {
      ASSERT_EQ(results[static_cast<std::size_t>(i)], i * i) << threads << " threads";
    }
  }
}

TEST(WorkerPool, FinishesQueuedTasksBeforeItGoes) {
  std::vector<Squaring> tasks(50);
  {
    parallel::WorkerPool pool(3);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      tasks[i].input = static_cast<int>(i) + 1;
      pool.Submit(tasks[i]);
    }
  }
  for (const Squaring& task : tasks) {
    EXPECT_EQ(task.output, task.input * task.input);
  }
}

// --- JSON text --------------------------------------------------------------

std::string Nlohmann(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false,
                                   nlohmann::json::error_handler_t::replace);
}

std::string Ours(const std::string& text) {
  output::ByteBuffer buffer;
  output::AppendJsonString(text, &buffer);
  return std::string(buffer.view());
}

TEST(JsonText, EscapesAndReplacesAsNlohmannDoes) {
  const std::string cases[] = {
      "",
      "plain text",
      "quote \" backslash \\ slash /",
      std::string("\0\x01\x1f\x7f", 4),
      "\b\f\n\r\t",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",  // 2, 3 and 4 bytes
      "\xC0\x80",                                   // overlong
      "\xE0\x80\x80",                               // overlong, three bytes
      "\xED\xA0\x80",                               // a surrogate
      "\xF4\x90\x80\x80",                           // beyond U+10FFFF
      "\xF5\x80",
      "\x80 lone continuation",
      "cut at the end \xE2\x82",
      "cut in the middle \xE2\x82 of it",
      "\xF0\x9F\x98",
      "\xC3",
      "\xFF\xFE",
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(Ours(text), Nlohmann(text)) << ::testing::PrintToString(text);
  }
}

TEST(JsonText, ABytePastCopyingAtEveryPlaceOfAPlainRun) {
  // Plain runs are copied in blocks: a byte that needs escaping, replacing
  // or checking is caught wherever it falls in or after a block.
  const std::string specials[] = {
      "\"",   "\\",       std::string(1, '\0'), "\x1f", " ",
      "\x7f", "\xC3\xA9", "\xE2\x82\xAC",       "\xFF", "\xF0\x9F\x98\x80"};
  for (const std::string& special : specials) {
    for (std::size_t at = 0; at <= 20; ++at) {
      std::string text(24, 'a');
      text.insert(at, special);
      EXPECT_EQ(Ours(text), Nlohmann(text)) << ::testing::PrintToString(text);
      text.resize(at + special.size());  // the byte last, after whole blocks
      EXPECT_EQ(Ours(text), Nlohmann(text)) << ::testing::PrintToString(text);
    }
  }
}

TEST(JsonText, RandomBytesMatchNlohmann) {
  std::mt19937 random(11);
  for (int i = 0; i < 5000; ++i) {
    std::string text(random() % 24, ' ');
    for (char& c : text) {
      // Mostly bytes that begin or continue sequences, where the cases are.
      const unsigned pick = random() % 4;
      c = static_cast<char>(pick == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
    }
    ASSERT_EQ(Ours(text), Nlohmann(text)) << ::testing::PrintToString(text);
  }
}

// --- Records as text --------------------------------------------------------

std::string ReadBack(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    text.append(chunk, n);
  }
  return text;
}

// The JSON line as nlohmann's ordered_json makes it, the reader's format
// before it had a writer of its own.
std::string NlohmannRecord(const PrintedRecord& record) {
  nlohmann::ordered_json object;
  object["file"] = std::string(record.file);
  if (record.module) {
    object["module"] = std::string(*record.module);
  }
  object["offset"] = record.offset;
  if (record.parsed.time) {
    object["time"] = FormatTimeOfDay(*record.parsed.time);
  } else {
    object["time"] = nullptr;
  }
  object["text"] = std::string(record.parsed.message);
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
         "\n";
}

// The output form of a run: JSON or the plain trace lines.
const output::RecordFormat& FormOf(bool json) {
  static const output::PlainFormat plain;
  static const output::JsonFormat inJson;
  return json ? static_cast<const output::RecordFormat&>(inJson) : plain;
}

TEST(JsonFormat, MatchesNlohmann) {
  const std::string lines[] = {
      TraceLineAt(9, 5, 59, 7, "camera \"opened\"\t\x01"),
      "no prefix at all",
      TraceLineAt(23, 59, 59, 999, "bad \xC3 UTF-8"),
      "[10:00:00:000]\t",
      "[24:00:00:000]\tan hour out of range",
  };
  for (const std::string& line : lines) {
    for (bool withModule : {false, true}) {
      PrintedRecord record;
      record.file = "logs/vid\xE9o.log";
      if (withModule) {
        record.module = "VIDEO_CODER_MODULE";
      }
      record.offset = 12345678901234ull;
      record.line = line;
      record.parsed = ParseTraceLine(line);
      output::ByteBuffer ours;
      FormOf(true).Append(record, &ours);
      EXPECT_EQ(ours.view(), NlohmannRecord(record));
      // The printer of single records writes the same line.
      std::FILE* file = std::tmpfile();
      RecordPrinter(file, FormOf(true)).Print(record);
      EXPECT_EQ(ours.view(), ReadBack(file));
      (void)std::fclose(file);
    }
  }
}

// --- The batch reader -------------------------------------------------------

LogKey TheKey() { return *trace::ParseLogKeyHex(moxtrace::testing::kKeyHex); }

// A log of lines of every length from the shortest to the longest.
std::vector<std::string> EveryLength(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::string> lines;
  for (std::size_t n = 0; n <= trace::kMaxTraceLine - trace::kTraceLinePrefixLength - 1;
       ++n) {
    std::string message(n, ' ');
    for (char& c : message) {
      c = static_cast<char>(0x20 + random() % 0x60);
    }
    lines.push_back(TraceLineAt(static_cast<int>(n % 24), 30, static_cast<int>(n % 60),
                                static_cast<int>(n % 1000), message));
  }
  lines.push_back(std::string(trace::kMaxTraceLine, 'x'));  // no prefix, full length
  lines.push_back("short");
  std::shuffle(lines.begin(), lines.end(), random);
  return lines;
}

std::FILE* FileOf(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  (void)std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  return file;
}

// The bytes as a regular file, which the reader reads at offsets, or
// through a pipe, which it reads as a stream.
class Input {
 public:
  Input(const std::string& bytes, bool pipe) {
    if (!pipe) {
      file_ = FileOf(bytes);
      return;
    }
    int ends[2];
    if (::pipe(ends) != 0) {
      return;
    }
    file_ = ::fdopen(ends[0], "rb");
    writer_ = std::thread([bytes, fd = ends[1]] {
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
          break;
        }
        done += static_cast<std::size_t>(n);
      }
      (void)::close(fd);
    });
  }
  ~Input() {
    if (file_ != nullptr) {
      // Whatever was not read, so that the writer can finish.
      char chunk[4096];
      while (std::fread(chunk, 1, sizeof chunk, file_) > 0) {
      }
      (void)std::fclose(file_);
    }
    if (writer_.joinable()) {
      writer_.join();
    }
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  std::FILE* file() const { return file_; }

 private:
  std::FILE* file_ = nullptr;
  std::thread writer_;
};

// The serial reader's output over `bytes` up to its first problem, and the
// offset of that problem (or of the end).
struct Serial {
  std::string output;
  uint64_t stop = 0;
};

Serial ReadSerially(const std::string& bytes, bool json, const RecordFilter* filter,
                    std::string_view name) {
  std::FILE* file = FileOf(bytes);
  std::FILE* out = std::tmpfile();
  RecordScanner scanner(file, TheKey(), false);
  RecordPrinter printer(out, FormOf(json));
  Serial serial;
  for (;;) {
    const ScanEvent event = scanner.Next(true);
    if (event.kind != ScanEvent::Kind::kRecord) {
      serial.stop = event.offset;
      break;
    }
    PrintedRecord record;
    record.line = event.text;
    record.parsed = ParseTraceLine(event.text);
    if (filter != nullptr && !filter->Accepts(record.parsed)) {
      continue;
    }
    record.file = name;
    record.offset = event.offset;
    printer.Print(record);
  }
  (void)std::fflush(out);
  serial.output = ReadBack(out);
  (void)std::fclose(out);
  (void)std::fclose(file);
  return serial;
}

struct FastRun {
  std::string output;
  batch::DrainResult result;
  std::string pending;
  uint64_t records = 0;
};

class BatchReaderTest : public ::testing::TestWithParam<
                            std::tuple<const decipher::Implementation*, unsigned, bool>> {
 protected:
  void SetUp() override {
    implementation_ = std::get<0>(GetParam());
    threads_ = std::get<1>(GetParam());
    pipe_ = std::get<2>(GetParam());
    if (!implementation_->supported()) {
      GTEST_SKIP() << implementation_->name() << ": this processor cannot run it";
    }
    settings_.implementation = implementation_;
    settings_.key = decipher::MakeKeyWords(TheKey());
    settings_.capacity = kMaxTraceLine;
    settings_.format = &FormOf(false);
  }

  // Small batches, so that records straddle many batch boundaries.
  FastRun ReadFast(const std::string& bytes, bool json = false,
                   const RecordFilter* filter = nullptr, std::size_t batchBytes = 3000) {
    settings_.format = &FormOf(json);
    settings_.filter = filter;
    batch::BatchPipeline pipeline(settings_, threads_, batchBytes);
    const Input input(bytes, pipe_);
    std::FILE* file = input.file();
    batch::BatchReader reader(file, {"the.log", std::nullopt}, pipeline);
    FastRun run;
    run.result =
        reader.Drain(true, [&run](std::string_view text) { run.output += text; });
    // What was read ahead, then what the stream still holds: the serial
    // reader's input from the hand-over on.
    run.pending = std::string(run.result.pending);
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
      run.pending.append(chunk, n);
    }
    run.records = reader.recordsRead();
    return run;
  }

  // The fast reader stops where the serial one stops, with what it wrote
  // and, handed over, exactly the bytes from there to the end.
  void ExpectLikeSerial(const std::string& bytes, bool json = false,
                        const RecordFilter* filter = nullptr,
                        const std::vector<std::size_t>& sizes = {
                            3000, std::size_t{64} * 1024,
                            batch::BatchPipeline::kDefaultBatchBytes}) {
    const Serial serial = ReadSerially(bytes, json, filter, "the.log");
    for (std::size_t batchBytes : sizes) {
      const FastRun fast = ReadFast(bytes, json, filter, batchBytes);
      ASSERT_EQ(fast.output.size(), serial.output.size()) << "batches of " << batchBytes;
      ASSERT_TRUE(fast.output == serial.output) << "batches of " << batchBytes;
      ASSERT_EQ(fast.result.offset, serial.stop);
      if (serial.stop == bytes.size()) {
        EXPECT_EQ(fast.result.stop, batch::DrainResult::Stop::kEnd);
      } else {
        EXPECT_EQ(fast.result.stop, batch::DrainResult::Stop::kHandOver);
        ASSERT_EQ(fast.pending.size(), bytes.size() - serial.stop);
        EXPECT_TRUE(fast.pending == bytes.substr(serial.stop)) << "the bytes handed over";
      }
    }
  }

  const decipher::Implementation* implementation_ = nullptr;
  unsigned threads_ = 1;
  bool pipe_ = false;
  batch::BatchSettings settings_;
};

TEST_P(BatchReaderTest, EveryLengthLikeTheSerialReader) {
  const std::vector<std::string> lines = EveryLength(21);
  const std::string bytes = moxtrace::testing::FrameRecords(lines);
  ExpectLikeSerial(bytes);
  ExpectLikeSerial(bytes, true);
  const FastRun fast = ReadFast(bytes);
  EXPECT_EQ(fast.records, lines.size());
}

TEST_P(BatchReaderTest, FilteredJson) {
  const std::string bytes = moxtrace::testing::FrameRecords(EveryLength(22));
  const RecordFilter filter(CompileGrep("[a-f]{2}", nullptr), ParseClockTime("03:00:00"),
                            ParseClockTime("11:00:00"));
  ExpectLikeSerial(bytes, true, &filter);
  ExpectLikeSerial(bytes, false, &filter);
}

TEST_P(BatchReaderTest, StopsAtTheFirstDamageWhereverItFalls) {
  const std::vector<std::string> lines = EveryLength(23);
  std::vector<std::string> records;
  records.reserve(lines.size());
  for (const std::string& line : lines) {
    records.push_back(FrameRecord(line));
  }
  std::mt19937 random(24);
  // Damage in the first record, the last, and many places between, so that
  // it falls at lane, batch and read boundaries.
  std::vector<std::size_t> places = {0, 1, records.size() - 1};
  for (int i = 0; i < 12; ++i) {
    places.push_back(random() % records.size());
  }
  for (std::size_t at : places) {
    std::vector<std::string> damaged = records;
    std::string& record = damaged[at];
    record[record.size() - 1 - random() % 8] ^= 0x20;  // the zero tail fails
    std::string bytes;
    for (const std::string& r : damaged) {
      bytes += r;
    }
    ExpectLikeSerial(bytes);
  }
}

TEST_P(BatchReaderTest, DamageAtTheBoundariesOfFullSizeChunks) {
  // A log of several default-sized chunks, damaged in the record across each
  // chunk boundary and in the records on either side of it.
  std::vector<std::string> records;
  std::vector<std::size_t> starts;
  std::size_t size = 0;
  const std::size_t chunk = batch::BatchPipeline::kDefaultBatchBytes;
  for (unsigned seed = 40; size < 2 * chunk + chunk / 4; ++seed) {
    for (const std::string& line : EveryLength(seed)) {
      starts.push_back(size);
      records.push_back(FrameRecord(line));
      size += records.back().size();
    }
  }
  for (std::size_t boundary = chunk; boundary < size; boundary += chunk) {
    const auto across = static_cast<std::size_t>(
        std::upper_bound(starts.begin(), starts.end(), boundary) - starts.begin() - 1);
    for (std::size_t at : {across - 1, across, across + 1}) {
      std::vector<std::string> damaged = records;
      damaged[at][damaged[at].size() - 3] ^= 0x20;  // the zero tail fails
      std::string bytes;
      for (const std::string& r : damaged) {
        bytes += r;
      }
      ExpectLikeSerial(bytes, false, nullptr, {chunk});
    }
  }
}

TEST_P(BatchReaderTest, StopsAtABadLengthAndAtACutOffEnd) {
  const std::vector<std::string> lines = EveryLength(25);
  const std::string good = moxtrace::testing::FrameRecords(lines);
  const std::string badLength = good.substr(0, good.size() / 2) +
                                std::string("\x07\0\0\0", 4) +
                                good.substr(good.size() / 2);
  // Not at a record boundary, so the serial reader finds a bad length or a
  // record that does not decipher there; either way both readers agree.
  ExpectLikeSerial(badLength);
  const std::string framedBad = good + std::string("\x07\0\0\0", 4) + good;
  ExpectLikeSerial(framedBad);
  for (std::size_t cut :
       {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{40}}) {
    ExpectLikeSerial(good + FrameRecord(lines[0]).substr(0, cut));
  }
  ExpectLikeSerial("");
}

TEST_P(BatchReaderTest, WaitsForARecordStillBeingWritten) {
  const std::vector<std::string> lines = EveryLength(26);
  const std::string bytes = moxtrace::testing::FrameRecords(lines);
  const std::string last = FrameRecord("[12:00:00:000]\tthe last one\n");
  batch::BatchPipeline pipeline(settings_, threads_, 3000);
  std::FILE* file = std::tmpfile();
  (void)std::fwrite(bytes.data(), 1, bytes.size(), file);
  (void)std::fwrite(last.data(), 1, 10, file);
  (void)std::fflush(file);
  std::rewind(file);
  batch::BatchReader reader(file, {"the.log", std::nullopt}, pipeline);
  std::string output;
  auto write = [&output](std::string_view text) { output += text; };
  batch::DrainResult result = reader.Drain(false, write);
  EXPECT_EQ(result.stop, batch::DrainResult::Stop::kWaiting);
  EXPECT_EQ(result.offset, bytes.size());
  // The writer finishes the record; the next drain picks it up.
  const long readAt = std::ftell(file);
  (void)std::fseek(file, 0, SEEK_END);
  (void)std::fwrite(last.data() + 10, 1, last.size() - 10, file);
  (void)std::fflush(file);
  (void)std::fseek(file, readAt, SEEK_SET);
  result = reader.Drain(false, write);
  EXPECT_EQ(result.stop, batch::DrainResult::Stop::kEnd);
  std::string expected;
  for (const std::string& line : lines) {
    expected += line;
  }
  EXPECT_EQ(output, expected + "[12:00:00:000]\tthe last one\n");
  EXPECT_EQ(reader.recordsRead(), lines.size() + 1);
  (void)std::fclose(file);
}

// The cases of a file read at offsets alone, instantiated for files only.
class BatchReaderFileTest : public BatchReaderTest {};

TEST_P(BatchReaderFileTest, ReadsAFileThatGrowsWhileItIsRead) {
  // Reads stop at the size the file had when a drain began and look at it
  // again once they catch up; records appended meanwhile, whole or in two
  // writes, come out once each and in order, across the chunk boundaries.
  const std::vector<std::string> lines = EveryLength(27);
  const std::string path = "growing-" + std::to_string(threads_) + ".log";
  std::FILE* file = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(file, nullptr);
  std::atomic<bool> written{false};
  std::thread writer([&] {
    std::FILE* out = std::fopen(path.c_str(), "ab");
    std::mt19937 random(28);
    for (const std::string& line : lines) {
      const std::string record = FrameRecord(line);
      const std::size_t first =
          random() % 3 == 0 ? random() % record.size() : record.size();
      (void)std::fwrite(record.data(), 1, first, out);
      (void)std::fflush(out);
      (void)std::fwrite(record.data() + first, 1, record.size() - first, out);
      (void)std::fflush(out);
    }
    (void)std::fclose(out);
    written = true;
  });
  batch::BatchPipeline pipeline(settings_, threads_, 3000);
  batch::BatchReader reader(file, {"the.log", std::nullopt}, pipeline);
  std::string output;
  auto write = [&output](std::string_view text) { output += text; };
  for (;;) {
    const bool done = written;
    const batch::DrainResult result = reader.Drain(false, write);
    ASSERT_NE(result.stop, batch::DrainResult::Stop::kHandOver);
    if (done && result.stop == batch::DrainResult::Stop::kEnd) {
      break;
    }
  }
  writer.join();
  std::string expected;
  for (const std::string& line : lines) {
    expected += line;
  }
  EXPECT_TRUE(output == expected);
  EXPECT_EQ(reader.recordsRead(), lines.size());
  (void)std::fclose(file);
  (void)std::remove(path.c_str());
}

TEST_P(BatchReaderTest, SeveralFilesShareOnePipeline) {
  batch::BatchPipeline pipeline(settings_, threads_, 3000);
  std::string output, expected;
  for (unsigned seed = 30; seed < 34; ++seed) {
    const std::vector<std::string> lines = EveryLength(seed);
    // Files of different sizes, the last one tiny.
    const std::size_t count = seed == 33 ? 3 : lines.size() / (seed - 29);
    const std::vector<std::string> part(lines.begin(),
                                        lines.begin() + static_cast<long>(count));
    const Input input(moxtrace::testing::FrameRecords(part), pipe_);
    batch::BatchReader reader(input.file(), {"f.log", std::nullopt}, pipeline);
    const auto result =
        reader.Drain(true, [&output](std::string_view text) { output += text; });
    EXPECT_EQ(result.stop, batch::DrainResult::Stop::kEnd);
    for (const std::string& line : part) {
      expected += line;
    }
  }
  EXPECT_EQ(output, expected);
}

// --- A chunk on its own ------------------------------------------------------

class ChunkTest : public ::testing::Test {
 protected:
  ChunkTest() {
    settings_.implementation = &decipher::ScalarImplementation();
    settings_.key = decipher::MakeKeyWords(TheKey());
    settings_.capacity = kMaxTraceLine;
    settings_.format = &FormOf(false);
    for (const std::string& line : EveryLength(31)) {
      starts_.push_back(bytes_.size());
      bytes_ += FrameRecord(line);
    }
    file_ = FileOf(bytes_);
  }
  ~ChunkTest() override { (void)std::fclose(file_); }

  batch::BatchSettings settings_;
  std::string bytes_;
  std::vector<std::size_t> starts_;
  std::FILE* file_ = nullptr;
};

TEST_F(ChunkTest, FindsItsFirstRecordFromAnyStart) {
  // A chunk of 4000 bytes read from every offset of the first few records:
  // it frames from the first record that starts there or after.
  constexpr std::size_t kChunk = 4000;
  batch::RecordBatch batch(settings_, kChunk + kMaxRecordBytes);
  for (std::size_t offset = 0; offset < starts_[6]; ++offset) {
    batch.StartChunk(file_, offset, kChunk + kMaxRecordBytes, kChunk, std::nullopt,
                     {"the.log", std::nullopt});
    batch.Run();
    const std::size_t first = *std::lower_bound(starts_.begin(), starts_.end(), offset);
    ASSERT_TRUE(batch.FramedFrom(first - offset, kChunk)) << offset;
    EXPECT_FALSE(batch.damaged() || batch.badLength()) << offset;
  }
}

TEST_F(ChunkTest, FramedAgainItKeepsNothingOfItsFirstFraming) {
  // Framed from the wrong record, then again from the right one, as the
  // reading thread does when a chunk's start was not where the chunk before
  // ended: the output is the right framing's alone.
  const std::size_t size = bytes_.size();
  batch::RecordBatch batch(settings_, size + kMaxRecordBytes);
  batch.StartChunk(file_, 0, size + 1, size, starts_[3], {"the.log", std::nullopt});
  batch.Run();
  ASSERT_EQ(batch.records(), starts_.size() - 3);
  ASSERT_FALSE(batch.FramedFrom(0, size));
  batch.Run();
  EXPECT_EQ(batch.goodRecords(), starts_.size());
  const Serial serial = ReadSerially(bytes_, false, nullptr, "the.log");
  EXPECT_TRUE(std::string(batch.output()) == serial.output);
  // A first framing that met an impossible length leaves no trace either.
  batch.StartChunk(file_, 0, size + 1, size, 1, {"the.log", std::nullopt});
  batch.Run();
  EXPECT_TRUE(batch.badLength());
  ASSERT_FALSE(batch.FramedFrom(0, size));
  batch.Run();
  EXPECT_FALSE(batch.badLength());
  EXPECT_TRUE(std::string(batch.output()) == serial.output);
}

// --- A merge's first pass, a chunk at a time --------------------------------

TEST(MergeFirstPass, ChunksSumUpTheTimesOfTheirRecordsOneByOne) {
  // Times that turn the day (back by more than an hour) and step back by
  // less, lines without a time, a damaged stretch the scanner takes, and an
  // open note after which nothing counts: each chunk's run, added up, is
  // the records' own, however the chunks cut the file.
  std::vector<std::string> lines;
  for (int i = 0; i < 600; ++i) {
    const int ms =
        (i * 997'000 + (i % 5 == 4 ? -1'800'000 : 0) + 86'400'000) % 86'400'000;
    lines.push_back(i % 41 == 7
                        ? "no time here\n"
                        : TraceLineAt(ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60,
                                      ms % 1000, "sent 12 packets"));
  }
  const std::string note =
      TraceLineAt(3, 0, 0, 0, "MoxTrace: opened 2027-01-04 +0100 pid 8 MoxTrace 1.0.0");
  for (const bool noted : {false, true}) {
    std::string bytes;
    MergeTimesRun expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i == 250) {
        bytes += "damaged bytes, no record";  // passed over, as the scanner does
      }
      if (noted && i == 500) {
        bytes += FrameRecord(note);
        AddTimes(ReadMergeTimes(note), &expected);
      }
      bytes += FrameRecord(lines[i]);
      AddTimes(ReadMergeTimes(lines[i]), &expected);
    }
    ASSERT_GT(expected.turns, 3);
    ASSERT_EQ(expected.noted != 0, noted);
    const MergeEntryFormat times(MergeEntryFormat::Carries::kTimes);
    batch::BatchSettings settings;
    settings.implementation = &decipher::ScalarImplementation();
    settings.key = decipher::MakeKeyWords(TheKey());
    settings.capacity = kMaxTraceLine;
    settings.format = &times;
    for (const unsigned threads : {1u, 4u}) {
      parallel::WorkerPool pool(threads);
      for (const std::size_t chunk :
           {std::size_t{300}, std::size_t{1500}, bytes.size()}) {
        MergeReading reading;
        reading.pool = &pool;
        reading.settings = settings;
        reading.chunkBytes = chunk;
        reading.chunksAhead = 2;
        reading.summedTimes = true;
        MergeTimesRun run;
        std::FILE* file = FileOf(bytes);
        {
          MergeStream stream(file, "the.log", reading, TheKey(), false);
          for (ScanEvent event = stream.Next(); event.kind != ScanEvent::Kind::kEnd;
               event = stream.Next()) {
            if (event.kind == ScanEvent::Kind::kRecord) {
              AddRun(stream.timesRun(), &run);
            }
          }
        }
        (void)std::fclose(file);
        const auto fields = [](const MergeTimesRun& r) {
          return std::make_tuple(r.turns, r.firstMs, r.lastMs, r.noted, r.noteDay);
        };
        EXPECT_EQ(fields(run), fields(expected))
            << noted << " " << threads << " " << chunk;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    PathsAndThreads, BatchReaderTest,
    ::testing::Combine(::testing::ValuesIn(decipher::AllImplementations()),
                       ::testing::Values(1u, 3u, 8u), ::testing::Bool()),
    [](const ::testing::TestParamInfo<BatchReaderTest::ParamType>& param) {
      return std::string(std::get<0>(param.param)->name()) + "_threads" +
             std::to_string(std::get<1>(param.param)) +
             (std::get<2>(param.param) ? "_pipe" : "_file");
    });

INSTANTIATE_TEST_SUITE_P(
    PathsAndThreads, BatchReaderFileTest,
    ::testing::Combine(::testing::ValuesIn(decipher::AllImplementations()),
                       ::testing::Values(1u, 3u, 8u), ::testing::Values(false)),
    [](const ::testing::TestParamInfo<BatchReaderTest::ParamType>& param) {
      return std::string(std::get<0>(param.param)->name()) + "_threads" +
             std::to_string(std::get<1>(param.param));
    });

}  // namespace
}  // namespace moxtrace::tools
