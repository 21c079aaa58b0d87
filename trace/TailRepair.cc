// Finding torn tails and completing them by appending.
#include "trace/TailRepair.h"

#include <atomic>
#include <cstdio>

#include "platform/Environment.h"
#include "trace/Coding.h"
#include "trace/Notes.h"
#include "trace/TornRecordProof.h"

namespace moxtrace::trace {
namespace {

// Where the mend seam of a test (platform/Environment.h) may stall or stop
// the mend.
void ReachChecked() {
  platform::MendSeam* seam =
      platform::CurrentEnvironment().mendSeam.load(std::memory_order_acquire);
  if (seam != nullptr) {
    seam->Checked();
  }
}

// Whether a record that deciphers starts at `at`; its end in `*next`. The
// cheap length test first: almost every offset that is no record fails it.
bool RecordAt(std::string_view tail, std::size_t at, const LogKey& key, std::string* line,
              std::size_t* next) {
  return at + kSmallestRecord <= tail.size() &&
         IsPlausibleCipherLength(DecodeFixed32(tail.data() + at)) &&
         ReadRecord(tail, at, key, line, next) == RecordStatus::kOk;
}

// The smallest plausible length whose first `count` little-endian bytes are
// `bytes`; 0 when none is.
uint32_t PlausibleLengthFor(std::string_view bytes) {
  for (uint32_t n = kMinRecordCipher; n <= kMaxRecordCipher; n += kBlockSize) {
    bool matches = true;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      matches =
          matches && static_cast<unsigned char>(bytes[i]) == ((n >> (8 * i)) & 0xFFu);
    }
    if (matches) {
      return n;
    }
  }
  return 0;
}

// The bytes that complete a record of `size` bytes (length field `field`
// included) of which `written` are there: the rest of the field, then zeros.
std::string CompletionBytes(const uint8_t (&field)[kLengthFieldSize],
                            std::uint32_t written, std::uint32_t size) {
  std::string bytes;
  for (std::uint32_t i = written; i < kLengthFieldSize; ++i) {
    bytes.push_back(static_cast<char>(field[i]));
  }
  const std::uint32_t from = written > kLengthFieldSize ? written : kLengthFieldSize;
  bytes.append(size - from, '\0');
  return bytes;
}

void StoreLength(uint32_t n, uint8_t (&field)[kLengthFieldSize]) {
  for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
    field[i] = static_cast<uint8_t>(n >> (8 * i));
  }
}

TailCheck Torn(std::uint64_t at, std::size_t written, uint32_t n, bool damageBefore) {
  TailCheck check;
  check.state = TailState::kTorn;
  check.damageBefore = damageBefore;
  check.recordAt = at;
  check.written = static_cast<std::uint32_t>(written);
  check.size = static_cast<std::uint32_t>(kLengthFieldSize + n);
  uint8_t field[kLengthFieldSize];
  StoreLength(n, field);
  check.completion = CompletionBytes(field, check.written, check.size);
  return check;
}

TailCheck Unknown(bool damageBefore) {
  TailCheck check;
  check.damageBefore = damageBefore;
  return check;
}

bool WholeAppend(platform::AppendFile& file, const void* data, std::size_t n,
                 platform::WriteResult* result) {
  *result = file.Append(data, n);
  return result->written == n && result->error == platform::WriteError::kNone;
}

}  // namespace

TailCheck CheckTail(std::string_view tail, std::uint64_t tailStart, const LogKey& key) {
  // A record boundary to walk from.
  std::size_t at = 0;
  if (tailStart != 0 && !FindRecord(tail, 0, tail.size(), key, &at)) {
    return Unknown(false);
  }
  bool damageBefore = false;
  // Whether the record just walked over deciphers and ends at `at`.
  bool previousOurs = false;
  std::string line;
  while (at < tail.size()) {
    std::size_t next = 0;
    if (RecordAt(tail, at, key, &line, &next)) {
      previousOurs = true;
      at = next;
      continue;
    }
    const std::size_t rest = tail.size() - at;
    if (rest < kLengthFieldSize) {
      // A length field cut short. No record is shorter than one, so in a
      // file of nothing else, or after a record of ours, nothing can lie
      // inside the length it is completed to.
      const bool alone = tailStart == 0 && at == 0;
      const uint32_t n = PlausibleLengthFor(tail.substr(at));
      if ((alone || previousOurs) && n != 0) {
        return Torn(tailStart + at, rest, n, damageBefore);
      }
      return Unknown(damageBefore);
    }
    const uint32_t n = DecodeFixed32(tail.data() + at);
    std::size_t inside = 0;
    if (!IsPlausibleCipherLength(n)) {
      // No record here. The walk goes on from the next record that
      // deciphers, if there is one; the bytes stay for readers to search.
      if (!FindRecord(tail, at + 1, tail.size(), key, &inside)) {
        return Unknown(damageBefore);
      }
      damageBefore = true;
      previousOurs = false;
      at = inside;
      continue;
    }
    const std::size_t wholeEnd = at + kLengthFieldSize + n;
    const std::size_t searchEnd = wholeEnd < tail.size() ? wholeEnd : tail.size();
    if (FindRecord(tail, at + 1, searchEnd, key, &inside)) {
      // Torn with whole records after it: appending cannot mend it.
      damageBefore = true;
      previousOurs = false;
      at = inside;
      continue;
    }
    if (wholeEnd <= tail.size()) {
      // Whole but not ours (another key, or completed before): stepped over.
      previousOurs = false;
      at = wholeEnd;
      continue;
    }
    // Runs past the end of the file: torn. Is it ours? Zeros at its end may
    // be ciphertext, or the start of a completion that a mend stopped
    // part-way appended. So the proof is tried on every byte there, then
    // on the bytes up to the last that is not zero: a completion's zeros
    // only make the first try fail, never pass.
    const auto* cipher =
        reinterpret_cast<const uint8_t*>(tail.data() + at + kLengthFieldSize);
    const std::size_t present = rest - kLengthFieldSize;
    std::size_t evidence = present;
    while (evidence > 0 && cipher[evidence - 1] == 0) {
      --evidence;
    }
    PrefixProof proof = ProveTraceLinePrefix(cipher, present, n, key);
    if (proof != PrefixProof::kProven && evidence != present) {
      proof = ProveTraceLinePrefix(cipher, evidence, n, key);
    }
    if (proof == PrefixProof::kProven ||
        (proof == PrefixProof::kTooShort && previousOurs)) {
      return Torn(tailStart + at, rest, n, damageBefore);
    }
    return Unknown(damageBefore);
  }
  TailCheck check;
  check.state = TailState::kWhole;
  check.damageBefore = damageBefore;
  return check;
}

