// The reader's speed: records scanned per second from a log file, and the
// byte-by-byte search for the next record after damage.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "tools/frame/RecordScanner.h"
#include "trace/LogRecord.h"

namespace {

const moxtrace::trace::LogKey kKey = {1, 2,  3,  4,  5,  6,  7,  8,
                                      9, 10, 11, 12, 13, 14, 15, 16};

// A log of `records` typical trace lines, behind `garbage` bytes that no
// record starts in, in an unnamed temporary file.
std::FILE* MakeLog(int records, std::size_t garbage) {
  std::FILE* file = std::tmpfile();
  const std::string junk(garbage, '\x5a');
  (void)std::fwrite(junk.data(), 1, junk.size(), file);
  uint8_t record[moxtrace::trace::kMaxRecordSize];
  for (int i = 0; i < records; ++i) {
    char line[128];
    const int n =
        std::snprintf(line, sizeof line,
                      "[10:%02d:%02d:%03d]\tsent 50 packets, received %d; jitter %d ms\n",
                      i / 60000 % 60, i / 1000 % 60, i % 1000, 45 + i % 5, i % 40);
    const std::size_t size =
        moxtrace::trace::EncodeRecord(line, static_cast<std::size_t>(n), kKey, record);
    (void)std::fwrite(record, 1, size, file);
  }
  (void)std::fflush(file);
  return file;
}

// Reads the whole log, past any damage; the count of records read, to be
// checked.
int64_t Scan(std::FILE* file, const moxtrace::trace::LogKey& key = kKey) {
  std::rewind(file);
  moxtrace::tools::RecordScanner scanner(file, key, /*strict=*/false);
  for (;;) {
    const moxtrace::tools::ScanEvent event = scanner.Next(true);
    if (event.kind == moxtrace::tools::ScanEvent::Kind::kEnd) {
      break;
    }
    benchmark::DoNotOptimize(event.text.data());
  }
  return static_cast<int64_t>(scanner.recordsRead());
}

void BM_ScanRecords(benchmark::State& state) {
  constexpr int kRecords = 100'000;
  std::FILE* file = MakeLog(kRecords, 0);
  const long size = (std::fseek(file, 0, SEEK_END), std::ftell(file));
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    if (Scan(file) != kRecords) {
      state.SkipWithError("records lost");
    }
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.SetItemsProcessed(state.iterations() * kRecords);
  (void)std::fclose(file);
}
BENCHMARK(BM_ScanRecords)->Unit(benchmark::kMillisecond);

// After damage at the front, the search steps through 1 MiB that holds no
// record before it finds the log again.
void BM_ResyncThroughGarbage(benchmark::State& state) {
  constexpr std::size_t kGarbage = 1 << 20;
  std::FILE* file = MakeLog(10, kGarbage);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    if (Scan(file) != 10) {
      state.SkipWithError("records lost");
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kGarbage));
  (void)std::fclose(file);
}
BENCHMARK(BM_ResyncThroughGarbage)->Unit(benchmark::kMillisecond);

// The same log as BM_ScanRecords read under another key: said at its start,
// then walked by the framing, one try per record, so that its bytes per
// second stay those of BM_ScanRecords (a search at every byte was about
// fifty times slower).
void BM_ScanUnderAnotherKey(benchmark::State& state) {
  constexpr int kRecords = 100'000;
  std::FILE* file = MakeLog(kRecords, 0);
  const long size = (std::fseek(file, 0, SEEK_END), std::ftell(file));
  moxtrace::trace::LogKey other = kKey;
  other[0] ^= 0x80;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    if (Scan(file, other) != 0) {
      state.SkipWithError("a record deciphered under another key");
    }
  }
  state.SetBytesProcessed(state.iterations() * size);
  (void)std::fclose(file);
}
BENCHMARK(BM_ScanUnderAnotherKey)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
