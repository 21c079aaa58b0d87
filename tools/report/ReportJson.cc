// The JSON object of a call, keys in a fixed order.
#include "tools/report/ReportJson.h"

#include <array>
#include <string_view>

#include "tools/report/JsonWriter.h"
#include "tools/report/ReportSink.h"

namespace moxtrace::tools {
namespace {

using reading::CallReport;
using reading::CallValue;

// A call read from a dump takes about 23 KB.
constexpr std::size_t kCallJsonCapacity = std::size_t{32} * 1024;

// Writes one error word under `name` as an object with "word" and "bits". The list in `bits`
// supplies the names in either case, but its `set` values count only when the word was read. A
// word that was read gives true or false for each bit and an absent one gives null for each, so a
// reader can tell a clear bit from an unknown one.
void ErrorWord(JsonWriter& json, const char* name, const std::optional<uint32_t>& word,
               const std::vector<reading::NamedBit>& bits) {
  json.Key(name).BeginObject().Key("word").Optional(word).Key("bits").BeginObject();
  for (const reading::NamedBit& bit : bits) {
    json.Key(bit.name);
    if (word) {
      json.Bool(bit.set);
    } else {
      json.Null();
    }
  }
  json.EndObject().EndObject();
}

// Writes the histograms as one object keyed by view name. The loop index is both the position in
// `views` and, cast, the HistogramId that picks the bucket meanings, so the two orders must agree;
// otherwise a histogram would carry the meanings of another.
void Histograms(JsonWriter& json, const reading::HistogramViews& views) {
  json.Key("histograms").BeginObject();
  for (std::size_t id = 0; id < report::kHistogramCount; ++id) {
    const auto histogramId = static_cast<report::HistogramId>(id);
    const reading::HistogramView& view = views[id];
    const reading::Meaning* meanings = reading::BucketMeanings(histogramId);
    json.Key(view.name).BeginObject();
    json.Key("title").Text(view.title).Key("unit").Text(view.unit);
    json.Key("word").Optional(view.word).Key("samples").Optional(view.samples);
    // The reason is passed on only in state kNoData. In the other states the pointer is null
    // whatever view.noData holds, so no reason appears beside a histogram that has figures.
    json.Key("no_data").OptionalText(
        view.state == reading::HistogramState::kNoData ? view.noData : nullptr);
    json.Key("shares_exact").Bool(view.exactShares);
    json.Key("buckets").BeginArray();
    // buckets[i] and meanings[i] belong together, so both must hold four entries in the same
    // order.
    for (std::size_t i = 0; i < 4; ++i) {
      const reading::Bucket& bucket = view.buckets[i];
      json.BeginObject()
          .Key("min")
          .Number(bucket.min)
          .Key("max")
          .Optional(bucket.max)
          .Key("label")
          .Text(bucket.label)
          .Key("meaning")
          .Text(reading::MeaningName(meanings[i]))
          .Key("percent")
          .Optional(bucket.percent)
          .Key("count")
          .Optional(bucket.count)
          .Key("share")
          .Optional(bucket.share)
          .EndObject();
    }
    json.EndArray().EndObject();
  }
  json.EndObject();
}

// Writes two keys, "findings" and "verdict", straight into the object the caller has open, so it
// must run before that object is ended. finding.rule is read without a check: each finding has to
// point at its rule. With no findings the array is empty and the verdict is still written.
void Findings(JsonWriter& json, const reading::Assessment& assessment) {
  json.Key("findings").BeginArray();
  for (const reading::Finding& finding : assessment.findings) {
    json.BeginObject()
        .Key("rule")
        .Text(finding.rule->id)
        .Key("concern")
        .Text(finding.rule->concern)
        .Key("severity")
        .Text(reading::SeverityName(finding.severity))
        .Key("metric")
        .Text(finding.metric)
        .Key("figure")
        .Text(finding.figure)
        .Key("value")
        .Optional(finding.value)
        .Key("threshold")
        .Text(finding.rule->threshold)
        .Key("role")
        .Text(finding.rule->role == reading::Role::kCause ? "likely cause" : "verdict")
        .EndObject();
  }
  json.EndArray();
  json.Key("verdict")
      .BeginObject()
      .Key("rating")
      .Text(reading::SeverityName(assessment.verdict))
      .Key("because")
      .Text(assessment.because)
      .Key("likely_causes")
      .Text(assessment.likelyCauses)
      .EndObject();
}

// The field names as views, measured once: every call writes them all.
template <std::size_t kCount>
const std::array<std::string_view, kCount>& Names(
    const reading::FieldInfo (&fields)[kCount]) {
  // Filled on the first call and then kept; C++ runs the initialiser once even if several threads
  // arrive together. The static belongs to the instantiation, which differs by kCount alone, so
  // field tables need different lengths to get lists of their own. The views point into the
  // tables' names, which must outlive them.
  static const std::array<std::string_view, kCount> names = [&fields] {
    std::array<std::string_view, kCount> views;
    for (std::size_t i = 0; i < kCount; ++i) {
      views[i] = fields[i].name;
    }
    return views;
  }();
  return names;
}

}  // namespace

std::string CallJson(const CallValue& value) {
  const CallReport& call = value.source;
  const bool dump = value.fromDump();
  JsonWriter json(kCallJsonCapacity);
  json.BeginObject();
  json.Key("file").String(call.file).Key("offset").Number(call.offset);
  json.Key("source").Text(dump ? "dump" : "record");
  json.Key("time");
  // An empty string marks a time the call does not have; null keeps that apart from a real text.
  if (call.time.empty()) {
    json.Null();
  } else {
    json.String(call.time);
  }
  json.Key("complete").Bool(value.complete());
  // Row numbers count from 1: NameRows in ReportInput.cc subtracts 1 before it looks up the
  // layout.
  json.Key("missing_rows").BeginArray();
  for (const int row : call.missingRows) {
    json.Number(static_cast<uint64_t>(row));
  }
  json.EndArray().Key("unreadable_rows").BeginArray();
  for (const int row : call.unreadableRows) {
    json.Number(static_cast<uint64_t>(row));
  }
  json.EndArray();

  // A record gets null for the whole key, while a dump gets an object in which a single flag can
  // still be null. "working" below follows the same pattern, so both keys are present for either
  // source.
  json.Key("flags");
  if (dump) {
    json.BeginObject();
    for (std::size_t i = 0; i < reading::kFlagCount; ++i) {
      json.Key(reading::kFlagNames[i]).Optional(call.Flag(i));
    }
    json.EndObject();
  } else {
    json.Null();
  }

  // A field that holds no data is null here, and no_data says why.
  const auto& grossNames = Names(reading::kGrossFields);
  json.Key("gross").BeginObject();
  for (std::size_t i = 0; i < reading::kGrossFieldCount; ++i) {
    json.Key(grossNames[i]).Optional(value.gross[i]);
  }
  json.EndObject().Key("no_data").BeginObject();
  // Holds only the fields that have a reason, so it is an empty object when none has. The index i
  // ties gross, noData and grossNames together.
  for (std::size_t i = 0; i < reading::kGrossFieldCount; ++i) {
    if (value.noData[i] != nullptr) {
      json.Key(grossNames[i]).Text(value.noData[i]);
    }
  }
  json.EndObject();

  Histograms(json, value.histograms);

  json.Key("errors").BeginObject();
  // value_or(0) only serves to obtain the bit names when the word is absent. ErrorWord also gets
  // the optional itself and then writes null for the bits, not the bits of 0.
  ErrorWord(json, "ulAudioErr", value.audioErr,
            reading::AudioErrorBits(value.audioErr.value_or(0)));
  ErrorWord(json, "ulVideoErr", value.videoErr,
            reading::VideoErrorBits(value.videoErr.value_or(0)));
  json.EndObject();

  json.Key("working");
  if (dump) {
    json.BeginObject();
    const auto& tempNames = Names(reading::kTempFields);
    for (std::size_t i = 0; i < reading::kTempFieldCount; ++i) {
      json.Key(tempNames[i]).Optional(call.Temp(i));
    }
    json.EndObject();
  } else {
    json.Null();
  }

  Findings(json, value.assessment);
  json.Key("rules_version").Number(reading::kRulesVersion);
  json.Key("call_id").Text(value.callId);
  json.Key("duration_ms").Optional(value.durationMs);
  json.Key("longest_gap_ms").Optional(value.longestGapMs);
  json.EndObject();
  return json.str();
}

namespace {

// Format builds the whole line from the call; Take writes that text as it stands and ignores the
// call. The line feed is added in Format, which puts one object on each line.
class JsonOut final : public ReportSink {
 public:
  std::string Format(const CallValue& call) const override {
    return CallJson(call) + "\n";
  }
  void Take(const CallValue&, std::string text, std::FILE* out) override {
    (void)std::fwrite(text.data(), 1, text.size(), out);
  }
};

}  // namespace

std::unique_ptr<ReportSink> JsonSink() { return std::make_unique<JsonOut>(); }

}  // namespace moxtrace::tools
