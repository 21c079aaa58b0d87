// Deciphering throughput: the library's DecryptLogRecord one record after
// another, against the batch decipher on each path (scalar lockstep, SSE2,
// AVX2, AVX-512), one thread, and the widest path on 1 to all threads.
// MOXLOG_BENCH_RECORDS sets the records deciphered per iteration (4096 by
// default; 256 under MOXTRACE_BENCH_QUICK=1, the CI's check that it works).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MoxTrace.h"
#include "tools/decipher/Implementations.h"
#include "trace/Cipher.h"

namespace {

namespace decipher = moxtrace::tools::decipher;

constexpr unsigned char kKey[16] = {1, 2,  3,  4,  5,  6,  7,  8,
                                    9, 10, 11, 12, 13, 14, 15, 16};

std::size_t RecordCount() {
  const char* text = std::getenv("MOXLOG_BENCH_RECORDS");
  const char* quick = std::getenv("MOXTRACE_BENCH_QUICK");
  const long n = text != nullptr ? std::atol(text) : 0;
  const std::size_t fallback = quick != nullptr && std::string(quick) == "1" ? 256 : 4096;
  return n > 0 ? static_cast<std::size_t>(n) : fallback;
}

// Records of typical trace lines: the 15-character prefix and a message of
// 20 to 140 characters, as a call's logs mostly hold.
struct Records {
  std::vector<std::vector<uint8_t>> ciphers;
  int64_t bytes = 0;

  Records() {
    std::mt19937 random(7);
    for (std::size_t i = 0; i < RecordCount(); ++i) {
      std::string line = "[10:00:00:000]\t";
      line.append(20 + random() % 120, static_cast<char>('a' + random() % 26));
      line += '\n';
      std::vector<uint8_t> cipher(line.size() + moxtrace::trace::kMaxOverhead);
      int length = 0;
      EncryptLogRecord(reinterpret_cast<const unsigned char*>(line.data()),
                       static_cast<int>(line.size()), kKey, cipher.data(), &length);
      cipher.resize(static_cast<std::size_t>(length));
      bytes += length;
      ciphers.push_back(std::move(cipher));
    }
  }
};

const Records& TheRecords() {
  static const Records records;
  return records;
}

void BM_LibraryDecryptLogRecord(benchmark::State& state) {
  const Records& records = TheRecords();
  unsigned char out[1100];
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    for (const auto& cipher : records.ciphers) {
      int length = sizeof out;
      benchmark::DoNotOptimize(DecryptLogRecord(
          cipher.data(), static_cast<int>(cipher.size()), kKey, out, &length));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * records.bytes);
}
BENCHMARK(BM_LibraryDecryptLogRecord)->UseRealTime();

void RunBatch(benchmark::State& state, const decipher::Implementation& implementation) {
  if (!implementation.supported()) {
    state.SkipWithError("this processor cannot run it");
    return;
  }
  const Records& records = TheRecords();
  std::vector<uint8_t> plain(static_cast<std::size_t>(records.bytes));
  std::vector<decipher::BatchRecord> batch;
  std::size_t at = 0;
  for (const auto& cipher : records.ciphers) {
    batch.push_back({cipher.data(), static_cast<uint32_t>(cipher.size()), &plain[at]});
    at += cipher.size();
  }
  std::vector<decipher::ChainJob> jobs(batch.size());
  std::vector<decipher::BatchOutcome> outcomes(batch.size());
  moxtrace::trace::LogKey key{};
  std::copy(kKey, kKey + 16, key.begin());
  const decipher::KeyWords words = decipher::MakeKeyWords(key);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    decipher::DecipherBatch(implementation, batch.data(), batch.size(), words, 1023,
                            jobs.data(), outcomes.data());
    benchmark::DoNotOptimize(outcomes.data());
    benchmark::ClobberMemory();
  }
  if (outcomes.front().result != moxtrace::trace::DecryptResult::kOk) {
    state.SkipWithError("records do not decipher");
  }
  state.SetBytesProcessed(state.iterations() * records.bytes);
}

void BM_Batch(benchmark::State& state, const char* name) {
  RunBatch(state, *decipher::FindImplementation(name));
}
BENCHMARK_CAPTURE(BM_Batch, scalar, "scalar")->UseRealTime();
BENCHMARK_CAPTURE(BM_Batch, sse2, "sse2")->UseRealTime();
BENCHMARK_CAPTURE(BM_Batch, avx2, "avx2")->UseRealTime();
BENCHMARK_CAPTURE(BM_Batch, avx512, "avx512")->UseRealTime();

// The widest path on each of 1 to all threads at once: bytes per second
// summed over the threads.
void BM_WidestOnThreads(benchmark::State& state) {
  std::string error;
  RunBatch(state, *decipher::ChooseImplementation(nullptr, &error));
}
BENCHMARK(BM_WidestOnThreads)
    ->DenseThreadRange(
        1, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())), 1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
