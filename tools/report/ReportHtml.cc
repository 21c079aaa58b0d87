// Calls as one self-contained HTML page that opens offline, fast at
// thousands of calls: an overview first (counts per verdict, and a table of
// the calls that sorts and filters), and each call's details (verdict,
// findings, summary and its seventeen histograms as bar charts) rendered
// from the call's own embedded JSON when it is opened. Nothing is fetched;
// the inline script is the page's only code. Every text from a file or an
// argument is escaped; the JSON is made safe for its script element.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/StreamFiles.h"
#include "tools/callmodel/OutsideText.h"
#include "tools/callmodel/SummaryRows.h"
#include "tools/message/ExitStatus.h"
#include "tools/report/HtmlEscape.h"
#include "tools/report/JsonWriter.h"
#include "tools/report/PageAssets.h"
#include "tools/report/ReportSink.h"

namespace moxtrace::tools {
namespace {

using reading::CallReport;
using reading::CallValue;
using reading::Severity;

// Writes the whole report page to a stream, from top to bottom. WriteHtmlPage assesses the calls
// once to count the verdicts and build the overview rows, and writes these with the controls and
// the rules. JSON for the script follows: Tables() once for what the calls share, then CallData()
// for each call. The script comes last because it reads from those elements as soon as it runs.
// Rows and JSON elements are matched by the call's number, counted from 1. The output goes through
// PageOut, which remembers a failed write.
class PageOut {
 public:
  explicit PageOut(std::FILE* out) : out_(out) {}
  void operator()(std::string_view text) {
    // After a short write ok_ stays false and fwrite is not called again, so it is enough to ask
    // once at the end. An empty text passes, since 0 bytes written equal the 0 asked for.
    ok_ = ok_ && std::fwrite(text.data(), 1, text.size(), out_) == text.size();
  }
  // Tells only what fwrite accepted; bytes still in the stream's buffer can fail later, which is
  // why RunReport also checks fclose on a file it opened.
  bool ok() const { return ok_; }

