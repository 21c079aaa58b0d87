// Putting the day of the open notes into JSON lines.
#include "tools/output/JsonDates.h"

namespace moxtrace::tools::output {
namespace {

// How the open note's text starts in a JsonFormat line: the text is plain
// ASCII, so its JSON string is the text itself.
constexpr std::string_view kNoteText = "\"text\":\"MoxTrace: opened ";
constexpr std::string_view kTimeKey = ",\"time\":";
constexpr std::size_t kDateSize = 10;  // YYYY-MM-DD

bool IsDate(std::string_view text) {
  if (text.size() < kDateSize) {
    return false;
  }
  for (std::size_t i = 0; i < kDateSize; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string_view JsonDates::Apply(std::string_view lines, ByteBuffer* scratch) {
  if (date_.empty()) {
    // Nothing to put in until the first note: a log without one stays as
    // it is, found by one search.
    if (lines.find(kNoteText) == std::string_view::npos) {
      return lines;
    }
  }
  scratch->Clear();
  std::size_t at = 0;
  while (at < lines.size()) {
    std::size_t end = lines.find('\n', at);
    end = end == std::string_view::npos ? lines.size() : end + 1;
    const std::string_view line = lines.substr(at, end - at);
    const std::size_t note = line.find(kNoteText);
    if (note != std::string_view::npos && IsDate(line.substr(note + kNoteText.size()))) {
      date_.assign(line.substr(note + kNoteText.size(), kDateSize));
    }
    const std::size_t time = line.find(kTimeKey);
    if (date_.empty() || time == std::string_view::npos) {
      scratch->Append(line);
    } else {
      scratch->Append(line.substr(0, time));
      scratch->Append(",\"date\":\"");
      scratch->Append(date_);
      scratch->Append('"');
      scratch->Append(line.substr(time));
    }
    at = end;
  }
  return scratch->view();
}

}  // namespace moxtrace::tools::output
