// The dump reader: rows identified by label, values read and checked by
// rendering them again with the dump's own row table.
#include "tools/callmodel/DumpParser.h"

#include <cstdio>
#include <limits>

#include "report/DumpRender.h"
#include "report/DumpTable.h"
#include "tools/callmodel/DumpLayout.h"
#include "trace/TraceLine.h"

namespace moxtrace::reading {
namespace {

// Turns trace lines handed to Add, one at a time, into CallReports. Identify matches each message
// to a row, and ReadValue accepts a row's value only if rendering it again gives the same text.
// The open dump lives in current_, with nextRow_ and seen_ tracking its progress; Start resets
// them and Close moves the dump to done_. Lines must come in log order, because a row number that
// goes back is what separates two dumps. Finish must come before the last Take, or a dump still
// open is not handed out.
constexpr std::size_t kRowCount = report::kDumpRowCount;

// "HH:MM:SS.mmm" from the prefix.
std::string TimeOf(std::string_view line) {
  // Index 8 is the colon before the milliseconds: "[12:34:56:789]" gives "12:34:56.789".
  std::string time(line.substr(1, 12));
  time[8] = '.';
  return time;
}

// Stops at the first character that is no digit and leaves the rest to ReadValue's comparison. The
// result is the two's complement pattern: "-1" gives 0xFFFFFFFF.
std::optional<uint32_t> ParseSigned(std::string_view text) {
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  at += negative ? 1 : 0;
  int64_t value = 0;
  const std::size_t first = at;
  // Eleven digits cannot overflow an int64_t, yet are enough to carry an overlong number past the
  // int32_t range check below.
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 11) {
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  if (at == first) {
    return std::nullopt;
  }
  value = negative ? -value : value;
  if (value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

// Eight hex digits, as "%08x" prints a 32-bit value (the label holds "0x").
std::optional<uint32_t> ParseHex(std::string_view text) {
  if (text.size() < 8) {
    return std::nullopt;
  }
  uint32_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = text[i];
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    value = value << 4 | digit;
  }
  return value;
}

// Indexed by RowLayout::field of a flag row, so the order must match the layout's flag numbering.
MOXINT CMoxReport::*const kFlagMembers[kFlagCount] = {&CMoxReport::m_bUseReport,
                                                      &CMoxReport::m_bFinishReport,
                                                      &CMoxReport::m_bReportTimeOver};

}  // namespace

DumpParser::DumpParser(std::string file) : file_(std::move(file)), seen_(kRowCount) {}

std::optional<std::size_t> DumpParser::Identify(std::string_view message) const {
  const auto matches = [message](std::size_t row) {
    const RowLayout& layout = DumpRowLayout(row);
    if (layout.target == RowTarget::kNone) {
      return message == layout.label;
    }
    return message.substr(0, layout.label.size()) == layout.label;
  };
  // The expected row is tried first, so that where rows share a label, position decides; the scan
  // below would return the first of them.
  if (current_ && nextRow_ < kRowCount && matches(nextRow_)) {
    return nextRow_;
  }
  for (std::size_t row = 0; row < kRowCount; ++row) {
    if (matches(row)) {
      return row;
    }
  }
  return std::nullopt;
}

// Needs an open dump and a row that Identify matched to this message. On false, current_ is
// unchanged.
bool DumpParser::ReadValue(std::size_t row, std::string_view message) {
  const RowLayout& layout = DumpRowLayout(row);
  const report::DumpRow& dumpRow = report::kDumpRows[row];
  const std::string_view text = message.substr(layout.label.size());
  const std::optional<uint32_t> value =
      dumpRow.render == report::DumpRender::kSigned ? ParseSigned(text) : ParseHex(text);
  if (!value) {
    return false;
  }
  // Put the value where the row reads it, and require the row's text for it
  // to be the message exactly: labels, lists of bytes or bits, spacing.
  scratch_.m_oGrossReportStruct = _NewGrossReportStruct{};
  // Cleared with the struct above, so that no value from an earlier row can show up in this row's
  // text.
  scratch_.m_oNeedTempData = _NeedTempDataStruct{};
  switch (layout.target) {
    case RowTarget::kFlag:
      scratch_.*kFlagMembers[layout.field] = static_cast<MOXINT>(*value);
      break;
    case RowTarget::kGross:
      WriteField(&scratch_.m_oGrossReportStruct, kGrossFields[layout.field], *value);
      break;
    case RowTarget::kTemp:
      WriteField(&scratch_.m_oNeedTempData, kTempFields[layout.field], *value);
      break;
    case RowTarget::kNone:
      return false;
  }
  char rendered[report::kDumpMessageCapacity];
  const std::size_t length =
      report::RenderDumpRow(dumpRow, scratch_, rendered, sizeof rendered);
  // The parsers ignore whatever follows the digits; this comparison is what rejects trailing text.
  if (std::string_view(rendered, length) != message) {
    return false;
  }

  // Only a confirmed value reaches the report. The has bits tell a value of 0 from one that was
  // never read.
  CallReport& call = *current_;
  switch (layout.target) {
    case RowTarget::kFlag:
      call.flags[layout.field] = static_cast<int32_t>(*value);
      call.hasFlag.set(layout.field);
      break;
    case RowTarget::kGross:
      WriteField(&call.gross, kGrossFields[layout.field], *value);
      call.hasGross.set(layout.field);
      break;
    case RowTarget::kTemp:
      WriteField(&call.temp, kTempFields[layout.field], *value);
      call.hasTemp.set(layout.field);
      break;
    case RowTarget::kNone:
      break;
  }
  return true;
}

void DumpParser::Start(uint64_t offset, std::string_view time) {
  current_.emplace();
  current_->origin = Origin::kDump;
  current_->file = file_;
  current_->offset = offset;
  current_->time = std::string(time);
  nextRow_ = 0;
  seen_.assign(kRowCount, false);
}

// Does nothing without an open dump, so Finish may follow a dump that row 204 already closed.
void DumpParser::Close() {
  if (!current_) {
    return;
  }
  for (std::size_t row = 0; row < kRowCount; ++row) {
    if (!seen_[row]) {
      current_->missingRows.push_back(static_cast<int>(row + 1));
    }
  }
  done_.push_back(std::move(*current_));
  // A moved-from optional still holds an object; without the reset the dump would count as open.
  current_.reset();
}

void DumpParser::Add(uint64_t offset, std::string_view line) {
  if (!trace::HasTraceLinePrefixShape(line)) {
    return;  // the writer stamps every line; this one is not a dump row
  }
  std::string_view message = line.substr(trace::kTraceLinePrefixLength);
  if (!message.empty() && message.back() == '\n') {
    message.remove_suffix(1);
  }
  const std::optional<std::size_t> row = Identify(message);
  if (!row) {
    return;
  }
  // A row at or before the last one seen belongs to the next dump, whose
  // first rows may be lost.
  const bool timed = trace::ParseTraceLinePrefix(line).has_value();
  // After index 9, nextRow_ is 10: another 9 starts a new dump, while 12 stays in this one and
  // leaves 10 and 11 missing.
  if (!current_ || *row == 0 || *row < nextRow_) {
    Close();
    Start(offset, timed ? TimeOf(line) : std::string());
  }
  seen_[*row] = true;
  // The dump's bytes as the log holds them, line after line, its time
  // stamps included.
  std::string_view whole = line;
  if (!whole.empty() && whole.back() == '\n') {
    whole.remove_suffix(1);
  }
  // The newline is added back to each line, so a last line without one hashes the same.
  current_->sourceHash =
      HashSourceBytes(HashSourceBytes(current_->sourceHash, whole), "\n");
  const bool holdsValue = DumpRowLayout(*row).target != RowTarget::kNone;
  // A row with an unparsable time stamp is not read at all. It was marked seen above, so it is
  // listed as unreadable, not as missing.
  if (!timed || (holdsValue && !ReadValue(*row, message))) {
    current_->unreadableRows.push_back(static_cast<int>(*row + 1));
  }
  nextRow_ = *row + 1;
  if (nextRow_ == kRowCount) {
    Close();
  }
}

void DumpParser::Finish() { Close(); }

// The swap empties done_; an open dump stays in current_ for a later call.
std::vector<CallReport> DumpParser::Take() {
  std::vector<CallReport> calls;
  calls.swap(done_);
  return calls;
}

}  // namespace moxtrace::reading
