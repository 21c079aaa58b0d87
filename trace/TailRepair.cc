// Finding and mending torn tails.
#include "trace/TailRepair.h"

#include <string>

#include "trace/LogRecord.h"

namespace moxtrace::trace {
namespace {

constexpr std::size_t kShortestRecord = kLengthFieldSize + kMinRecordCipher;

uint32_t LengthAt(std::string_view bytes, std::size_t at) {
  uint32_t n = 0;
  for (std::size_t i = kLengthFieldSize; i-- > 0;) {
    n = n << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return n;
}

// Whether a record that deciphers starts at `at`; its end in `*next`. The
// cheap length test first: almost every offset that is no record fails it.
bool RecordAt(std::string_view tail, std::size_t at, const LogKey& key, std::string* line,
              std::size_t* next) {
  return at + kShortestRecord <= tail.size() &&
         IsPlausibleCipherLength(LengthAt(tail, at)) &&
         ReadRecord(tail, at, key, line, next) == RecordStatus::kOk;
}

// The first offset in [from, to) where a record that deciphers starts.
bool FindRecord(std::string_view tail, std::size_t from, std::size_t to,
                const LogKey& key, std::size_t* at) {
  std::string line;
  std::size_t next = 0;
  for (std::size_t candidate = from; candidate < to; ++candidate) {
    if (RecordAt(tail, candidate, key, &line, &next)) {
      *at = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

TailCheck CheckTail(std::string_view tail, std::uint64_t tailStart, const LogKey& key) {
  TailCheck check;
  // A record boundary to walk from.
  std::size_t at = 0;
  if (tailStart != 0 && !FindRecord(tail, 0, tail.size(), key, &at)) {
    return check;  // kUnknown
  }
  bool sawRecord = false;
  bool torn = false;
  std::string line;
  while (at < tail.size()) {
    std::size_t next = 0;
    if (RecordAt(tail, at, key, &line, &next)) {
      sawRecord = true;
      if (torn) {
        if (!check.kept.empty() && check.kept.back().end == tailStart + at) {
          check.kept.back().end = tailStart + next;
        } else {
          check.kept.push_back({tailStart + at, tailStart + next});
        }
      }
      at = next;
      continue;
    }
    // The framing breaks at `at`: prove these bytes a torn record or stop.
    const std::size_t rest = tail.size() - at;
    std::size_t resume = tail.size();
    if (rest < kLengthFieldSize) {
      // Three stray bytes with no record to stand on prove nothing.
      if (!sawRecord) {
        return TailCheck{};
      }
    } else {
      const uint32_t n = LengthAt(tail, at);
      if (!IsPlausibleCipherLength(n)) {
        return TailCheck{};
      }
      // A record that deciphers inside the claimed length proves these
      // bytes cut short; so does the end of the file. A whole record that
      // does not decipher is another key's, or damage: left alone.
      const std::size_t wholeEnd = at + kLengthFieldSize + n;
      const std::size_t searchEnd = wholeEnd < tail.size() ? wholeEnd : tail.size();
      if (!FindRecord(tail, at + 1, searchEnd, key, &resume) && wholeEnd <= tail.size()) {
        return TailCheck{};
      }
    }
    if (!torn) {
      torn = true;
      check.cutAt = tailStart + at;
    }
    at = resume;
  }
  check.state = torn ? TailState::kTorn : TailState::kWhole;
  if (!torn) {
    check.cutAt = 0;
  }
  return check;
}

namespace {

// The check and the mend, under the exclusive lock.
RepairResult MendTail(platform::AppendFile& file, const LogKey& key) {
  std::uint64_t size = 0;
  if (!file.Size(&size)) {
    return RepairResult::kFailed;
  }
  const std::uint64_t start = size > kTailWindow ? size - kTailWindow : 0;
  std::string tail(static_cast<std::size_t>(size - start), '\0');
  if (!tail.empty() && !file.ReadAt(start, tail.data(), tail.size())) {
    return RepairResult::kFailed;
  }
  const TailCheck check = CheckTail(tail, start, key);
  switch (check.state) {
    case TailState::kWhole:
      return RepairResult::kWhole;
    case TailState::kUnknown:
      return RepairResult::kLeftAlone;
    case TailState::kTorn:
      break;
  }
  // The whole records after the torn one go back in one append. A crash in
  // between loses them but leaves the framing whole.
  std::string kept;
  for (const FileRange& range : check.kept) {
    kept.append(tail, static_cast<std::size_t>(range.begin - start),
                static_cast<std::size_t>(range.end - range.begin));
  }
  if (!file.Truncate(check.cutAt)) {
    return RepairResult::kFailed;
  }
  if (kept.empty()) {
    return RepairResult::kCut;
  }
  const platform::WriteResult written = file.Append(kept.data(), kept.size());
  if (written.written == kept.size() && written.error == platform::WriteError::kNone) {
    return RepairResult::kCut;
  }
  (void)file.Truncate(check.cutAt);
  return RepairResult::kFailed;
}

}  // namespace

RepairResult RepairTornTail(platform::AppendFile& file, const LogKey& key) {
  if (!file.TryLockExclusive()) {
    return RepairResult::kBusy;
  }
  // The buffers are allocated; should that fail, nothing may leave MoxLog,
  // and the lock must go back to shared whatever happens.
  RepairResult result = RepairResult::kFailed;
  try {
    result = MendTail(file, key);
  } catch (...) {
    result = RepairResult::kFailed;
  }
  file.ReleaseExclusive();
  return result;
}

}  // namespace moxtrace::trace
