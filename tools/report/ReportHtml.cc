// The page, written as text. Every value that comes from a log (file names
// above all) is escaped. The bars carry their percentages as text and the
// verdict is a word, so nothing is told by colour alone.
#include "tools/report/ReportHtml.h"

#include <cstdio>

namespace moxtrace::tools {
namespace {

std::string Escape(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string Number(const std::optional<uint32_t>& value, const char* unit = "") {
  return value ? std::to_string(*value) + unit : std::string("not known");
}

std::optional<uint32_t> Field(const reading::CallReport& call, const char* name) {
  const auto index = reading::FindGrossField(name);
  return index ? call.Gross(*index) : std::nullopt;
}

constexpr char kStyle[] = R"(
body { font-family: sans-serif; color: #111; background: #fff; margin: 1.5em auto;
       max-width: 70em; padding: 0 1em; line-height: 1.4; }
h1 { font-size: 1.5em; } h2 { font-size: 1.25em; margin-top: 2em;
     border-top: 2px solid #444; padding-top: .5em; }
table { border-collapse: collapse; margin: .5em 0; }
th, td { border: 1px solid #999; padding: .2em .5em; text-align: left; vertical-align: top; }
th { background: #eee; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
.verdict { font-weight: bold; }
.rule { font-size: .9em; max-width: 50em; }
.charts { display: flex; flex-wrap: wrap; gap: 1em; }
figure.chart { margin: 0; border: 1px solid #bbb; padding: .5em; width: 21em;
               break-inside: avoid; }
figcaption { font-weight: bold; font-size: .95em; }
figcaption .samples { font-weight: normal; }
svg text { font-family: sans-serif; font-size: 12px; fill: #111; }
svg rect.bar { fill: #3d6fb6; stroke: #1b3a66; }
svg rect.track { fill: none; stroke: #ccc; }
.warning { border-left: 4px solid #a33; padding-left: .5em; }
@media print {
  body { margin: 0; max-width: none; }
  section.call { break-before: page; }
  a { color: inherit; text-decoration: none; }
  svg rect.bar { fill: #666; }
}
)";

constexpr int kLabelWidth = 110;
constexpr int kBarWidth = 150;
constexpr int kRowHeight = 22;

std::string Chart(const reading::HistogramView& view, const std::string& id) {
  std::string svg;
  char text[512];
  const int height = kRowHeight * 4 + 6;
  (void)std::snprintf(text, sizeof text,
                      "<figure class=\"chart\" id=\"%s\" data-histogram=\"%s\">"
                      "<figcaption>%s <span class=\"samples\">(%s, %s)</span>"
                      "</figcaption>\n",
                      id.c_str(), view.name, Escape(view.title).c_str(),
                      Escape(view.unit).c_str(),
                      view.samples ? (std::to_string(*view.samples) + " samples").c_str()
                                   : "sample count not known");
  svg += text;
  (void)std::snprintf(text, sizeof text,
                      "<svg width=\"%d\" height=\"%d\" "
                      "viewBox=\"0 0 %d %d\" role=\"img\" aria-label=\"%s: share of "
                      "samples per bucket\">\n",
                      kLabelWidth + kBarWidth + 50, height, kLabelWidth + kBarWidth + 50,
                      height, Escape(view.title).c_str());
  svg += text;
  for (int i = 0; i < 4; ++i) {
    const reading::Bucket& bucket = view.buckets[i];
    const int y = 3 + i * kRowHeight;
    const std::string label = bucket.label + " " + view.unit;
    const unsigned percent = bucket.percent ? *bucket.percent : 0;
    const int width = static_cast<int>(percent > 100 ? 100 : percent) * kBarWidth / 100;
    const std::string shown = bucket.percent ? std::to_string(percent) + "%" : "n/a";
    (void)std::snprintf(
        text, sizeof text,
        "<g class=\"bucket\"><text class=\"bucket-label\" x=\"%d\" y=\"%d\" "
        "text-anchor=\"end\">%s</text>"
        "<rect class=\"track\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>"
        "<rect class=\"bar\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>"
        "<text class=\"bucket-percent\" x=\"%d\" y=\"%d\">%s</text></g>\n",
        kLabelWidth - 6, y + 15, Escape(label).c_str(), kLabelWidth, y + 2, kBarWidth,
        kRowHeight - 6, kLabelWidth, y + 2, width, kRowHeight - 6,
        kLabelWidth + width + 5, y + 15, shown.c_str());
    svg += text;
  }
  svg += "</svg></figure>\n";
  return svg;
}

std::string Row(const char* what, const std::string& value) {
  return "<tr><th scope=\"row\">" + std::string(what) + "</th><td>" + value +
         "</td></tr>\n";
}

std::string ErrorText(const std::optional<uint32_t>& word,
                      const std::vector<reading::NamedBit>& bits) {
  if (!word) {
    return "not known";
  }
  char hex[16];
  (void)std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(*word));
  std::string set;
  for (const reading::NamedBit& bit : bits) {
    if (bit.set) {
      set += (set.empty() ? "" : ", ") + std::string(bit.name);
    }
  }
  return std::string(hex) + ": " +
         (set.empty() ? "no named bit set" : "set: " + Escape(set));
}

std::string Source(const reading::CallReport& call) {
  std::string text = Escape(call.file) + ", offset " + std::to_string(call.offset);
  if (!call.time.empty()) {
    text += ", dump written at " + call.time;
  }
  return text + (call.origin == reading::Origin::kDump ? " (report dump)"
                                                       : " (212-byte gross report)");
}

std::string VerdictText(const reading::Verdict& verdict) {
  if (!verdict.rating) {
    return "not judged";
  }
  return std::string(verdict.text) + " (" + std::to_string(*verdict.share) +
         " % in the lowest loss bucket)";
}

std::string Summary(const reading::CallReport& c) {
  std::string html = "<table class=\"summary\">\n";
  html += Row("Source", Source(c));
  if (!c.missingRows.empty() || !c.unreadableRows.empty()) {
    html += Row("Incomplete",
                "<span class=\"warning\">" + std::to_string(c.missingRows.size()) +
                    " dump rows missing, " + std::to_string(c.unreadableRows.size()) +
                    " unreadable; their values are shown as not known</span>");
  }
  html +=
      Row("Ready after",
          "audio " + Number(Field(c, "ulAudioConnectTime"), " ms") + "; own video " +
              Number(Field(c, "ulOwnVideoOkTime"), " ms") + "; far video " +
              Number(Field(c, "ulOpVideoOkTime"), " ms") + "; first far video packets " +
              Number(Field(c, "ulOpPktOkTime"), " ms"));
  html += Row("Picture",
              Number(Field(c, "ulWidth")) + " &times; " + Number(Field(c, "ulHeight")));
  html +=
      Row("Audio rates", Number(Field(c, "ulAudioByteRateAvgSend"), " B/s") + " sent, " +
                             Number(Field(c, "ulAudioByteRateAvgRecv"), " B/s") +
                             " received; mean bit rate " +
                             Number(Field(c, "ucAudioBRAvg"), " kbit/s") + "; FEC on " +
                             Number(Field(c, "ucFECStatus"), " %") + " of the time");
  html +=
      Row("Audio packets", Number(Field(c, "ulAudioPacketsSend")) + " sent, " +
                               Number(Field(c, "ulAudioPacketsRecv")) + " received; " +
                               Number(Field(c, "ulAudioBytesSend")) + " bytes sent, " +
                               Number(Field(c, "ulAudioBytesRecv")) + " received");
  html +=
      Row("Video packets", Number(Field(c, "ulVideoPacketsSend")) + " sent, " +
                               Number(Field(c, "ulVideoPacketsRecv")) + " received; " +
                               Number(Field(c, "ulVideoBytesSend")) + " bytes sent, " +
                               Number(Field(c, "ulVideoBytesRecv")) + " received");
  html += Row("Video loss (mean)",
              Number(Field(c, "ucVideoPktLossRateSendAvg"), " %") + " sent, " +
                  Number(Field(c, "ucVideoPktLossRateRecvAvg"), " %") +
                  " received; resent in " + Number(Field(c, "ucResendUsage"), " %") +
                  " of the samples");
  html += Row("Capability bandwidth", Number(Field(c, "ucToFarCapabilityBW")) +
                                          " &times; 10 kbit/s to the far end, " +
                                          Number(Field(c, "ucFromFarCapabilityBW")) +
                                          " &times; 10 kbit/s from it");
  const auto audioErr = Field(c, "ulAudioErr");
  const auto videoErr = Field(c, "ulVideoErr");
  html += Row("Audio error word",
              ErrorText(audioErr, reading::AudioErrorBits(audioErr.value_or(0))));
  html += Row("Video error word",
              ErrorText(videoErr, reading::VideoErrorBits(videoErr.value_or(0))));
  char hex[16];
  const auto media = Field(c, "ulMediaErrorCode");
  (void)std::snprintf(hex, sizeof hex, "0x%08X",
                      static_cast<unsigned>(media.value_or(0)));
  html += Row("Media error code", media ? std::string(hex) : "not known");
  html += Row("Verdict", "<span class=\"verdict\">" + VerdictText(reading::JudgeCall(c)) +
                             "</span>");
  return html + "</table>\n";
}

std::string CallId(std::size_t index) { return "call-" + std::to_string(index + 1); }

std::string Overview(const std::vector<reading::CallReport>& calls) {
  std::string html =
      "<h2 id=\"overview\">Overview</h2>\n<table class=\"overview\">\n<thead><tr>"
      "<th>Call</th><th>File</th><th>Offset</th><th>Time</th><th>Complete</th>"
      "<th>Audio send loss 0-3 %</th><th>Video receive loss 0-3 %</th>"
      "<th>Verdict</th></tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const reading::CallReport& c = calls[i];
    const auto share = [&c](report::HistogramId id) {
      return Number(reading::ViewHistogram(c, id).buckets[0].percent, " %");
    };
    html += "<tr><td><a href=\"#" + CallId(i) + "\">Call " + std::to_string(i + 1) +
            "</a></td><td>" + Escape(c.file) + "</td><td class=\"num\">" +
            std::to_string(c.offset) + "</td><td>" + (c.time.empty() ? "-" : c.time) +
            "</td><td>" +
            (c.missingRows.empty() && c.unreadableRows.empty() ? "yes" : "no") +
            "</td><td class=\"num\">" + share(report::kAudioSendLoss) +
            "</td><td class=\"num\">" + share(report::kVideoRecvLoss) + "</td><td>" +
            VerdictText(reading::JudgeCall(c)) + "</td></tr>\n";
  }
  return html + "</tbody>\n</table>\n";
}

}  // namespace

std::string HtmlPage(const std::vector<reading::CallReport>& calls) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Call-quality report</title>\n<link rel=\"icon\" href=\"data:,\">\n<style>";
  html += kStyle;
  html += "</style>\n</head>\n<body>\n<h1>Call-quality report: " +
          std::to_string(calls.size()) + (calls.size() == 1 ? " call" : " calls") +
          "</h1>\n";
  html += "<p class=\"rule\"><strong>How a call is judged.</strong> " +
          Escape(reading::VerdictRule()) + "</p>\n";
  html +=
      "<p class=\"rule\">Each chart shows the share of a histogram's samples in each of "
      "its "
      "four buckets, as whole percentages cut down on their own, so that the four need "
      "not add up to 100.</p>\n";
  if (calls.size() > 1) {
    html += Overview(calls);
  }
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const reading::CallReport& call = calls[i];
    html += "<section class=\"call\" id=\"" + CallId(i) + "\">\n<h2>Call " +
            std::to_string(i + 1) + "</h2>\n";
    html += Summary(call);
    html += "<div class=\"charts\">\n";
    for (std::size_t id = 0; id < report::kHistogramCount; ++id) {
      const reading::HistogramView view =
          reading::ViewHistogram(call, static_cast<report::HistogramId>(id));
      html += Chart(view, CallId(i) + "-" + view.name);
    }
    html += "</div>\n";
    if (calls.size() > 1) {
      html += "<p><a href=\"#overview\">Back to the overview</a></p>\n";
    }
    html += "</section>\n";
  }
  return html + "</body>\n</html>\n";
}

}  // namespace moxtrace::tools
