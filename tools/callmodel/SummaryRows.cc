// Values worded for a support engineer; units spelled out, codes in hex as
// the dump writes them.
#include "tools/callmodel/SummaryRows.h"

#include <algorithm>

#include "tools/callmodel/FormatNumber.h"
#include "tools/callmodel/NoData.h"

namespace moxtrace::reading {
namespace {

// Turns one judged call into labelled rows of text, each with the names of the fields behind it.
// Values finds a field by its name, asks KnownGross for its number and otherwise words the lack of
// one, so a row can be strung together from Text calls. SummaryRows adds the rows in display
// order. For the longest gap, the error words and the reporting flags it reads the report itself,
// as zero or a missing value has a wording of its own there.
class Values {
 public:
  Values(const CallReport& report, const NoDataReasons& reasons)
      : report_(report), reasons_(reasons) {}

  // "120 ms", or "no data (why)" / "not in the source".
  // `scale` for fields kept in units of 10 kbit/s or 100 MHz.
  std::string Text(const char* name, const char* unit = "", uint32_t scale = 1) const {
    // value() throws for a name that FindGrossField does not find, so a misspelt field fails at
    // once instead of passing for missing data.
    const std::size_t field = FindGrossField(name).value();
    if (const auto value = KnownGross(report_, reasons_, field)) {
      // The unit brings its own leading space and follows only a number, so the texts for a
      // missing value stay free of it. With scale 10 a stored 50 is shown as 500.
      return Count(*value * scale) + unit;
    }
    if (reasons_[field] != nullptr) {
      return std::string("no data (") + reasons_[field] + ")";
    }
    return "not in the source";
  }
  std::optional<uint32_t> Get(const char* name) const {
    return KnownGross(report_, reasons_, FindGrossField(name).value());
  }

