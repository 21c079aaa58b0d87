// The reader's loop over a whole log file: any bytes may follow any number of
// sound records. The loop must read every sound record back, never read
// past the end, always make progress, and stop at the first damage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "trace/LogRecord.h"

namespace {

constexpr moxtrace::trace::LogKey kKey = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                          0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01};

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using moxtrace::trace::RecordStatus;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The input up to its first zero byte gives lines separated by '\n', each
  // enciphered into a sound record; what follows the zero byte is appended
  // raw, as damage.
  const std::size_t zero = input.find('\0');
  const std::string_view text = input.substr(0, zero);
  const std::string_view tail =
      zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);
  std::vector<std::string> lines;
  std::string log;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.emplace_back(
        text.substr(start, end - start).substr(0, moxtrace::trace::kMaxTraceLine));
    uint8_t record[moxtrace::trace::kMaxRecordSize];
    const std::size_t recordSize = moxtrace::trace::EncodeRecord(
        lines.back().data(), lines.back().size(), kKey, record);
    log.append(reinterpret_cast<const char*>(record), recordSize);
    start = end;
  }
  const std::size_t soundSize = log.size();
  log.append(tail);

  std::size_t offset = 0;
  std::size_t count = 0;
  for (;;) {
    std::string line;
    std::size_t next = 0;
    const RecordStatus status =
        moxtrace::trace::ReadRecord(log, offset, kKey, &line, &next);
    if (status != RecordStatus::kOk) {
      Check(offset >= soundSize);
      Check(status != RecordStatus::kEnd || offset == log.size());
      break;
    }
    Check(next > offset && next <= log.size());
    if (count < lines.size()) {
      Check(line == lines[count]);
    }
    ++count;
    offset = next;
  }
  Check(count >= lines.size());
  return 0;
}