namespace {

// The completion and the note in one buffer: one append, so that no other
// record and no kill can come between them.
std::string MendBytes(const std::string& completion, std::uint64_t at,
                      std::uint32_t written, std::uint32_t size, const LogKey& key) {
  char message[kMessageBufferSize];
  FormatTornRecordNote(at, written, size, message);
  uint8_t note[kMaxRecordSize];
  const std::size_t noteSize = EncodeNoteRecord(message, key, note);
  std::string bytes = completion;
  bytes.append(reinterpret_cast<const char*>(note), noteSize);
  return bytes;
}

// After an append of `bytes` (the completion of `completionSize` bytes, then
// the note) that took only `taken`: what of the record or of the note is now
// in the file and still to be completed.
void RememberPart(std::size_t completionSize, const std::string& bytes, std::size_t taken,
                  OwnTear& tear) {
  if (taken <= completionSize) {
    tear.written += static_cast<std::uint32_t>(taken);
    tear.fileEnd += taken;
    return;
  }
  // The record is whole; the note is torn now.
  tear.at += tear.size;
  tear.fileEnd += taken;
  tear.written = static_cast<std::uint32_t>(taken - completionSize);
  tear.size = static_cast<std::uint32_t>(bytes.size() - completionSize);
  for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
    tear.lengthField[i] = static_cast<uint8_t>(bytes[completionSize + i]);
  }
}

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
  ReachChecked();
  // A stream that runs without its shared lock (or a program that is no
  // MoxTrace) may have appended since the check: the torn record then has
  // bytes after it and appending would not complete it. The window between
  // this test and the append can still let such a write in; the zeros then
  // follow it, which adds one damaged stretch and removes nothing.
  std::uint64_t now = 0;
  if (!file.Size(&now)) {
    return RepairResult::kFailed;
  }
  if (now != size) {
    return RepairResult::kChanged;
  }
  // What did not go in of a failed append only leaves the torn record (or
  // the note) shorter; the next open proves and completes it again.
  const std::string bytes =
      MendBytes(check.completion, check.recordAt, check.written, check.size, key);
  platform::WriteResult result;
  return WholeAppend(file, bytes.data(), bytes.size(), &result) ? RepairResult::kCompleted
                                                                : RepairResult::kFailed;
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

namespace {

// Whether the torn record still begins with the bytes the stream wrote: a
// write of another process between the short write and the reading of the
// file's size would have put the record elsewhere.
bool StillOurs(platform::AppendFile& file, const OwnTear& tear) {
  uint8_t field[kLengthFieldSize] = {};
  const std::size_t n = tear.written < kLengthFieldSize ? tear.written : kLengthFieldSize;
  if (!file.ReadAt(tear.at, field, n)) {
    return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (field[i] != tear.lengthField[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

OwnTearResult CompleteOwnTear(platform::AppendFile& file, const LogKey& key,
                              OwnTear& tear, platform::WriteError* error) {
  if (!file.TryLockExclusive()) {
    // Another stream may be appending: the part stays, and its records
    // follow it.
    tear.pending = false;
    return OwnTearResult::kGaveUp;
  }
  OwnTearResult outcome = OwnTearResult::kGaveUp;
  std::uint64_t now = 0;
  if (file.Size(&now) && now == tear.fileEnd && StillOurs(file, tear)) {
    ReachChecked();
    try {
      const std::string completion =
          CompletionBytes(tear.lengthField, tear.written, tear.size);
      const std::string bytes =
          MendBytes(completion, tear.at, tear.written, tear.size, key);
      platform::WriteResult result;
      if (WholeAppend(file, bytes.data(), bytes.size(), &result)) {
        outcome = OwnTearResult::kCompleted;
      } else {
        RememberPart(completion.size(), bytes, result.written, tear);
        *error = result.error == platform::WriteError::kNone
                     ? platform::WriteError::kShortWrite
                     : result.error;
        outcome = OwnTearResult::kFailed;
      }
    } catch (...) {
      outcome = OwnTearResult::kGaveUp;
    }
  }
  tear.pending = outcome == OwnTearResult::kFailed;
  file.ReleaseExclusive();
  return outcome;
}

}  // namespace moxtrace::trace