 private:
  const CallReport& report_;
  const NoDataReasons& reasons_;
};

// The hex stands first because the names may not tell all: a word with only unnamed bits set gets
// the same "no named bit set" as a zero word.
std::string ErrorWord(std::optional<uint32_t> word, const std::vector<NamedBit>& bits) {
  if (!word) {
    return "not in the source";
  }
  std::string set;
  for (const NamedBit& bit : bits) {
    if (bit.set) {
      set += (set.empty() ? "" : ", ") + std::string(bit.name);
    }
  }
  return Hex(*word) + (set.empty() ? ", no named bit set" : ", set: " + set);
}

}  // namespace

// TextSummary prints the rows in the order they are added here. Each list of field names is kept
// by hand and has to change with the values used beside it.
std::vector<SummaryRow> SummaryRows(const CallValue& call) {
  const CallReport& r = call.source;
  const Values v(r, call.noData);
  std::vector<SummaryRow> rows;
  rows.push_back(
      {"Ready after",
       "audio " + v.Text("ulAudioConnectTime", " ms") + "; own video " +
           v.Text("ulOwnVideoOkTime", " ms") + "; far video " +
           v.Text("ulOpVideoOkTime", " ms") + "; first far video packets " +
           v.Text("ulOpPktOkTime", " ms"),
       "ulAudioConnectTime, ulOwnVideoOkTime, ulOpVideoOkTime, ulOpPktOkTime"});
  // The duration that the CSV and the JSON give, in seconds.
  std::string length = "no data (no audio byte rate)";
  // Adding 500 before the division rounds to the nearest second: 1499 ms gives 1, 1500 ms gives 2.
  // The cap comes before the cast, which would otherwise wrap a huge duration into a small number.
  if (call.durationMs) {
    length = "about " +
             Count(static_cast<uint32_t>(
                 std::min<uint64_t>((*call.durationMs + 500) / 1000, 0xFFFFFFFFu))) +
             " s (from the connect time, the audio bytes and their rate)";
  }
  rows.push_back({"Call length", length,
                  "ulAudioConnectTime, ulAudioBytesSend, ulAudioByteRateAvgSend, "
                  "ulAudioBytesRecv, ulAudioByteRateAvgRecv"});
  rows.push_back(
      {"Picture", v.Text("ulWidth") + " x " + v.Text("ulHeight"), "ulWidth, ulHeight"});
  rows.push_back({"Audio",
                  "sent " + v.Text("ulAudioByteRateAvgSend", " B/s") + ", received " +
                      v.Text("ulAudioByteRateAvgRecv", " B/s") + "; mean bit rate " +
                      v.Text("ucAudioBRAvg", " kbit/s") + "; FEC share " +
                      v.Text("ucFECStatus", " %"),
                  "ulAudioByteRateAvgSend, ulAudioByteRateAvgRecv, ucAudioBRAvg, "
                  "ucFECStatus"});
  rows.push_back({"Audio packets",
                  v.Text("ulAudioPacketsSend") + " sent, " +
                      v.Text("ulAudioPacketsRecv") + " received; " +
                      v.Text("ulAudioBytesSend") + " bytes sent, " +
                      v.Text("ulAudioBytesRecv") + " received",
                  "ulAudioPacketsSend, ulAudioPacketsRecv, ulAudioBytesSend, "
                  "ulAudioBytesRecv"});
  rows.push_back({"Video packets",
                  v.Text("ulVideoPacketsSend") + " sent, " +
                      v.Text("ulVideoPacketsRecv") + " received; " +
                      v.Text("ulVideoBytesSend") + " bytes sent, " +
                      v.Text("ulVideoBytesRecv") + " received",
                  "ulVideoPacketsSend, ulVideoPacketsRecv, ulVideoBytesSend, "
                  "ulVideoBytesRecv"});
  rows.push_back({"Video loss (mean)",
                  v.Text("ucVideoPktLossRateSendAvg", " %") + " sent, " +
                      v.Text("ucVideoPktLossRateRecvAvg", " %") +
                      " received; resend share " + v.Text("ucResendUsage", " %"),
                  "ucVideoPktLossRateSendAvg, ucVideoPktLossRateRecvAvg, ucResendUsage"});
  const auto gap = r.Temp(FindTempField("ulV_MaxGapTime").value());
  // Zero is worded as no gap rather than "0 ms". When the value is missing, the origin decides the
  // wording, so a raw record is named as the reason.
  rows.push_back({"Longest video gap",
                  gap ? (*gap == 0 ? std::string("none reported") : Count(*gap) + " ms")
                      : std::string(r.origin == Origin::kRecord ? "not in a raw record"
                                                                : "not in the source"),
                  "ulV_MaxGapTime"});
  rows.push_back({"Bandwidth the far end can take",
                  v.Text("ucToFarCapabilityBW", " kbit/s", 10) + " to it, " +
                      v.Text("ucFromFarCapabilityBW", " kbit/s", 10) + " from it",
                  "ucToFarCapabilityBW, ucFromFarCapabilityBW"});
  rows.push_back({"CPU",
                  "the client " + v.Text("ucProcessCPUUsage", " %") + "; clock " +
                      v.Text("ucCPUFreq", " MHz", 100),
                  "ucProcessCPUUsage, ucCPUFreq"});
  // These three bypass the no-data reasons: zero is an answer here, meaning no bit set or no error
  // code.
  const auto audioErr = r.Gross(FindGrossField("ulAudioErr").value());
  const auto videoErr = r.Gross(FindGrossField("ulVideoErr").value());
  const auto media = r.Gross(FindGrossField("ulMediaErrorCode").value());
  // value_or(0) only gives the bit lookup a number to work on; ErrorWord tests for a missing word
  // before it looks at the list.
  rows.push_back({"Audio errors",
                  ErrorWord(audioErr, AudioErrorBits(audioErr.value_or(0))),
                  "ulAudioErr"});
  rows.push_back({"Video errors",
                  ErrorWord(videoErr, VideoErrorBits(videoErr.value_or(0))),
                  "ulVideoErr"});
  rows.push_back({"Media error code",
                  media ? (*media == 0 ? std::string("none") : Hex(*media))
                        : std::string("not in the source"),
                  "ulMediaErrorCode"});
  if (r.origin == Origin::kDump) {
    const auto use = r.Flag(FindFlag("m_bUseReport").value());
    const auto over = r.Flag(FindFlag("m_bReportTimeOver").value());
    // The order of the tests matters: one missing flag settles the text, then any m_bUseReport
    // other than 1 counts as off and is printed, and only then does the time flag count. Flags 1
    // and 0 read "on to the end"; 0 and 1 read "switched off".
    rows.push_back({"Reporting",
                    !use || !over ? std::string("not in the source")
                    : *use != 1
                        ? "switched off (m_bUseReport = " + std::to_string(*use) + ")"
                    : *over != 0 ? std::string("time over")
                                 : std::string("on to the end"),
                    "m_bUseReport, m_bReportTimeOver"});
  }
  return rows;
}

}  // namespace moxtrace::reading