 private:
  std::FILE* out_;
  bool ok_ = true;
};

// Charts by stream and direction; the page puts those behind a finding
// first within each group.
constexpr struct {
  const char* name;
  report::HistogramId ids[6];
  // How many of ids are in use. The places left over hold 0, which is a histogram id too, so
  // looping over all six would add that chart to the shorter groups.
  std::size_t count;
} kGroups[] = {
    {"Audio, sent",
     {report::kAudioSendLoss, report::kAudioSendDelay, report::kAudioSendJitter},
     3},
    {"Video, received",
     {report::kVideoRecvFps, report::kVideoRecvLoss, report::kVideoRecvJitter,
      report::kInsideVideoRecvBitRate, report::kActualVideoRecvBitRate},
     5},
    {"Video, sent",
     {report::kVideoSendFps, report::kVideoSendLoss, report::kVideoSendJitter,
      report::kInsideVideoSendBitRate, report::kActualVideoSendBitRate,
      report::kVideoSendLevel},
     6},
    {"Video, both ways", {report::kVideoTimeDelay, report::kIFramePackets}, 2},
    {"Machine", {report::kCpuUsage}, 1},
};

// "not judged" becomes "sev sev-not-judged", the class that the stylesheet has and that the script
// builds from its own list of names. With the space left in, the attribute would read as one class
// more and match no colour.
std::string SeverityClass(Severity severity) {
  std::string name = reading::SeverityName(severity);
  for (char& c : name) {
    c = c == ' ' ? '-' : c;
  }
  return "sev sev-" + name;
}

// The summary's rows, the same for every call: [label, fields] each. A
// dump's summary has every row; a record's leaves out the last.
JsonWriter SummaryLabels() {
  reading::CallReport dump;
  dump.origin = reading::Origin::kDump;
  JsonWriter labels;
  labels.BeginArray();
  for (const reading::SummaryRow& row : reading::SummaryRows(reading::ReadCall(dump))) {
    labels.BeginArray().Text(row.label).Text(row.fields).EndArray();
  }
  labels.EndArray();
  return labels;
}

// The tables the script shares between calls: rules, histograms, groups,
// the summary's labels.
std::string Tables() {
  JsonWriter rules;
  rules.BeginArray();
  for (std::size_t i = 0; i < reading::kRuleCount; ++i) {
    const reading::Rule& rule = reading::kRules[i];
    rules.BeginObject().Key("id").Text(rule.id).Key("concern").Text(rule.concern);
    rules.Key("threshold").Text(rule.threshold);
    rules.Key("cause").Bool(rule.role == reading::Role::kCause).Key("histogram");
    if (rule.kind == reading::RuleKind::kHistogram) {
      rules.Number(rule.histogram);
    } else {
      rules.Null();
    }
    rules.EndObject();
  }
  rules.EndArray();
  JsonWriter histograms;
  histograms.BeginArray();
  const CallReport none;
  for (std::size_t id = 0; id < report::kHistogramCount; ++id) {
    const auto histogramId = static_cast<report::HistogramId>(id);
    const reading::HistogramView view = reading::ViewHistogram(none, histogramId);
    histograms.BeginObject().Key("name").Text(view.name).Key("title").Text(view.title);
    histograms.Key("unit").Text(view.unit).Key("labels").BeginArray();
    for (const reading::Bucket& bucket : view.buckets) {
      histograms.Text(bucket.label);
    }
    histograms.EndArray().Key("meanings").BeginArray();
    for (std::size_t i = 0; i < 4; ++i) {
      histograms.Text(reading::MeaningName(reading::BucketMeanings(histogramId)[i]));
    }
    histograms.EndArray().EndObject();
  }
  histograms.EndArray();
  JsonWriter groups;
  groups.BeginArray();
  for (const auto& group : kGroups) {
    groups.BeginArray().Text(group.name).BeginArray();
    for (std::size_t i = 0; i < group.count; ++i) {
      groups.Number(group.ids[i]);
    }
    groups.EndArray().EndArray();
  }
  groups.EndArray();
  return "<script type=\"application/json\" id=\"rules\">" +
         ScriptSafeJson(rules.view()) +
         "</script>\n<script type=\"application/json\" id=\"histograms\">" +
         ScriptSafeJson(histograms.view()) +
         "</script>\n<script type=\"application/json\" id=\"groups\">" +
         ScriptSafeJson(groups.view()) +
         "</script>\n<script type=\"application/json\" id=\"summary\">" +
         ScriptSafeJson(SummaryLabels().view()) + "</script>\n";
}

// What the script needs to draw one call, in arrays to keep the page small.
std::string CallData(const CallValue& call) {
  const reading::Assessment& assessment = call.assessment;
  JsonWriter json;
  json.BeginObject();
  json.Key("v").Number(static_cast<uint64_t>(assessment.verdict));
  json.Key("b").Text(assessment.because);
  json.Key("c").Text(assessment.likelyCauses);
  json.Key("f").BeginArray();
  for (std::size_t i = 0; i < assessment.findings.size(); ++i) {
    const reading::Finding& finding = assessment.findings[i];
    const bool quietBit = finding.severity == Severity::kGood &&
                          (finding.rule->kind == reading::RuleKind::kAudioBit ||
                           finding.rule->kind == reading::RuleKind::kVideoBit);
    if (quietBit) {
      continue;  // the error rows of the summary show the clear bits
    }
    json.BeginArray().Number(i).Number(static_cast<uint64_t>(finding.severity));
    json.Text(finding.figure).Text(finding.metric).EndArray();
  }
  json.EndArray().Key("s").BeginArray();
  // The texts only: the labels and fields are the page's, in "summary".
  for (const reading::SummaryRow& row : reading::SummaryRows(call)) {
    json.String(row.text);
  }
  json.EndArray().Key("h").BeginArray();
  for (std::size_t id = 0; id < report::kHistogramCount; ++id) {
    const reading::HistogramView& view = call.histograms[id];
    json.BeginArray().Number(id).Optional(view.samples);
    if (view.state == reading::HistogramState::kData) {
      json.Null();
    } else {
      json.Text(view.state == reading::HistogramState::kNoData ? view.noData
                                                               : "not in the source");
    }
    json.Bool(view.exactShares).BeginArray();
    for (const reading::Bucket& bucket : view.buckets) {
      json.BeginArray().Optional(bucket.share).Optional(bucket.count).EndArray();
    }
    json.EndArray().EndArray();
  }
  json.EndArray().EndObject();
  return ScriptSafeJson(json.view());
}

// The page's title: how many calls, from which files.
class Title {
 public:
  void Add(const std::string& file) {
    if (calls_ == 0) {
      first_ = file;
    } else if (file != last_) {
      ++files_;
    }
    last_ = file;
    ++calls_;
  }
  std::string Text() const {
    std::string title = "Call-quality report: " + std::to_string(calls_) +
                        (calls_ == 1 ? " call" : " calls");
    if (calls_ == 0) {
      return title;
    }
    title += " from " + HtmlEscape(first_.empty() ? "-" : first_);
    if (files_ > 1) {
      title += " and " + std::to_string(files_ - 1) + " more " +
               (files_ == 2 ? "file" : "files");
    }
    return title;
  }
  std::size_t calls() const { return calls_; }

