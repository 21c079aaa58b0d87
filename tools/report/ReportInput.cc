// One input file's calls. A log is read record by record under the log key
// and searched on past damage, so that later dumps still count; a record
// file is cut into 212-byte reports.
#include "tools/report/ReportInput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/callmodel/DumpLayout.h"
#include "tools/callmodel/DumpParser.h"
#include "tools/callmodel/OutsideText.h"
#include "tools/frame/RecordScanner.h"
#include "tools/input/InputFile.h"
#include "tools/message/DamageReport.h"
#include "tools/message/ExitStatus.h"
#include "tools/message/FileMessages.h"
#include "tools/message/FormatText.h"
#include "tools/report/RecordCheck.h"

namespace moxtrace::tools {
namespace {

// An input file, closed at the end unless it is standard input.
class Input {
 public:
  Input(const std::string& name, FileMessages& messages) {
    std::string reason;
    file_ = input::OpenInput(name, &reason);
    if (file_ == nullptr) {
      messages.Say(kExitFailure, reason);
      return;
    }
    buffer_.Attach(file_);
  }
  ~Input() { input::CloseInput(file_); }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_ = nullptr;
  input::StreamBuffer buffer_;
};

// "rows 5 (m_bReportTimeOver), 118 to 204 (Temp Video Below: to ulV_MaxGapTime)"
std::string NameRows(const std::vector<int>& rows) {
  std::string text = rows.size() == 1 ? "row " : "rows ";
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t last = i;
    while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1) {
      ++last;
    }
    if (i != 0) {
      text += ", ";
    }
    const auto name = [&rows](std::size_t at) {
      return reading::DumpRowLayout(static_cast<std::size_t>(rows[at] - 1)).name;
    };
    text += std::to_string(rows[i]);
    if (last == i) {
      text += " (" + name(i) + ")";
    } else {
      text += " to " + std::to_string(rows[last]) + " (" + name(i) + " to " + name(last) +
              ")";
    }
    i = last + 1;
  }
  return text;
}

std::string DumpTime(const reading::CallReport& call) {
  return call.time.empty() ? std::string("an unreadable time") : call.time;
}

void ReportGaps(const reading::CallReport& call, FileMessages& messages) {
  const auto offset = static_cast<unsigned long long>(call.offset);
  if (!call.missingRows.empty()) {
    messages.Say(
        kExitDamaged,
        FormatText("offset %llu: the dump at %s is cut short or damaged: %s %s", offset,
                   DumpTime(call).c_str(), NameRows(call.missingRows).c_str(),
                   call.missingRows.size() == 1 ? "is missing" : "are missing"));
  }
  if (!call.unreadableRows.empty()) {
    messages.Say(
        kExitDamaged,
        FormatText("offset %llu: the dump at %s: %s %s as the dump writes %s; left out",
                   offset, DumpTime(call).c_str(), NameRows(call.unreadableRows).c_str(),
                   call.unreadableRows.size() == 1 ? "does not read" : "do not read",
                   call.unreadableRows.size() == 1 ? "it" : "them"));
  }
}

// The file's calls with what was said of it.
FileCalls Finished(FileCalls result, FileMessages& messages) {
  result.messages = messages.Take();
  result.status = messages.status();
  return result;
}

// Hands the parser's completed calls on, telling each call's gaps among the
// damage that made them.
void TakeCalls(reading::DumpParser& parser, FileCalls& result, FileMessages& messages,
               const CallHandler& onCall) {
  for (reading::CallReport& call : parser.Take()) {
    ReportGaps(call, messages);
    ++result.calls;
    onCall(std::move(call));
  }
}

// Feeds the records of one log file to `parser`.
void ReadOneLog(const std::string& name, const LogKey& key, reading::DumpParser& parser,
                FileCalls& result, FileMessages& messages, const CallHandler& onCall) {
  const Input input(name, messages);
  if (input.get() == nullptr) {
    return;
  }
  // Not strict: past damage the scanner finds the next record, so that the
  // calls after it still count.
  RecordScanner scanner(input.get(), key, /*strict=*/false);
  for (;;) {
    const ScanEvent event = scanner.Next(/*final=*/true);
    if (event.kind == ScanEvent::Kind::kEnd || event.kind == ScanEvent::Kind::kWaiting) {
      return;
    }
    switch (event.kind) {
      case ScanEvent::Kind::kRecord:
        parser.Add(event.offset, event.text);
        TakeCalls(parser, result, messages, onCall);
        break;
      case ScanEvent::Kind::kDamage:
        messages.Say(kExitDamaged, DescribeDamage(event, scanner.recordsRead()));
        break;
      case ScanEvent::Kind::kReadError:
        messages.Say(kExitFailure, DescribeReadError(event));
        break;
      case ScanEvent::Kind::kWaiting:
      case ScanEvent::Kind::kEnd:
        break;
    }
  }
}

}  // namespace

