// Building and reading log records.
#include "trace/LogRecord.h"

namespace moxtrace::trace {
namespace {

void StoreLittleEndian(uint32_t v, uint8_t* p) {
  for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
    p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

uint32_t LoadLittleEndian(const char* p) {
  uint32_t v = 0;
  for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
    v |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  }
  return v;
}

}  // namespace

std::size_t EncodeRecord(const char* line, std::size_t length, const LogKey& key,
                         uint8_t (&record)[kMaxRecordSize]) {
  if (length > kMaxTraceLine) {
    length = kMaxTraceLine;
  }
  const std::size_t n =
      EncryptRecord(reinterpret_cast<const uint8_t*>(line), length, key.data(),
                    record + kLengthFieldSize, PlatformRandom, nullptr);
  StoreLittleEndian(static_cast<uint32_t>(n), record);
  return kLengthFieldSize + n;
}

bool IsPlausibleCipherLength(uint32_t n) {
  return n % kBlockSize == 0 && n >= kMinRecordCipher && n <= kMaxRecordCipher;
}

RecordStatus ReadRecord(std::string_view log, std::size_t offset, const LogKey& key,
                        std::string* line, std::size_t* next) {
  if (offset >= log.size()) {
    return RecordStatus::kEnd;
  }
  const std::size_t left = log.size() - offset;
  if (left < kLengthFieldSize) {
    return RecordStatus::kTruncated;
  }
  const uint32_t n = LoadLittleEndian(log.data() + offset);
  if (!IsPlausibleCipherLength(n)) {
    return RecordStatus::kBadLength;
  }
  if (left - kLengthFieldSize < n) {
    return RecordStatus::kTruncated;
  }

  uint8_t plain[kMaxRecordCipher];
  std::size_t length = sizeof plain;
  const auto* cipher =
      reinterpret_cast<const uint8_t*>(log.data() + offset + kLengthFieldSize);
  if (DecryptRecord(cipher, n, key.data(), plain, &length) != DecryptResult::kOk) {
    return RecordStatus::kUndecipherable;
  }
  line->assign(reinterpret_cast<const char*>(plain), length);
  *next = offset + kLengthFieldSize + n;
  return RecordStatus::kOk;
}

}  // namespace moxtrace::trace
