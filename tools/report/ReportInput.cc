// One input file's calls. A log is read record by record under the log key
// and searched on past damage, so that later dumps still count; a record
// file is cut into 212-byte reports.
#include "tools/report/ReportInput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "report/reading/DumpLayout.h"
#include "report/reading/DumpParser.h"
#include "tools/decode/DecodeCommand.h"
#include "tools/frame/RecordScanner.h"
#include "tools/message/DamageReport.h"
#include "tools/message/FormatText.h"
#include "tools/os/Console.h"

namespace moxtrace::tools {
namespace {

constexpr std::size_t kInputBufferSize = 1 << 16;

// Collects the messages of one file, each raising its status.
class Messages {
 public:
  Messages(const std::string& file, FileCalls& result) : file_(file), result_(result) {}

  void Say(int status, const std::string& text) {
    result_.messages += "moxlog: " + file_ + ": " + text + "\n";
    result_.status = std::max(result_.status, status);
  }

 private:
  const std::string& file_;
  FileCalls& result_;
};

// An input file, closed at the end unless it is standard input.
class Input {
 public:
  Input(const std::string& name, Messages& messages) {
    if (name == "-") {
      file_ = stdin;
      SetBinaryMode(stdin);
      return;
    }
    std::error_code ignored;
    if (std::filesystem::is_directory(name, ignored)) {
      messages.Say(kExitFailure, FormatText("cannot read: it is a directory"));
      return;
    }
    file_ = std::fopen(name.c_str(), "rb");
    if (file_ == nullptr) {
      messages.Say(kExitFailure, FormatText("cannot open: %s", std::strerror(errno)));
      return;
    }
    // Failing to enlarge the buffer only costs speed.
    (void)std::setvbuf(file_, nullptr, _IOFBF, kInputBufferSize);
  }
  ~Input() {
    if (file_ != nullptr && file_ != stdin) {
      (void)std::fclose(file_);
    }
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_ = nullptr;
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

void ReportGaps(const reading::CallReport& call, Messages& messages) {
  const auto offset = static_cast<unsigned long long>(call.offset);
  if (!call.missingRows.empty()) {
    messages.Say(kExitDamaged,
                 FormatText("offset %llu: the dump at %s is cut short or damaged: %s %s",
                            offset, call.time.c_str(), NameRows(call.missingRows).c_str(),
                            call.missingRows.size() == 1 ? "is missing" : "are missing"));
  }
  if (!call.unreadableRows.empty()) {
    messages.Say(
        kExitDamaged,
        FormatText("offset %llu: the dump at %s: %s %s as the dump writes %s; left out",
                   offset, call.time.c_str(), NameRows(call.unreadableRows).c_str(),
                   call.unreadableRows.size() == 1 ? "does not read" : "do not read",
                   call.unreadableRows.size() == 1 ? "it" : "them"));
  }
}

}  // namespace

FileCalls ReadLogCalls(const std::string& name, const LogKey& key) {
  FileCalls result;
  Messages messages(name, result);
  const Input input(name, messages);
  if (input.get() == nullptr) {
    return result;
  }
  reading::DumpParser parser(name);
  // A call's gaps are told as it completes, among the damage that made them.
  const auto takeCalls = [&] {
    for (reading::CallReport& call : parser.Take()) {
      ReportGaps(call, messages);
      result.calls.push_back(std::move(call));
    }
  };
  // Not strict: past damage the scanner finds the next record, so that the
  // calls after it still count.
  RecordScanner scanner(input.get(), key, /*strict=*/false);
  for (;;) {
    const ScanEvent event = scanner.Next(/*final=*/true);
    if (event.kind == ScanEvent::Kind::kEnd || event.kind == ScanEvent::Kind::kWaiting) {
      break;
    }
    switch (event.kind) {
      case ScanEvent::Kind::kRecord:
        parser.Add(event.offset, event.text);
        takeCalls();
        break;
      case ScanEvent::Kind::kDamage:
        messages.Say(kExitDamaged, DescribeDamage(event, scanner.recordsRead()));
        break;
      case ScanEvent::Kind::kReadError:
        messages.Say(kExitFailure,
                     FormatText("cannot read at offset %llu: %s",
                                static_cast<unsigned long long>(event.offset),
                                std::strerror(event.error)));
        break;
      case ScanEvent::Kind::kWaiting:
      case ScanEvent::Kind::kEnd:
        break;
    }
  }
  parser.Finish();
  takeCalls();
  return result;
}

FileCalls ReadRecordCalls(const std::string& name) {
  FileCalls result;
  Messages messages(name, result);
  const Input input(name, messages);
  if (input.get() == nullptr) {
    return result;
  }
  unsigned char bytes[reading::kGrossRecordSize];
  for (uint64_t offset = 0;; offset += sizeof bytes) {
    const std::size_t have = std::fread(bytes, 1, sizeof bytes, input.get());
    if (have == sizeof bytes) {
      reading::CallReport call = reading::ReadGrossRecord(bytes);
      call.file = name;
      call.offset = offset;
      result.calls.push_back(std::move(call));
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
  return result;
}

}  // namespace moxtrace::tools