const char kDumpHint[] =
    "GetGrossReport writes one only when the \"tracelevel\" of MOX_REPORT_MODULE in "
    "MoxTraceCfg.ini is 1 or lower (the default, 4, drops it)";

FileCalls ReadLogCalls(const std::vector<std::string>& names, const LogKey& key,
                       const CallHandler& onCall, bool withoutDumpApart) {
  FileCalls result;
  reading::DumpParser parser(names.front());
  std::string said;
  int status = kExitOk;
  for (const std::string& name : names) {
    parser.ContinueIn(name);
    // The name as the terminal can show it: no control character of a file
    // name reaches it.
    FileMessages messages(reading::TerminalText(name));
    ReadOneLog(name, key, parser, result, messages, onCall);
    said += messages.Take();
    status = std::max(status, messages.status());
  }
  parser.Finish();
  FileMessages last(reading::TerminalText(names.back()));
  TakeCalls(parser, result, last, onCall);
  if (result.calls == 0 && status == kExitOk && last.status() == kExitOk) {
    if (withoutDumpApart) {
      result.withoutDump = true;
      result.withoutDumpFile = reading::TerminalText(names.back());
    } else {
      last.Say(kExitDamaged, std::string("no report dump in this log: ") + kDumpHint);
    }
  }
  result.messages = said + last.Take();
  result.status = std::max(status, last.status());
  return result;
}

std::vector<std::vector<std::string>> GroupRotatedLogs(
    const std::vector<std::string>& files) {
  // `next` follows `name` in a rotated log: NAME.1 then NAME, NAME.<n> then
  // NAME.<n-1>.
  const auto follows = [](const std::string& name, const std::string& next) {
    const std::size_t n = name.size();
    if (n < 3 || name[n - 2] != '.' || name[n - 1] < '1' || name[n - 1] > '9') {
      return false;
    }
    const std::string base = name.substr(0, n - 2);
    return name[n - 1] == '1' ? next == base
                              : next == base + '.' + static_cast<char>(name[n - 1] - 1);
  };
  std::vector<std::vector<std::string>> groups;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i == 0 || files[i] == "-" || !follows(files[i - 1], files[i])) {
      groups.emplace_back();
    }
    groups.back().push_back(files[i]);
  }
  return groups;
}

FileCalls ReadRecordCalls(const std::string& name, const CallHandler& onCall) {
  FileCalls result;
  // The name as the terminal can show it: no control character of a file
  // name reaches it.
  FileMessages messages(reading::TerminalText(name));
  const Input input(name, messages);
  if (input.get() == nullptr) {
    return Finished(std::move(result), messages);
  }
  unsigned char bytes[reading::kGrossRecordSize];
  for (uint64_t offset = 0;; offset += sizeof bytes) {
    const std::size_t have = std::fread(bytes, 1, sizeof bytes, input.get());
    if (have == sizeof bytes) {
      const std::string problem = GrossRecordProblem(bytes);
      if (!problem.empty()) {
        messages.Say(
            kExitDamaged,
            FormatText("offset %llu: not a gross report, skipped: %s",
                       static_cast<unsigned long long>(offset), problem.c_str()));
        continue;
      }
      reading::CallReport call = reading::ReadGrossRecord(bytes);
      call.file = name;
      call.offset = offset;
      ++result.calls;
      onCall(std::move(call));
      continue;
    }
    if (std::ferror(input.get())) {
      messages.Say(kExitFailure,
                   FormatText("cannot read at offset %llu: %s",
                              static_cast<unsigned long long>(offset) + have,
                              std::strerror(errno)));
    } else if (have != 0) {
      messages.Say(
          kExitDamaged,
          FormatText(
              "offset %llu: truncated gross report: the file ends after %zu of its "
              "%zu bytes",
              static_cast<unsigned long long>(offset), have, sizeof bytes));
    }
    break;
  }
  return Finished(std::move(result), messages);
}

}  // namespace moxtrace::tools
