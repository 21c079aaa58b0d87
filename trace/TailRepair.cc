// Finding and cutting torn tails.
#include "trace/TailRepair.h"

#include <string>

#include "trace/LogRecord.h"

namespace moxtrace::trace {
namespace {

uint32_t LengthAt(std::string_view bytes, std::size_t at) {
  uint32_t n = 0;
  for (std::size_t i = kLengthFieldSize; i-- > 0;) {
    n = n << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return n;
}

// The end of the last record of `tail` that deciphers, searched backwards
// from the end; records never overlap, so the one that starts last ends
// last. False when none deciphers.
bool FindLastRecordEnd(std::string_view tail, const LogKey& key, std::size_t* end) {
  constexpr std::size_t kShortest = kLengthFieldSize + kMinRecordCipher;
  if (tail.size() < kShortest) {
    return false;
  }
  std::string line;
  for (std::size_t at = tail.size() - kShortest + 1; at-- > 0;) {
    // The cheap length test first: almost every offset fails it.
    if (!IsPlausibleCipherLength(LengthAt(tail, at))) {
      continue;
    }
    std::size_t next = 0;
    if (ReadRecord(tail, at, key, &line, &next) == RecordStatus::kOk) {
      *end = next;
      return true;
    }
  }
  return false;
}

}  // namespace

TailCheck CheckTail(std::string_view tail, std::uint64_t tailStart, const LogKey& key) {
  std::size_t boundary = 0;
  const bool found = FindLastRecordEnd(tail, key, &boundary);
  if (!found && tailStart != 0) {
    return {TailState::kUnknown, 0};
  }
  const std::size_t rest = tail.size() - boundary;
  if (rest == 0) {
    return {TailState::kWhole, 0};
  }
  const std::uint64_t cutAt = tailStart + boundary;
  if (rest < kLengthFieldSize) {
    // A cut length field. At the file's start, with no record to stand on,
    // three stray bytes prove nothing.
    return found ? TailCheck{TailState::kTorn, cutAt} : TailCheck{TailState::kUnknown, 0};
  }
  const uint32_t n = LengthAt(tail, boundary);
  if (IsPlausibleCipherLength(n) && rest < kLengthFieldSize + n) {
    return {TailState::kTorn, cutAt};
  }
  return {TailState::kUnknown, 0};
}

RepairResult RepairTornTail(platform::AppendFile& file, const LogKey& key) {
  if (!file.TryLockExclusive()) {
    return RepairResult::kBusy;
  }
  RepairResult result = RepairResult::kFailed;
  std::uint64_t size = 0;
  if (file.Size(&size)) {
    const std::uint64_t start = size > kTailWindow ? size - kTailWindow : 0;
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    if (tail.empty() || file.ReadAt(start, tail.data(), tail.size())) {
      const TailCheck check = CheckTail(tail, start, key);
      switch (check.state) {
        case TailState::kWhole:
          result = RepairResult::kWhole;
          break;
        case TailState::kUnknown:
          result = RepairResult::kLeftAlone;
          break;
        case TailState::kTorn:
          result =
              file.Truncate(check.cutAt) ? RepairResult::kCut : RepairResult::kFailed;
          break;
      }
    }
  }
  file.ReleaseExclusive();
  return result;
}

}  // namespace moxtrace::trace
