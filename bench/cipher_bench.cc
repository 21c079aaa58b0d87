// The record cipher against its floor: EncryptLogRecord and DecryptLogRecord
// beside a minimal serial TEA-16 chain over the same bytes, for the trace
// lines of a 60-, a 100- and a 1008-character message.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MoxTrace.h"
#include "bench/Comparison.h"
#include "bench/SerialTea.h"
#include "platform/PadRandom.h"
#include "trace/Cipher.h"

namespace {

using moxtrace::bench::SerialTeaKey;

// Not a secret: nothing enciphered here is kept.
const uint8_t kKey[16] = {0x42, 0x65, 0x6e, 0x63, 0x68, 0x6d, 0x61, 0x72,
                          0x6b, 0x4b, 0x65, 0x79, 0x30, 0x31, 0x32, 0x33};

// Trace lines of 60-, 100- and 1008-character messages, prefix included.
constexpr int kLineLengths[] = {76, 116, 1023};

// The bytes cycle through 90 printable characters from the space to 'y', so byte 90 is a space
// again. The content depends on n alone, which gives both sides of a comparison the same input.
std::vector<uint8_t> TraceLine(std::size_t n) {
  std::vector<uint8_t> line(n);
  for (std::size_t i = 0; i < n; ++i) {
    line[i] = static_cast<uint8_t>(' ' + i % 90);
  }
  return line;
}

// Stands in for the random source that EncryptRecord takes as a callback, so that its output can
// be repeated and compared byte for byte.
int FixedRandom(void* /*context*/) { return 0x5a; }

// The padded stream that the library enciphers for `line` when every random
// value is FixedRandom's: what the floor works on.
std::vector<uint8_t> PaddedStream(const std::vector<uint8_t>& line) {
  const std::size_t pad = moxtrace::trace::PadCount(line.size());
  std::vector<uint8_t> stream(moxtrace::trace::CipherLength(line.size()), 0);
  // The low three bits carry the pad count and the upper five are random: 0x5a & 0xF8 is 0x58, and
  // a pad count of 3 makes it 0x5b.
  stream[0] = static_cast<uint8_t>((0x5a & 0xF8) | pad);
  // Fills the pad bytes and two more. With a pad count of 3 these are bytes 1 to 5, and the line
  // starts at byte 6. What follows the line keeps the zeros the vector was made with.
  for (std::size_t i = 1; i < 3 + pad; ++i) {
    stream[i] = 0x5a;
  }
  std::memcpy(stream.data() + 3 + pad, line.data(), line.size());
  return stream;
}

// Stops the program if the floor does not do the library's work: both must
// give the same ciphertext for the same random bytes.
void CheckFloorMatchesLibrary(const std::vector<uint8_t>& line) {
  std::vector<uint8_t> library(line.size() + moxtrace::trace::kMaxOverhead);
  const std::size_t n = moxtrace::trace::EncryptRecord(
      line.data(), line.size(), kKey, library.data(), FixedRandom, nullptr);
  const std::vector<uint8_t> stream = PaddedStream(line);
  std::vector<uint8_t> floor(stream.size());
  moxtrace::bench::SerialTeaEncrypt(stream.data(), stream.size(), SerialTeaKey(kKey),
                                    floor.data());
  // The lengths are compared first, so that memcmp never reads past the end of the floor's buffer.
  if (n != floor.size() || std::memcmp(library.data(), floor.data(), n) != 0) {
    (void)std::fprintf(stderr, "the floor does not encipher as the library does\n");
    std::abort();
  }
}

void BM_EncryptLogRecord(benchmark::State& state) {
  const std::vector<uint8_t> line = TraceLine(static_cast<std::size_t>(state.range(0)));
  // Runs before the timed loop, so the check costs nothing in the figures, yet no encryption
  // figure is taken for a line on which the two ciphers differ.
  CheckFloorMatchesLibrary(line);
  std::vector<uint8_t> out(line.size() + moxtrace::trace::kMaxOverhead);
  int length = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    EncryptLogRecord(line.data(), static_cast<int>(line.size()), kKey, out.data(),
                     &length);
    // Together these two make the compiler assume that the output is read, so it cannot drop the
    // stores as unused.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Counts the bytes of the record, padding included, as BM_SerialChainEncrypt does with its
  // stream, so the two rates have the same basis.
  state.SetBytesProcessed(state.iterations() * length);
}

void BM_SerialChainEncrypt(benchmark::State& state) {
  // Padding the line and loading the key words happen once, outside the loop. The floor therefore
  // holds the chain alone, while EncryptLogRecord is handed the bare line and key on each call.
  const std::vector<uint8_t> stream =
      PaddedStream(TraceLine(static_cast<std::size_t>(state.range(0))));
  std::vector<uint8_t> out(stream.size());
  const SerialTeaKey key(kKey);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    moxtrace::bench::SerialTeaEncrypt(stream.data(), stream.size(), key, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}

// The random draws that EncryptLogRecord makes besides the chain: three plus
// the pad count, from the platform's padding generator.
void BM_RandomDraws(benchmark::State& state) {
  // One iteration makes all the draws for one record, so its time can be added to that of one
  // BM_SerialChainEncrypt iteration of the same line length.
  const std::size_t draws =
      3 + moxtrace::trace::PadCount(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    for (std::size_t i = 0; i < draws; ++i) {
      benchmark::DoNotOptimize(moxtrace::platform::PadRandom());
    }
  }
}

void BM_DecryptLogRecord(benchmark::State& state) {
  const std::vector<uint8_t> line = TraceLine(static_cast<std::size_t>(state.range(0)));
  std::vector<uint8_t> cipher(line.size() + moxtrace::trace::kMaxOverhead);
  int n = 0;
  EncryptLogRecord(line.data(), static_cast<int>(line.size()), kKey, cipher.data(), &n);
  std::vector<uint8_t> out(line.size());
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // The call receives the capacity through this pointer and may write to it, so it is set afresh
    // in each iteration.
    int length = static_cast<int>(out.size());
    benchmark::DoNotOptimize(
        DecryptLogRecord(cipher.data(), n, kKey, out.data(), &length));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n);
}

void BM_SerialChainDecrypt(benchmark::State& state) {
  const std::vector<uint8_t> line = TraceLine(static_cast<std::size_t>(state.range(0)));
  std::vector<uint8_t> cipher(line.size() + moxtrace::trace::kMaxOverhead);
  int n = 0;
  EncryptLogRecord(line.data(), static_cast<int>(line.size()), kKey, cipher.data(), &n);
  // The chain writes the whole padded stream, not just the line, so the buffer needs all n bytes.
  // Its size is also the length passed below, since cipher is larger than the record it holds.
  std::vector<uint8_t> out(static_cast<std::size_t>(n));
  const SerialTeaKey key(kKey);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    moxtrace::bench::SerialTeaDecrypt(cipher.data(), out.size(), key, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n);
}

// Each length becomes a suffix of the benchmark's name, such as BM_EncryptLogRecord/76. The
// comparisons in main look the figures up by exactly these names.
void LineLengths(benchmark::internal::Benchmark* b) {
  for (int n : kLineLengths) {
    b->Arg(n);
  }
}

BENCHMARK(BM_EncryptLogRecord)->Apply(LineLengths);
BENCHMARK(BM_SerialChainEncrypt)->Apply(LineLengths);
BENCHMARK(BM_RandomDraws)->Apply(LineLengths);
BENCHMARK(BM_DecryptLogRecord)->Apply(LineLengths);
BENCHMARK(BM_SerialChainDecrypt)->Apply(LineLengths);

}  // namespace

