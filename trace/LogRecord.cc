// Building and reading log records.
#include "trace/LogRecord.h"

#include "trace/Coding.h"

namespace moxtrace::trace {

std::size_t EncodeRecord(const char* line, std::size_t length, const LogKey& key,
                         uint8_t (&record)[kMaxRecordSize]) {
  // Clamping keeps the ciphertext within `record`; the excess characters are dropped without an
  // error.
  if (length > kMaxTraceLine) {
    length = kMaxTraceLine;
  }
  // The ciphertext goes in behind the gap for N, which is known only afterwards: 12 characters
  // give 12 + 10 + 2 pad = 24, so 28 is returned.
  const std::size_t n =
      EncryptRecord(reinterpret_cast<const uint8_t*>(line), length, key.data(),
                    record + kLengthFieldSize, PlatformRandom, nullptr);
  EncodeFixed32(record, static_cast<uint32_t>(n));
  return kLengthFieldSize + n;
}

RecordStatus ReadRecord(std::string_view log, std::size_t offset, const LogKey& key,
                        std::string* line, std::size_t* next) {
  // This also keeps the subtraction below from wrapping.
  if (offset >= log.size()) {
    return RecordStatus::kEnd;
  }
  const std::size_t left = log.size() - offset;
  if (left < kLengthFieldSize) {
    return RecordStatus::kTruncated;
  }
  const uint32_t n = DecodeFixed32(log.data() + offset);
  if (!IsPlausibleCipherLength(n)) {
    return RecordStatus::kBadLength;
  }
  // Subtracting, rather than adding to N, cannot overflow: with 20 bytes left, N = 16 fits and N =
  // 24 is truncated.
  if (left - kLengthFieldSize < n) {
    return RecordStatus::kTruncated;
  }

  uint8_t plain[kMaxRecordCipher];
  std::size_t length = sizeof plain;
  const auto* cipher =
      reinterpret_cast<const uint8_t*>(log.data() + offset + kLengthFieldSize);
  // `length` goes in as the capacity and comes back as the data length; `line` is untouched until
  // this succeeds.
  if (DecryptRecord(cipher, n, key.data(), plain, &length) != DecryptResult::kOk) {
    return RecordStatus::kUndecipherable;
  }
  line->assign(reinterpret_cast<const char*>(plain), length);
  *next = offset + kLengthFieldSize + n;
  return RecordStatus::kOk;
}

bool FindRecord(std::string_view bytes, std::size_t from, std::size_t to,
                const LogKey& key, std::size_t* at) {
  std::string line;
  std::size_t next = 0;
  for (std::size_t candidate = from; candidate < to; ++candidate) {
    // The size test must come first, as the decode reads four bytes unchecked and `to` may lie
    // past the end.
    if (candidate + kSmallestRecord <= bytes.size() &&
        IsPlausibleCipherLength(DecodeFixed32(bytes.data() + candidate)) &&
        ReadRecord(bytes, candidate, key, &line, &next) == RecordStatus::kOk) {
      *at = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace moxtrace::trace
