// The text summary: words wrapped at 100 columns, "no data" with its reason
// wherever a value holds none.
#include "tools/callmodel/TextSummary.h"

#include <vector>

#include "tools/callmodel/Findings.h"
#include "tools/callmodel/FormatNumber.h"
#include "tools/callmodel/OutsideText.h"
#include "tools/callmodel/SummaryRows.h"

namespace moxtrace::reading {
namespace {

// Lines of at most kSummaryColumns, broken between parts; a part longer
// than a line is broken inside (a very long file name), never at a byte
// that continues a character.
class Lines {
 public:
  // Text is appended to the caller's string through a reference, so that string must outlive this
  // object.
  explicit Lines(std::string& out) : out_(out) {}

  // Fills each line greedily, counting bytes. With 95 on the line and a one-space gap, a part of 4
  // still fits (100) and a part of 5 starts a new line after the indent. The last line is flushed
  // even without parts, which is how the one-argument form writes its line.
  void Put(const std::string& first, const std::vector<std::string>& parts,
           const std::string& indent, const char* gap = " ") {
    std::string line = first;
    bool fresh = first.empty();  // nothing but the indent on the line yet
    for (const std::string& part : parts) {
      const std::string joined = fresh ? part : gap + part;
      // While the line is fresh there is nothing worth flushing, so a first part that is too long
      // is added anyway and left for Flush to break.
      if (line.size() + joined.size() > kSummaryColumns && !fresh) {
        Flush(line);
        line = indent + part;
      } else {
        line += joined;
      }
      fresh = false;
    }
    Flush(line);
  }
  // Words of `text` after `first`, broken between words.
  void PutWords(const std::string& first, const std::string& text,
                const std::string& indent) {
    std::vector<std::string> words;
    // The <= lets an empty text yield one empty word, and a double space yields an empty word too,
    // so the spacing survives the rejoining. min turns npos into the text's size; space + 1 then
    // passes the end and stops the loop instead of wrapping to 0.
    for (std::size_t from = 0; from <= text.size();) {
      const std::size_t space = std::min(text.find(' ', from), text.size());
      words.push_back(text.substr(from, space - from));
      from = space + 1;
    }
    Put(first, words, indent);
  }
  void Put(const std::string& line) { Put(line, {}, ""); }

 private:
  void Flush(std::string line) {
    // Each continuation gets four spaces that count towards its width: 250 ASCII bytes become
    // lines of 100, 100 and 58.
    while (line.size() > kSummaryColumns) {
      std::size_t cut = kSummaryColumns;
      // Bytes of the form 10xxxxxx continue a UTF-8 character. If a two-byte character sits at
      // indexes 99 and 100, the cut moves back to 99 and the whole character goes to the next
      // line.
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
        --cut;
      }
      out_ += line.substr(0, cut) + "\n";
      line = "    " + line.substr(cut);
    }
    out_ += line + "\n";
  }

  std::string& out_;
};

void Histogram(const HistogramView& view, Lines& lines) {
  const std::string samples =
      view.samples ? Count(*view.samples) + " samples" : "sample count not in the source";
  // Only a view in state kData goes on to the buckets; noData is read for kNoData alone.
  if (view.state != HistogramState::kData) {
    lines.Put(std::string("    ") + view.title + " (" + view.unit + "): " +
              (view.state == HistogramState::kNoData
                   ? std::string("no data (") + view.noData + ")"
                   : std::string("not in the source")));
    return;
  }
  std::vector<std::string> parts;
  for (const Bucket& bucket : view.buckets) {
    // The share is read without a test, so a view in state kData must hold one for every bucket;
    // the count may be absent.
    std::string part = bucket.label + ": " + Percent(*bucket.share);
    if (bucket.count) {
      part += " (" + Count(*bucket.count) + ")";
    }
    parts.push_back(part);
  }
  // Each bucket is passed as one part, so a line break never parts a label from its share. The
  // wider gap sets buckets apart from the single spaces inside them.
  lines.Put(std::string("    ") + view.title + " (" + view.unit + "), " + samples + ":",
            parts, "      ", "   ");
}

}  // namespace

std::string TextSummary(const CallValue& call) {
  const CallReport& r = call.source;
  std::string out;
  Lines lines(out);
  // Without a file name the offset and the dump time are left out as well.
  if (r.file.empty()) {
    lines.Put("Call quality summary");
  } else {
    lines.Put("Call quality summary: " + TerminalText(r.file));
    lines.Put("  offset " + std::to_string(r.offset) +
              (r.time.empty() ? std::string() : ", dump at " + r.time));
  }
  if (!r.missingRows.empty() || !r.unreadableRows.empty()) {
    lines.PutWords("  INCOMPLETE:",
                   "the dump is cut short or damaged: " +
                       Count(static_cast<uint32_t>(r.missingRows.size())) +
                       " of its 204 rows missing, " +
                       Count(static_cast<uint32_t>(r.unreadableRows.size())) +
                       " unreadable; their values are not in the source",
                   "    ");
  }
  const Assessment& assessment = call.assessment;
  lines.PutWords(
      "  verdict:",
      SeverityName(assessment.verdict) +
          (assessment.because.empty() ? std::string() : " (" + assessment.because + ")"),
      "    ");
  if (!assessment.likelyCauses.empty()) {
    lines.PutWords("  likely causes:", assessment.likelyCauses, "    ");
  }
  lines.Put("  findings (see doc/report-rules.md):");
  std::string notApplicable;
  for (const Finding& finding : assessment.findings) {
    // Findings that do not apply are gathered here and printed as one list after the loop, so they
    // do not break up the judged ones.
    if (finding.severity == Severity::kNotApplicable) {
      notApplicable +=
          (notApplicable.empty() ? "" : ", ") + std::string(finding.rule->concern);
      continue;
    }
    if (finding.severity == Severity::kGood &&
        (finding.rule->kind == RuleKind::kAudioBit ||
         finding.rule->kind == RuleKind::kVideoBit)) {
      continue;  // the error words below show the clear bits
    }
    // The head is 15 columns wide (4 + 10 + 1) for a severity name of up to ten letters, and the
    // indent passed below matches it, so wrapped figures line up under the concern. A change to
    // one needs the same change to the other.
    char head[32];
    (void)std::snprintf(head, sizeof head, "    %-10s ", SeverityName(finding.severity));
    const char* role = finding.rule->role == Role::kCause ? " (a likely cause)" : "";
    lines.PutWords(head + std::string(finding.rule->concern) + role + ":", finding.figure,
                   "               ");
  }
  if (!notApplicable.empty()) {
    lines.PutWords("    not applicable (the stream did not run or was not reported):",
                   notApplicable, "      ");
  }
  for (const SummaryRow& row : SummaryRows(call)) {
    lines.PutWords(std::string("  ") + row.label + ":", row.text, "    ");
  }
  lines.Put(
      "  histograms, share of samples per bucket (count); shares from a dump's counts "
      "add "
      "to 100,");
  lines.Put(
      "  largest remainders rounded up; from a raw record each share is cut down on its "
      "own:");
  // The id serves as the index into the call's histograms, so these must stand in HistogramId
  // order, kHistogramCount of them.
  for (std::size_t id = 0; id < report::kHistogramCount; ++id) {
    Histogram(call.histograms[id], lines);
  }
  return out;
}

std::string TextSummary(const CallReport& report) {
  return TextSummary(ReadCall(report));
}

void WriteTextSummary(const CallReport& report, std::FILE* out) {
  const std::string text = TextSummary(report);
  (void)std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace moxtrace::reading
