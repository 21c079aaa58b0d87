// The text summary, printed with bounded formatting only.
#include "report/reading/TextSummary.h"

#include <string>

namespace moxtrace::reading {
namespace {

// A value, or "?" where the source did not hold it.
class Value {
 public:
  // The largest value has ten digits, so the 16 bytes always suffice. The buffer starts zeroed,
  // which is what terminates the single "?".
  explicit Value(std::optional<uint32_t> value) {
    if (value) {
      (void)std::snprintf(text_, sizeof text_, "%u", static_cast<unsigned>(*value));
    } else {
      text_[0] = '?';
    }
  }
  const char* c_str() const { return text_; }

 private:
  char text_[16] = {};
};

// An unknown name and a field that the report does not hold both give nullopt, so a misspelt name
// shows up only as "?" in the output.
std::optional<uint32_t> Field(const CallReport& report, const char* name) {
  const auto index = FindGrossField(name);
  return index ? report.Gross(*index) : std::nullopt;
}

// The returned pointer leads into the slot and is good only until the slot is assigned again.
// Calls that feed one fprintf therefore need a slot each; a shared one would print the same value
// twice.
const char* V(const CallReport& report, const char* name, Value& slot) {
  slot = Value(Field(report, name));
  return slot.c_str();
}

// The Value temporaries inside the fprintf calls live until the end of the full statement, so
// their c_str() pointers hold while the line is printed. A percentage that is not known prints as
// "?%".
void PrintHistogram(const CallReport& report, report::HistogramId id, std::FILE* out) {
  const HistogramView view = ViewHistogram(report, id);
  (void)std::fprintf(out, "  %-30s", view.title);
  for (const Bucket& bucket : view.buckets) {
    const std::string label = bucket.label + " " + view.unit;
    (void)std::fprintf(out, " %14s %4s%%", label.c_str(), Value(bucket.percent).c_str());
  }
  (void)std::fprintf(out, "  (%s samples)\n", Value(view.samples).c_str());
}

// The word, not the bit list, decides whether anything is known: without it only "?" is printed
// and the bits are ignored. The hexadecimal value is always shown beside the names, so bits that
// have no name are still visible.
void PrintErrorWord(const char* what, std::optional<uint32_t> word,
                    const std::vector<NamedBit>& bits, std::FILE* out) {
  if (!word) {
    (void)std::fprintf(out, "%s ?", what);
    return;
  }
  std::string set;
  for (const NamedBit& bit : bits) {
    if (bit.set) {
      // The comma goes in front of each name but the first, so the list needs no trimming at the
      // end.
      set += set.empty() ? "" : ",";
      set += bit.name;
    }
  }
  (void)std::fprintf(out, "%s 0x%08X (%s)", what, static_cast<unsigned>(*word),
                     set.empty() ? "no named bit" : set.c_str());
}

}  // namespace

// Six slots serve the whole summary, as many as its fullest line, the ready times, needs at once.
// The later lines reuse them, which is sound because each fprintf has finished with the text
// before the next one starts.
void WriteTextSummary(const CallReport& r, std::FILE* out) {
  Value a(std::nullopt), b(std::nullopt), c(std::nullopt), d(std::nullopt),
      e(std::nullopt), f(std::nullopt);
  if (r.file.empty()) {
    (void)std::fprintf(out, "Call quality summary\n");
  } else {
    (void)std::fprintf(out, "Call quality summary: %s, offset %llu%s%s\n", r.file.c_str(),
                       static_cast<unsigned long long>(r.offset),
                       r.time.empty() ? "" : ", dump at ", r.time.c_str());
  }
  (void)std::fprintf(out,
                     "  ready: audio after %s ms, own video after %s ms, far video after "
                     "%s ms (its first packets after %s ms); picture %sx%s\n",
                     V(r, "ulAudioConnectTime", a), V(r, "ulOwnVideoOkTime", b),
                     V(r, "ulOpVideoOkTime", c), V(r, "ulOpPktOkTime", d),
                     V(r, "ulWidth", e), V(r, "ulHeight", f));
  (void)std::fprintf(out,
                     "  audio: %s B/s sent, %s B/s received, mean bit rate %s kbit/s, "
                     "FEC on %s%% of the time\n",
                     V(r, "ulAudioByteRateAvgSend", a), V(r, "ulAudioByteRateAvgRecv", b),
                     V(r, "ucAudioBRAvg", c), V(r, "ucFECStatus", d));
  (void)std::fprintf(out, "  audio packets: %s sent, %s received\n",
                     V(r, "ulAudioPacketsSend", a), V(r, "ulAudioPacketsRecv", b));
  (void)std::fprintf(out,
                     "  video: loss %s%% sent, %s%% received on average; %s packets "
                     "sent, %s received; resent in %s%% of the seconds\n",
                     V(r, "ucVideoPktLossRateSendAvg", a),
                     V(r, "ucVideoPktLossRateRecvAvg", b), V(r, "ulVideoPacketsSend", c),
                     V(r, "ulVideoPacketsRecv", d), V(r, "ucResendUsage", e));
  (void)std::fprintf(out,
                     "  capability bandwidth: %s x 10 kbit/s to the far end, %s x 10 "
                     "kbit/s from it\n",
                     V(r, "ucToFarCapabilityBW", a), V(r, "ucFromFarCapabilityBW", b));
  (void)std::fprintf(out, "  histograms, share of samples per bucket:\n");
  // The ids are taken as the consecutive numbers from 0, the same order as the histogram table, so
  // a new histogram is printed without a change here.
  for (std::size_t id = 0; id < report::kHistogramCount; ++id) {
    PrintHistogram(r, static_cast<report::HistogramId>(id), out);
  }
  const auto audioErr = Field(r, "ulAudioErr");
  const auto videoErr = Field(r, "ulVideoErr");
  (void)std::fputs("  error words:", out);
  // The 0 stands in only so that the bit list can be built. PrintErrorWord still gets the optional
  // itself, so an unknown word prints as "?" and not as an error-free 0x00000000.
  PrintErrorWord(" audio", audioErr, AudioErrorBits(audioErr.value_or(0)), out);
  PrintErrorWord(", video", videoErr, VideoErrorBits(videoErr.value_or(0)), out);
  (void)std::fprintf(out, "; media error code %s\n", V(r, "ulMediaErrorCode", a));
  const Verdict verdict = JudgeCall(r);
  // JudgeCall sets the share exactly when it gives a rating, so its absence covers both a missing
  // loss histogram and two empty ones.
  if (verdict.share) {
    (void)std::fprintf(out,
                       "  verdict: %s (%u%% of the loss samples in the lowest bucket, "
                       "0-3 %%; good from 95%%, fair from 70%%)\n",
                       verdict.text, static_cast<unsigned>(*verdict.share));
  } else {
    (void)std::fprintf(
        out, "  verdict: %s (the loss histograms are missing or hold no samples)\n",
        verdict.text);
  }
}

}  // namespace moxtrace::reading
