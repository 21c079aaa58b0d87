// Building and reading the library's own notes.
#include "trace/Notes.h"

#include <cstdio>
#include <limits>

#include "platform/Platform.h"

namespace moxtrace::trace {
namespace {

// Builds the text of the library's notes and takes the same text apart again. Both sides share the
// word constants below, so changing one changes writer and reader together, while notes already in
// a log keep the old wording. A parser drops the time prefix and the line feed, takes one expected
// piece after another off the front of the text, and hands out its results once everything has
// matched. EncodeNoteRecord turns a finished message into a record for the log.
constexpr std::string_view kLostWord = " records lost: ";
constexpr std::string_view kTornWord = "torn record at offset ";
constexpr std::string_view kRotationWord = "rotation ";
constexpr std::string_view kStoppedWord = "rotation stopped: ";
constexpr std::string_view kPutOffWord = "rotation put off: ";
constexpr std::string_view kRefusedWord = "record refused: ";
constexpr std::string_view kQueueNotUsedWord = "queue not used: ";
constexpr std::string_view kOpenedWord = "opened ";
constexpr std::string_view kPidWord = " pid ";
constexpr std::string_view kVersionWord = " MoxTrace ";

// Prefix, word and text, cut to the buffer.
void FormatWithWord(std::string_view word, const char* text,
                    char (&message)[kMessageBufferSize]) {
  (void)std::snprintf(message, sizeof message, "%.*s%.*s%s",
                      static_cast<int>(kNotePrefix.size()), kNotePrefix.data(),
                      static_cast<int>(word.size()), word.data(), text);
}

// The message without the line feed that ends a trace line.
std::string_view Body(std::string_view line) {
  std::string_view message = NoteMessageOf(line);
  if (!message.empty() && message.back() == '\n') {
    message.remove_suffix(1);
  }
  return message;
}

// Takes `word` off the front of `text`.
bool Skip(std::string_view& text, std::string_view word) {
  // substr stops at the end of a short text, so a text shorter than the word compares unequal
  // instead of being read past its end. On a mismatch the text stays as it was.
  if (text.substr(0, word.size()) != word) {
    return false;
  }
  text.remove_prefix(word.size());
  return true;
}

// Takes a decimal number of at least one digit, no larger than `most`, off
// the front of `text`.
bool Number(std::string_view& text, std::uint64_t most, std::uint64_t* value) {
  std::size_t at = 0;
  std::uint64_t v = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    const auto digit = static_cast<std::uint64_t>(text[at] - '0');
    // Tested before multiplying, so that v never wraps. With `most` 4294967295 and v 429496729, a
    // digit 5 gives the limit 429496729 and passes, while a digit 6 gives 429496728 and fails.
    // `most` must be at least 9, or the subtraction itself could wrap.
    if (v > (most - digit) / 10) {
      return false;
    }
    v = v * 10 + digit;
    ++at;
  }
  // Without a digit there is no number, so an empty text is not read as 0.
  if (at == 0) {
    return false;
  }
  text.remove_prefix(at);
  *value = v;
  return true;
}

// The reason is whatever follows the word, possibly nothing. It is a view into `line`, valid only
// as long as the characters behind that are.
bool ParseReason(std::string_view line, std::string_view word, std::string_view* reason) {
  std::string_view text = Body(line);
  if (!Skip(text, kNotePrefix) || !Skip(text, word)) {
    return false;
  }
  *reason = text;
  return true;
}

}  // namespace

void FormatLostRecordsNote(std::uint32_t count, const char* reason,
                           char (&message)[kMessageBufferSize]) {
  (void)std::snprintf(message, sizeof message, "%.*s%lu%.*s%s",
                      static_cast<int>(kNotePrefix.size()), kNotePrefix.data(),
                      static_cast<unsigned long>(count),
                      static_cast<int>(kLostWord.size()), kLostWord.data(), reason);
}

void FormatTornRecordNote(std::uint64_t at, std::uint32_t written, std::uint32_t size,
                          char (&message)[kMessageBufferSize]) {
  (void)std::snprintf(
      message, sizeof message, "%.*s%.*s%llu completed (%lu of %lu bytes were written)",
      static_cast<int>(kNotePrefix.size()), kNotePrefix.data(),
      static_cast<int>(kTornWord.size()), kTornWord.data(),
      static_cast<unsigned long long>(at), static_cast<unsigned long>(written),
      static_cast<unsigned long>(size));
}

void FormatRotationNote(std::uint64_t sequence, char (&message)[kMessageBufferSize]) {
  // The largest 64-bit number has 20 digits, so it fits with its terminator.
  char number[24];
  (void)std::snprintf(number, sizeof number, "%llu",
                      static_cast<unsigned long long>(sequence));
  FormatWithWord(kRotationWord, number, message);
}

void FormatRotationStoppedNote(const char* reason, char (&message)[kMessageBufferSize]) {
  FormatWithWord(kStoppedWord, reason, message);
}

void FormatRotationPutOffNote(const char* reason, char (&message)[kMessageBufferSize]) {
  FormatWithWord(kPutOffWord, reason, message);
}

void FormatRecordRefusedNote(const char* reason, char (&message)[kMessageBufferSize]) {
  FormatWithWord(kRefusedWord, reason, message);
}

void FormatQueueNotUsedNote(const char* reason, char (&message)[kMessageBufferSize]) {
  FormatWithWord(kQueueNotUsedWord, reason, message);
}

std::size_t EncodeNoteRecord(const char* message, const LogKey& key,
                             std::uint8_t (&record)[kMaxRecordSize]) {
  char line[kMaxTraceLine + 1];
  const std::size_t length = FormatTraceLine(platform::CurrentLocalTime(), message, line);
  return EncodeRecord(line, length, key, record);
}

