// The reader's fast path on any bytes: records of the key and raw bytes in
// turn, read at offsets in small chunks, each chunk framed from the first
// record it finds on its own. Whatever lies before a chunk's true first
// record (a fake run of length fields above all), the output, the offset
// where the fast path stops and the bytes it hands over must be those of
// the serial scanner, which walks the framing one record at a time. And the
// whole file read through the one record source that the decoder reads
// (decode/FileRecords: batches, the scanner at damage, batches again past
// it) tells the same records and the same damaged stretches as the scanner
// alone, and so does each file of a merge (decode/MergeStream), whose first
// pass's runs of times add up to the scanner's records' own. Lines may
// be enciphered under another key as well, so that the walk by the framing
// through another key's records runs in the batches and in the scanner.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "tools/batch/BatchReader.h"
#include "tools/decipher/Implementations.h"
#include "tools/decode/FileRecords.h"
#include "tools/decode/MergeStream.h"
#include "tools/frame/RecordScanner.h"
#include "tools/output/ByteBuffer.h"
#include "tools/output/PlainFormat.h"
#include "tools/record/ParsedLine.h"
#include "trace/LogRecord.h"

namespace {

using moxtrace::trace::LogKey;

constexpr LogKey kKey = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                         0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01};
constexpr LogKey kOtherKey = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

std::FILE* FileOf(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  Check(file != nullptr);
  Check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  std::rewind(file);
  return file;
}

struct Serial {
  std::string output;
  uint64_t stop = 0;
};

Serial ReadSerially(const std::string& bytes) {
  std::FILE* file = FileOf(bytes);
  moxtrace::tools::RecordScanner scanner(file, kKey, false);
  moxtrace::tools::output::ByteBuffer out;
  Serial serial;
  for (;;) {
    const moxtrace::tools::ScanEvent event = scanner.Next(true);
    if (event.kind != moxtrace::tools::ScanEvent::Kind::kRecord) {
      serial.stop = event.offset;
      break;
    }
    moxtrace::tools::PrintedRecord record;
    record.line = event.text;
    moxtrace::tools::output::PlainFormat().Append(record, &out);
  }
  serial.output = std::string(out.view());
  (void)std::fclose(file);
  return serial;
}

// What a whole read tells: the records' text, and each damaged stretch as
// "offset+size/records;".
struct Told final : moxtrace::tools::RecordEvents {
  std::string output;
  std::string damage;
  moxtrace::tools::MergeTimesRun times;  // the records' times, one by one
  void Formatted(std::string_view text, uint64_t /*end*/) override {
    output.append(text);
  }
  void Scanned(const moxtrace::tools::ScanEvent& event) override {
    using Kind = moxtrace::tools::ScanEvent::Kind;
    if (event.kind == Kind::kRecord) {
      output.append(event.text);
      AddTimes(moxtrace::tools::ReadMergeTimes(event.text), &times);
    } else if (event.kind == Kind::kDamage || event.kind == Kind::kReadError) {
      damage += std::to_string(event.offset) + "+" + std::to_string(event.size) + "/" +
                std::to_string(event.records) + ";";
    }
  }
  void SeekFailed(uint64_t /*offset*/, int /*error*/) override { damage += "seek;"; }
};

