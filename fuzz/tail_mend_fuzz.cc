// The tail check and the mend on any file contents: records of the key,
// then any bytes, then a record of ours or of another key cut anywhere. The
// mend runs on a file in memory whose appends may stop part-way. Every byte
// that was in the file must still be there unchanged; where the tail was
// proven ours, the framing from the torn record must reach the end, with the
// note last; a tail that is plainly ours must be proven so, and another
// key's with whole blocks to test never is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Platform.h"
#include "trace/LogRecord.h"
#include "trace/TailRepair.h"

namespace {

using moxtrace::trace::LogKey;

constexpr LogKey kKey = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                         0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01};
constexpr LogKey kOtherKey = {0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5, 0x96, 0x87,
                              0x78, 0x69, 0x5a, 0x4b, 0x3c, 0x2d, 0x1e, 0x0f};

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// A log file in memory that only grows, like every log; an append may be
// made to stop after `limit` bytes, as a full disk stops it.
class MemoryFile final : public moxtrace::platform::AppendFile {
 public:
  explicit MemoryFile(std::string bytes, std::size_t limit)
      : bytes_(std::move(bytes)), limit_(limit) {}
  moxtrace::platform::WriteResult AppendWithin(
      const void* data, std::size_t n,
      moxtrace::platform::WaitBudget& /*budget*/) override {
    const std::size_t taken = n < limit_ ? n : limit_;
    limit_ -= taken;
    bytes_.append(static_cast<const char*>(data), taken);
    return {taken, taken == n ? moxtrace::platform::WriteError::kNone
                              : moxtrace::platform::WriteError::kNoSpace};
  }
  bool TryLockExclusive() override { return true; }
  void ReleaseExclusive() override {}
  bool Size(std::uint64_t* size) override {
    *size = bytes_.size();
    return true;
  }
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    if (offset > bytes_.size() || bytes_.size() - offset < n) {
      return false;
    }
    std::memcpy(buffer, bytes_.data() + offset, n);
    return true;
  }
  // One stream alone on its file: it never rotates.
  moxtrace::platform::FileIdentity Identity() const override { return {}; }
  bool LockRotation(moxtrace::platform::WaitBudget& /*budget*/) override { return false; }
  bool CanLock() const override { return true; }
  void ReleaseRotation() override {}
  const std::string& bytes() const { return bytes_; }
  void set_limit(std::size_t limit) { limit_ = limit; }

 private:
  std::string bytes_;
  std::size_t limit_;
};

std::string Record(std::string_view text, const LogKey& key) {
  const std::string line =
      "[01:02:03:004]\t" +
      std::string(text.substr(0, moxtrace::trace::kMaxMessageInLine)) + "\n";
  uint8_t record[moxtrace::trace::kMaxRecordSize];
  const std::size_t size =
      moxtrace::trace::EncodeRecord(line.data(), line.size(), key, record);
  return std::string(reinterpret_cast<const char*>(record), size);
}

uint32_t LengthAt(const std::string& bytes, std::size_t at) {
  uint32_t n = 0;
  for (std::size_t i = moxtrace::trace::kLengthFieldSize; i-- > 0;) {
    n = n << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using moxtrace::trace::TailState;
  if (size < 4) {
    return 0;
  }
  // Byte 0: bit 0 the torn record is another key's, bit 1 the appends stop
  // after byte 3's count of bytes; bytes 1 and 2: where the torn record is
  // cut. Then lines up to a zero byte, each a record; then raw bytes; the
  // last line is the one torn.
  const bool otherKey = (data[0] & 1) != 0;
  const std::size_t limit = (data[0] & 2) != 0 ? data[3] : std::size_t{1} << 20;
  const std::size_t cutSeed = static_cast<std::size_t>(data[1]) << 8 | data[2];
  const std::string_view input(reinterpret_cast<const char*>(data + 4), size - 4);
  const std::size_t zero = input.find('\0');
  const std::string_view text = input.substr(0, zero);
  const std::string_view raw =
      zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);

  std::string log;
  std::size_t records = 0;
  std::string_view last = "the torn one";
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    if (start > 0) {
      log += Record(last, kKey);
      ++records;
    }
    last = text.substr(start, end - start);
    start = end;
  }
  log.append(raw);
  const std::string torn = Record(last, otherKey ? kOtherKey : kKey);
  const std::size_t cut = 1 + cutSeed % (torn.size() - 1);
  log.append(torn, 0, cut);

  const std::size_t start = log.size() > moxtrace::trace::kTailWindow
                                ? log.size() - moxtrace::trace::kTailWindow
                                : 0;
  const moxtrace::trace::TailCheck check =
      moxtrace::trace::CheckTail(std::string_view(log).substr(start), start, kKey);
  // Plainly ours: nothing but our records, then ours cut after its prefix
  // or after a record of ours.
  if (raw.empty() && !otherKey && (records > 0 || cut >= 4 + 32)) {
    Check(check.state == TailState::kTorn);
    Check(check.recordAt == log.size() - cut);
  }
  // Another key's torn record with two whole blocks or more after ours (not
  // counting zeros at its end, which may be a stopped mend's): what is there
  // is tested, 6 characters of the prefix or more, and never taken for ours
  // on the strength of the record before.
  std::size_t evidence = cut;
  while (evidence > 4 && torn[evidence - 1] == '\0') {
    --evidence;
  }
  if (raw.empty() && otherKey && evidence >= 4 + 16) {
    Check(check.state != TailState::kTorn);
  }
  if (check.state == TailState::kTorn) {
    Check(check.recordAt + check.written == log.size());
    Check(check.written + check.completion.size() == check.size);
  }

  MemoryFile file(log, limit);
  const moxtrace::trace::RepairResult result =
      moxtrace::trace::RepairTornTail(file, kKey);
  const std::string& after = file.bytes();
  Check(after.size() >= log.size() && after.compare(0, log.size(), log) == 0);
  // Only a tail proven ours and torn gets anything appended.
  if (check.state != TailState::kTorn) {
    Check(after == log);
  }
  // A mend that stopped inside the completion (the disk filled) is made
  // again once space is back: its zeros prove nothing either way. (A file of
  // 1 to 3 bytes is the exception: after a part of its completion it no
  // longer is one.)
  const std::size_t appended = after.size() - log.size();
  if (result == moxtrace::trace::RepairResult::kFailed &&
      check.state == TailState::kTorn && appended < check.completion.size() &&
      (check.recordAt != 0 || check.written >= 4)) {
    const std::string partial = after;
    file.set_limit(std::size_t{1} << 20);
    Check(moxtrace::trace::RepairTornTail(file, kKey) ==
          moxtrace::trace::RepairResult::kCompleted);
    Check(after.compare(0, partial.size(), partial) == 0);
    Check(moxtrace::trace::IsPlausibleCipherLength(
        LengthAt(after, static_cast<std::size_t>(check.recordAt))));
    return 0;
  }
  if (result == moxtrace::trace::RepairResult::kCompleted) {
    // The framing from the torn record: it, then the note, then the end.
    const std::size_t at = static_cast<std::size_t>(check.recordAt);
    Check(moxtrace::trace::IsPlausibleCipherLength(LengthAt(after, at)));
    const std::size_t noteAt =
        at + moxtrace::trace::kLengthFieldSize + LengthAt(after, at);
    std::string note;
    std::size_t next = 0;
    Check(moxtrace::trace::ReadRecord(after, noteAt, kKey, &note, &next) ==
          moxtrace::trace::RecordStatus::kOk);
    Check(next == after.size());
    Check(note.find("MoxTrace: torn record at offset ") == 15);
  }
  return 0;
}
