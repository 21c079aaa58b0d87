// The JSON object of a call, keys in a fixed order.
#include "tools/report/ReportJson.h"

#include <nlohmann/json.hpp>

namespace moxtrace::tools {
namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json OrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json ErrorWord(const std::optional<uint32_t>& word,
               const std::vector<reading::NamedBit>& bits) {
  Json named = Json::object();
  for (const reading::NamedBit& bit : bits) {
    named[std::string(bit.name)] = word ? Json(bit.set) : Json(nullptr);
  }
  return Json{{"word", OrNull(word)}, {"bits", named}};
}

std::size_t GrossIndex(const char* name) { return reading::FindGrossField(name).value(); }

}  // namespace

std::string CallJson(const reading::CallReport& call) {
  const bool dump = call.origin == reading::Origin::kDump;
  Json json;
  json["file"] = call.file;
  json["offset"] = call.offset;
  json["source"] = dump ? "dump" : "record";
  json["time"] = call.time.empty() ? Json(nullptr) : Json(call.time);
  json["complete"] = call.missingRows.empty() && call.unreadableRows.empty();
  json["missing_rows"] = call.missingRows;
  json["unreadable_rows"] = call.unreadableRows;

  if (dump) {
    Json flags = Json::object();
    for (std::size_t i = 0; i < reading::kFlagCount; ++i) {
      flags[reading::kFlagNames[i]] = OrNull(call.Flag(i));
    }
    json["flags"] = flags;
  } else {
    json["flags"] = nullptr;
  }

  Json gross = Json::object();
  for (std::size_t i = 0; i < reading::kGrossFieldCount; ++i) {
    gross[reading::kGrossFields[i].name] = OrNull(call.Gross(i));
  }
  json["gross"] = gross;

  Json histograms = Json::object();
  for (std::size_t id = 0; id < report::kHistogramCount; ++id) {
    const reading::HistogramView view =
        reading::ViewHistogram(call, static_cast<report::HistogramId>(id));
    Json buckets = Json::array();
    for (const reading::Bucket& bucket : view.buckets) {
      buckets.push_back(Json{{"min", bucket.min},
                             {"max", OrNull(bucket.max)},
                             {"label", bucket.label},
                             {"percent", OrNull(bucket.percent)},
                             {"count", OrNull(bucket.count)}});
    }
    histograms[view.name] = Json{{"title", view.title},
                                 {"unit", view.unit},
                                 {"word", OrNull(view.word)},
                                 {"samples", OrNull(view.samples)},
                                 {"buckets", buckets}};
  }
  json["histograms"] = histograms;

  const auto audioErr = call.Gross(GrossIndex("ulAudioErr"));
  const auto videoErr = call.Gross(GrossIndex("ulVideoErr"));
  json["errors"] = Json{
      {"ulAudioErr", ErrorWord(audioErr, reading::AudioErrorBits(audioErr.value_or(0)))},
      {"ulVideoErr", ErrorWord(videoErr, reading::VideoErrorBits(videoErr.value_or(0)))}};

  if (dump) {
    Json working = Json::object();
    for (std::size_t i = 0; i < reading::kTempFieldCount; ++i) {
      working[reading::kTempFields[i].name] = OrNull(call.Temp(i));
    }
    json["working"] = working;
  } else {
    json["working"] = nullptr;
  }

  const reading::Verdict verdict = reading::JudgeCall(call);
  json["verdict"] = Json{{"rating", verdict.rating ? Json(verdict.text) : Json(nullptr)},
                         {"share", OrNull(verdict.share)},
                         {"rule", reading::VerdictRule()}};
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace moxtrace::tools