std::string_view NoteMessageOf(std::string_view line) {
  // substr throws when its start lies past the end, so the cut is made only after the shape test.
  return HasTraceLinePrefixShape(line) ? line.substr(kTraceLinePrefixLength) : line;
}

std::uint64_t RotationSequenceOf(std::string_view line) {
  std::string_view text = Body(line);
  std::uint64_t sequence = 0;
  // The stopped and put-off notes begin with the same word, but no digit follows it there, so
  // Number turns them away. The text must also end after the number: "rotation 12" gives 12 and
  // "rotation 12x" gives 0.
  if (!Skip(text, kNotePrefix) || !Skip(text, kRotationWord) ||
      !Number(text, std::numeric_limits<std::uint64_t>::max(), &sequence) ||
      !text.empty()) {
    return 0;
  }
  return sequence;
}

bool ParseLostRecordsNote(std::string_view line, std::uint32_t* count) {
  std::string_view text = Body(line);
  std::uint64_t n = 0;
  // The limit makes the later cast to 32 bits lossless. The reason after the word is neither
  // checked nor returned.
  if (!Skip(text, kNotePrefix) || !Number(text, UINT32_MAX, &n) ||
      !Skip(text, kLostWord)) {
    return false;
  }
  *count = static_cast<std::uint32_t>(n);
  return true;
}

bool ParseTornRecordNote(std::string_view line, std::uint64_t* at, std::uint32_t* written,
                         std::uint32_t* size) {
  std::string_view text = Body(line);
  std::uint64_t a = 0;
  std::uint64_t w = 0;
  std::uint64_t s = 0;
  // The pieces between the numbers are spelled out here and once more in FormatTornRecordNote's
  // format string, so the two must change together.
  if (!Skip(text, kNotePrefix) || !Skip(text, kTornWord) ||
      !Number(text, std::numeric_limits<std::uint64_t>::max(), &a) ||
      !Skip(text, " completed (") || !Number(text, UINT32_MAX, &w) ||
      !Skip(text, " of ") || !Number(text, UINT32_MAX, &s) ||
      !Skip(text, " bytes were written)") || !text.empty()) {
    return false;
  }
  *at = a;
  *written = static_cast<std::uint32_t>(w);
  *size = static_cast<std::uint32_t>(s);
  return true;
}

bool ParseRotationStoppedNote(std::string_view line, std::string_view* reason) {
  return ParseReason(line, kStoppedWord, reason);
}

bool ParseRotationPutOffNote(std::string_view line, std::string_view* reason) {
  return ParseReason(line, kPutOffWord, reason);
}

void FormatOpenNote(const OpenNote& note, char (&message)[kMessageBufferSize]) {
  // The sign is printed apart from the digits, because dividing a negative offset would put a
  // minus into both hours and minutes. An offset of -210 becomes 210 and prints as "-0330".
  const int offset =
      note.utcOffsetMinutes < 0 ? -note.utcOffsetMinutes : note.utcOffsetMinutes;
  (void)std::snprintf(
      message, sizeof message, "%.*s%.*s%04d-%02d-%02d %c%02d%02d%.*s%llu%.*s%.*s",
      static_cast<int>(kNotePrefix.size()), kNotePrefix.data(),
      static_cast<int>(kOpenedWord.size()), kOpenedWord.data(), note.year, note.month,
      note.day, note.utcOffsetMinutes < 0 ? '-' : '+', offset / 60 % 100, offset % 60,
      static_cast<int>(kPidWord.size()), kPidWord.data(),
      static_cast<unsigned long long>(note.pid), static_cast<int>(kVersionWord.size()),
      kVersionWord.data(), static_cast<int>(note.version.size()), note.version.data());
}

bool ParseOpenNote(std::string_view line, OpenNote* note) {
  std::string_view text = Body(line);
  // Fixed-width fields: "YYYY-MM-DD +HHMM".
  const auto digits = [&text](std::size_t n, int* value) {
    // Takes exactly n digits, where Number would take all that follow: in "+0330" nothing
    // separates the hours from the minutes.
    if (text.size() < n) {
      return false;
    }
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (text[i] < '0' || text[i] > '9') {
        return false;
      }
      v = v * 10 + (text[i] - '0');
    }
    text.remove_prefix(n);
    *value = v;
    return true;
  };
  // Filled apart from the caller's note, which therefore stays unchanged when a later field fails.
  OpenNote parsed;
  int hours = 0;
  int minutes = 0;
  if (!Skip(text, kNotePrefix) || !Skip(text, kOpenedWord) || !digits(4, &parsed.year) ||
      !Skip(text, "-") || !digits(2, &parsed.month) || !Skip(text, "-") ||
      !digits(2, &parsed.day) || !Skip(text, " ") || text.empty() ||
      (text[0] != '+' && text[0] != '-')) {
    return false;
  }
  const bool west = text[0] == '-';
  text.remove_prefix(1);
  // Month and day are checked each by its own range, not against the calendar, so day 31 passes in
  // any month.
  if (!digits(2, &hours) || !digits(2, &minutes) || minutes > 59 || parsed.month < 1 ||
      parsed.month > 12 || parsed.day < 1 || parsed.day > 31 || !Skip(text, kPidWord) ||
      !Number(text, std::numeric_limits<std::uint64_t>::max(), &parsed.pid) ||
      !Skip(text, kVersionWord) || text.empty()) {
    return false;
  }
  // The sign applies to the whole sum: "-0330" gives -(3 * 60 + 30) = -210.
  parsed.utcOffsetMinutes = (west ? -1 : 1) * (hours * 60 + minutes);
  parsed.version = text;
  *note = parsed;
  return true;
}

}  // namespace moxtrace::trace