 private:
  std::size_t calls_ = 0;
  std::size_t files_ = 1;
  std::string first_;
  std::string last_;
};

// One call's overview row as the script draws it: [file, offset, time,
// verdict, because, complete, from a dump], the file as its index in the
// page's list of files, which a fleet's page names many times.
void OverviewRow(JsonWriter& rows, std::size_t file, const CallValue& value) {
  const CallReport& call = value.source;
  rows.BeginArray().Number(file).Number(call.offset);
  if (call.time.empty()) {
    rows.Null();
  } else {
    rows.String(call.time);
  }
  rows.Number(static_cast<uint64_t>(value.assessment.verdict))
      .String(value.assessment.because)
      .Bool(value.complete())
      .Bool(value.fromDump())
      .EndArray();
}

std::string RuleTable() {
  // This prose is fixed text. The table below follows kRules, but the order of the verdicts and
  // the 10 samples named here do not, so a change to the assessment needs a change here too.
  std::string html =
      "<details class=\"rules\"><summary>How a call is judged</summary>\n<p>Each rule "
      "gives a finding; the verdict is the worst of them: poor, then fair, then not "
      "judged (a concern of a stream that ran could not be judged), then good. A stream "
      "that did not run makes its rules not applicable. A histogram needs at least 10 "
      "samples to be judged.</p>\n<table><thead><tr><th>Concern</th><th>Rule</th></tr>"
      "</thead><tbody>\n";
  for (std::size_t i = 0; i < reading::kRuleCount; ++i) {
    html += "<tr><td>" + HtmlEscape(reading::kRules[i].concern) + "</td><td>" +
            HtmlEscape(reading::kRules[i].threshold) + "</td></tr>\n";
  }
  return html +
         "</tbody></table>\n<p>Shares: from a dump's exact counts they are whole "
         "percentages that add to 100 (each cut down, then those with the largest "
         "remainders raised by one); a bucket that holds samples but rounds to 0 shows "
         "&lt;1 %. A raw record holds only the shares cut down one by one, which need "
         "not "
         "add to 100.</p></details>\n";
}

JsonWriter StartArray() {
  JsonWriter json;
  json.BeginArray();
  return json;
}

// The page needs every call before its first byte (the title and the
// counts come first), so it keeps each call's overview row and details as
// the text they will be on the page, and writes it all at the end.
class HtmlOut final : public ReportSink {
 public:
  explicit HtmlOut(std::string path) : path_(std::move(path)), spill_(std::tmpfile()) {}
  ~HtmlOut() override {
    if (spill_ != nullptr) {
      (void)std::fclose(spill_);
    }
  }
  HtmlOut(const HtmlOut&) = delete;
  HtmlOut& operator=(const HtmlOut&) = delete;

  std::string Format(const CallValue& call) const override { return CallData(call); }
  void Take(const CallValue& call, std::string text, std::FILE*) override {
    const std::size_t index = title_.calls();
    title_.Add(call.source.file);
    counts_[static_cast<std::size_t>(call.assessment.verdict)] += 1;
    const auto [file, added] = fileIndex_.emplace(call.source.file, fileIndex_.size());
    if (added) {
      files_.String(call.source.file);
    }
    OverviewRow(rows_, file->second, call);
    Keep("<script type=\"application/json\" id=\"d" + std::to_string(index + 1) + "\">");
    Keep(text);
    Keep("</script>\n");
  }
  int End(std::FILE* out, std::FILE* err) override;

 private:
  bool Write(std::FILE* out);
  // The details go to a temporary file while the calls are read (a fleet's
  // run to tens of megabytes), or stay in memory where none can be made.
  // After a failed write (a full disk) the rest stays in memory, after the
  // bytes that were written whole.
  void Keep(std::string_view text) {
    if (spill_ != nullptr && !spillFailed_) {
      if (std::fwrite(text.data(), 1, text.size(), spill_) == text.size()) {
        spilled_ += text.size();
        return;
      }
      spillFailed_ = true;
    }
    details_.append(text);
  }

