// The JSON object of a call, keys in a fixed order.
#include "tools/report/ReportJson.h"

#include <array>
#include <string_view>

#include "tools/callmodel/Findings.h"
#include "tools/callmodel/NoData.h"
#include "tools/report/JsonWriter.h"

namespace moxtrace::tools {
namespace {

using reading::CallReport;

// A call read from a dump takes about 23 KB.
constexpr std::size_t kCallJsonCapacity = std::size_t{32} * 1024;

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

void Histograms(JsonWriter& json, const reading::HistogramViews& views) {
  json.Key("histograms").BeginObject();
  for (std::size_t id = 0; id < report::kHistogramCount; ++id) {
    const auto histogramId = static_cast<report::HistogramId>(id);
    const reading::HistogramView& view = views[id];
    const reading::Meaning* meanings = reading::BucketMeanings(histogramId);
    json.Key(view.name).BeginObject();
    json.Key("title").Text(view.title).Key("unit").Text(view.unit);
    json.Key("word").Optional(view.word).Key("samples").Optional(view.samples);
    json.Key("no_data").OptionalText(
        view.state == reading::HistogramState::kNoData ? view.noData : nullptr);
    json.Key("shares_exact").Bool(view.exactShares);
    json.Key("buckets").BeginArray();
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
        .EndObject();
  }
  json.EndArray();
  json.Key("verdict")
      .BeginObject()
      .Key("rating")
      .Text(reading::SeverityName(assessment.verdict))
      .Key("because")
      .Text(assessment.because)
      .EndObject();
}

// The field names as views, measured once: every call writes them all.
template <std::size_t kCount>
const std::array<std::string_view, kCount>& Names(
    const reading::FieldInfo (&fields)[kCount]) {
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

std::string CallJson(const CallReport& call) {
  const bool dump = call.origin == reading::Origin::kDump;
  JsonWriter json(kCallJsonCapacity);
  json.BeginObject();
  json.Key("file").String(call.file).Key("offset").Number(call.offset);
  json.Key("source").Text(dump ? "dump" : "record");
  json.Key("time");
  if (call.time.empty()) {
    json.Null();
  } else {
    json.String(call.time);
  }
  json.Key("complete").Bool(call.missingRows.empty() && call.unreadableRows.empty());
  json.Key("missing_rows").BeginArray();
  for (const int row : call.missingRows) {
    json.Number(static_cast<uint64_t>(row));
  }
  json.EndArray().Key("unreadable_rows").BeginArray();
  for (const int row : call.unreadableRows) {
    json.Number(static_cast<uint64_t>(row));
  }
  json.EndArray();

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
  const reading::HistogramViews views = reading::ViewHistograms(call);
  const reading::NoDataReasons reasons = reading::FindNoData(call, views);
  const auto& grossNames = Names(reading::kGrossFields);
  json.Key("gross").BeginObject();
  for (std::size_t i = 0; i < reading::kGrossFieldCount; ++i) {
    json.Key(grossNames[i]).Optional(reading::KnownGross(call, reasons, i));
  }
  json.EndObject().Key("no_data").BeginObject();
  for (std::size_t i = 0; i < reading::kGrossFieldCount; ++i) {
    if (reasons[i] != nullptr) {
      json.Key(grossNames[i]).Text(reasons[i]);
    }
  }
  json.EndObject();

  Histograms(json, views);

  const auto audioErr = call.Gross(reading::FindGrossField("ulAudioErr").value());
  const auto videoErr = call.Gross(reading::FindGrossField("ulVideoErr").value());
  json.Key("errors").BeginObject();
  ErrorWord(json, "ulAudioErr", audioErr, reading::AudioErrorBits(audioErr.value_or(0)));
  ErrorWord(json, "ulVideoErr", videoErr, reading::VideoErrorBits(videoErr.value_or(0)));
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

  Findings(json, reading::AssessCall(call, views));
  json.EndObject();
  return json.str();
}

}  // namespace moxtrace::tools