Told ReadWholeSerially(const std::string& bytes) {
  std::FILE* file = FileOf(bytes);
  moxtrace::tools::RecordScanner scanner(file, kKey, false);
  Told told;
  for (;;) {
    const moxtrace::tools::ScanEvent event = scanner.Next(true);
    if (event.kind == moxtrace::tools::ScanEvent::Kind::kEnd) {
      break;
    }
    told.Scanned(event);
  }
  (void)std::fclose(file);
  return told;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace moxtrace::tools;
  if (size < 2) {
    return 0;
  }
  // Byte 0: the threads (0 to 3); byte 1: the chunk size, 200 to 2,240
  // bytes. Then stretches split at zero bytes: lines (one record each, split
  // at '\n'), raw bytes, lines under another key, raw bytes, lines, and so
  // on.
  const unsigned threads = data[0] % 4u;
  const std::size_t chunk = 200 + std::size_t{data[1]} * 8;
  const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string log;
  for (std::size_t start = 0, stretches = 0; start <= input.size(); ++stretches) {
    const bool raw = stretches % 2 == 1;
    const LogKey& key = stretches % 4 == 2 ? kOtherKey : kKey;
    std::size_t end = input.find('\0', start);
    end = end == std::string_view::npos ? input.size() : end;
    const std::string_view stretch = input.substr(start, end - start);
    if (raw) {
      log.append(stretch);
    } else {
      for (std::size_t at = 0; at < stretch.size();) {
        std::size_t lineEnd = stretch.find('\n', at);
        lineEnd = lineEnd == std::string_view::npos ? stretch.size() : lineEnd + 1;
        const std::string_view line =
            stretch.substr(at, lineEnd - at).substr(0, moxtrace::trace::kMaxTraceLine);
        uint8_t record[moxtrace::trace::kMaxRecordSize];
        const std::size_t n =
            moxtrace::trace::EncodeRecord(line.data(), line.size(), key, record);
        log.append(reinterpret_cast<const char*>(record), n);
        at = lineEnd;
      }
    }
    start = end + 1;
  }

  const Serial serial = ReadSerially(log);

  batch::BatchSettings settings;
  settings.implementation = &decipher::ScalarImplementation();
  settings.key = decipher::MakeKeyWords(kKey);
  settings.capacity = kMaxTraceLine;
  const moxtrace::tools::output::PlainFormat plain;
  settings.format = &plain;
  batch::BatchPipeline pipeline(settings, threads, chunk);
  std::FILE* file = FileOf(log);
  batch::BatchReader reader(file, {"fuzz.log", std::nullopt}, pipeline);
  std::string output;
  const batch::DrainResult result =
      reader.Drain(true, [&output](std::string_view text) { output += text; });
  Check(output == serial.output);
  Check(result.offset == serial.stop);
  if (serial.stop == log.size()) {
    Check(result.stop == batch::DrainResult::Stop::kEnd);
  } else {
    // Read at offsets, the file stands at the hand-over: the rest of it is
    // what the serial reader takes up.
    Check(result.stop == batch::DrainResult::Stop::kHandOver);
    std::string rest(result.pending);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      rest.append(buffer, n);
    }
    Check(rest == log.substr(static_cast<std::size_t>(serial.stop)));
  }
  (void)std::fclose(file);

  const Told whole = ReadWholeSerially(log);
  std::FILE* again = FileOf(log);
  FileRecords records(again, {"fuzz.log", std::nullopt}, pipeline, kKey, false, false);
  records.Start();
  Told told;
  records.ReadToTheEnd(told);
  Check(told.output == whole.output);
  Check(told.damage == whole.damage);
  (void)std::fclose(again);

  const MergeEntryFormat entries(MergeEntryFormat::Carries::kNamedLines);
  MergeReading reading;
  reading.pool = &pipeline.pool();
  reading.settings = settings;
  reading.settings.format = &entries;
  reading.chunkBytes = chunk;
  reading.chunksAhead = 1 + threads;
  std::FILE* merged = FileOf(log);
  Told streamed;
  {
    MergeStream stream(merged, "fuzz.log", reading, kKey, false);
    for (ScanEvent event = stream.Next(); event.kind != ScanEvent::Kind::kEnd;
         event = stream.Next()) {
      streamed.Scanned(event);
    }
  }
  Check(streamed.output == whole.output);
  Check(streamed.damage == whole.damage);
  (void)std::fclose(merged);

  // A first pass's runs, a chunk at a time, add up to the records' times.
  const MergeEntryFormat summed(MergeEntryFormat::Carries::kTimes);
  reading.settings.format = &summed;
  reading.summedTimes = true;
  std::FILE* dated = FileOf(log);
  MergeTimesRun run;
  {
    MergeStream stream(dated, "fuzz.log", reading, kKey, false);
    for (ScanEvent event = stream.Next(); event.kind != ScanEvent::Kind::kEnd;
         event = stream.Next()) {
      if (event.kind == ScanEvent::Kind::kRecord) {
        AddRun(stream.timesRun(), &run);
      }
    }
  }
  Check(run.turns == whole.times.turns && run.firstMs == whole.times.firstMs &&
        run.lastMs == whole.times.lastMs && run.noted == whole.times.noted &&
        run.noteDay == whole.times.noteDay);
  (void)std::fclose(dated);
  return 0;
}
