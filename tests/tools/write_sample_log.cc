// Writes a large log of realistic trace lines, for measuring the reader:
//   write_sample_log FILE MIB
// The key is MOXTRACE_LOG_KEY.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "trace/LogKey.h"
#include "trace/LogRecord.h"

// Returns 2 for bad arguments, a bad key or a file that can't be opened, and 1 when writing fails.
int main(int argc, char** argv) {
  const char* keyText = std::getenv("MOXTRACE_LOG_KEY");  // NOLINT(concurrency-mt-unsafe)
  const auto key = moxtrace::trace::ParseLogKeyHex(keyText != nullptr ? keyText : "");
  if (argc != 3 || !key) {
    (void)std::fprintf(stderr, "usage: MOXTRACE_LOG_KEY=HEX write_sample_log FILE MIB\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  // MiB to bytes: 2 becomes 2097152. Text that is not a number gives 0 and so an empty file.
  const unsigned long long limit = std::strtoull(argv[2], nullptr, 10) << 20;
  unsigned long long written = 0;
  uint8_t record[moxtrace::trace::kMaxRecordSize];
  for (unsigned long long i = 0; written < limit; ++i) {
    const unsigned ms = static_cast<unsigned>(i * 7 % 86'400'000);
    char line[moxtrace::trace::kMaxTraceLine + 1];
    const int length =
        std::snprintf(line, sizeof line,
                      "[%02u:%02u:%02u:%03u]\tsent %llu packets, received %llu; loss "
                      "%llu%%, jitter %llu ms\n",
                      ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000,
                      50 + i % 7, 48 + i % 5, i % 4, 8 + i % 40);
    const std::size_t size = moxtrace::trace::EncodeRecord(
        line, static_cast<std::size_t>(length), *key, record);
    if (std::fwrite(record, 1, size, out) != size) {
      std::perror(argv[1]);
      return 1;
    }
    // Counts enciphered bytes, so the file ends with a whole record and may pass the limit by part
    // of one.
    written += size;
  }
  // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
  return std::fclose(out) == 0 ? 0 : 1;
}