int main(int argc, char** argv) {
  using moxtrace::bench::Comparison;
  std::vector<Comparison> comparisons;
  for (int n : kLineLengths) {
    const std::string arg = "/" + std::to_string(n);
    const std::string bytes = " (" + std::to_string(n) + "-byte line)";
    // A goal of 1.05 lets the library take at most 5% longer than the chain: 210 ns against 200 ns
    // is still met.
    comparisons.push_back({"EncryptLogRecord / serial chain" + bytes,
                           "BM_EncryptLogRecord" + arg,
                           {"BM_SerialChainEncrypt" + arg},
                           Comparison::Kind::kRatio,
                           1.05});
    // Kind and goal are left at their defaults, a ratio without a goal. The two terms are summed:
    // 126 ns against 100 + 20 ns gives 1.050x.
    comparisons.push_back({"EncryptLogRecord / (serial chain + its pad draws)" + bytes,
                           "BM_EncryptLogRecord" + arg,
                           {"BM_SerialChainEncrypt" + arg, "BM_RandomDraws" + arg}});
    comparisons.push_back({"DecryptLogRecord / serial chain" + bytes,
                           "BM_DecryptLogRecord" + arg,
                           {"BM_SerialChainDecrypt" + arg},
                           Comparison::Kind::kRatio,
                           1.1});
  }
  return moxtrace::bench::RunComparisons(argc, argv, comparisons);
}