  std::string path_;
  Title title_;
  std::size_t counts_[5] = {};
  std::unordered_map<std::string, std::size_t> fileIndex_;
  JsonWriter files_ = StartArray();
  JsonWriter rows_ = StartArray();
  std::FILE* spill_;
  uint64_t spilled_ = 0;  // bytes of whole texts in spill_
  bool spillFailed_ = false;
  std::string details_;
};

bool HtmlOut::Write(std::FILE* out) {
  PageOut page(out);
  const std::string title = title_.Text();
  page(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n<title>");
  page(title);
  page("</title>\n<link rel=\"icon\" href=\"data:,\">\n<style>");
  page(kPageStyle);
  page("</style>\n</head>\n<body>\n<h1>");
  page(title);
  page("</h1>\n");
  page("<section id=\"overview\"><h2>Overview</h2>\n<ul class=\"counts\">");
  for (const Severity severity :
       {Severity::kPoor, Severity::kFair, Severity::kNotJudged, Severity::kGood}) {
    const char* name = reading::SeverityName(severity);
    page("<li><button aria-pressed=\"false\" data-verdict=\"" + std::string(name) +
         "\"><span class=\"" + SeverityClass(severity) + "\">" + name + "</span>: " +
         std::to_string(counts_[static_cast<std::size_t>(severity)]) + "</button></li>");
  }
  page(
      "</ul>\n<div class=\"controls\"><label>Filter <input id=\"filter\" "
      "type=\"search\" placeholder=\"file, time, concern\"></label><span id=\"shown\" "
      "role=\"status\"></span><button type=\"button\" id=\"open-all\">Open all shown "
      "(up to 100)</button><label class=\"sort-control\">Sort <select id=\"sort\">"
      "</select></label></div>\n<p id=\"filter-state\"></p>\n");
  page(RuleTable());
  // The rows are drawn by the script as they come into view, from the
  // lists below: a fleet's page holds tens of thousands.
  page("<table class=\"overview\"><thead><tr>");
  for (const auto& [label, sort] :
       {std::pair{"Call", "number"}, std::pair{"File @ offset", "file"},
        std::pair{"Time", "text"}, std::pair{"Verdict", "number"},
        std::pair{"Because", "text"}}) {
    page(std::string("<th data-sort=\"") + sort + "\" aria-sort=\"none\"><button " +
         "type=\"button\" class=\"sort\">" + label + "</button></th>");
  }
  page("<th>Source</th></tr></thead>\n</table>\n</section>\n");
  page("<script type=\"application/json\" id=\"files\">");
  page(ScriptSafeJson(files_.view()));
  page("</script>\n<script type=\"application/json\" id=\"rows\">");
  page(ScriptSafeJson(rows_.view()));
  page("</script>\n");
  page(Tables());
  if (spill_ != nullptr &&
      (std::fflush(spill_) != 0 || std::fseek(spill_, 0, SEEK_SET) != 0)) {
    return false;
  }
  char buffer[1 << 16];
  for (uint64_t left = spilled_; left > 0;) {
    const std::size_t n = std::fread(
        buffer, 1, static_cast<std::size_t>(std::min<uint64_t>(left, sizeof buffer)),
        spill_);
    if (n == 0) {
      return false;  // the temporary file lost what it took
    }
    page(std::string_view(buffer, n));
    left -= n;
  }
  page(details_);
  page("<script>");
  page(kPageScript);
  page("</script>\n</body>\n</html>\n");
  return page.ok();
}

int HtmlOut::End(std::FILE* out, std::FILE* err) {
  files_.EndArray();
  rows_.EndArray();
  if (path_ == "-") {
    // A failed write to the output is told when it is flushed.
    if (!Write(out) && std::ferror(out) == 0) {
      (void)std::fprintf(err, "moxlog: the page's details could not be read back\n");
      return kExitFailure;
    }
    return kExitOk;
  }
  std::FILE* file = platform::CreateForWriting(path_);
  if (file == nullptr) {
    (void)std::fprintf(err, "moxlog: %s: cannot create: %s\n",
                       reading::TerminalText(path_).c_str(), std::strerror(errno));
    return kExitFailure;
  }
  const bool written = Write(file);
  if (std::fclose(file) != 0 || !written) {
    (void)std::fprintf(err, "moxlog: %s: cannot write: %s\n",
                       reading::TerminalText(path_).c_str(), std::strerror(errno));
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

std::unique_ptr<ReportSink> HtmlSink(std::string path) {
  return std::make_unique<HtmlOut>(std::move(path));
}

}  // namespace moxtrace::tools
