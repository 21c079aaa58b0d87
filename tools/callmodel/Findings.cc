// Each rule of the table applied to one call.
#include "tools/callmodel/Findings.h"

#include <cstdio>

#include "tools/callmodel/FormatNumber.h"

namespace moxtrace::reading {
namespace {

std::optional<uint32_t> Named(const CallReport& call, const char* name) {
  return call.Gross(FindGrossField(name).value());
}

// Whether a stream ran: the source may not hold the totals that say.
enum class Ran3 : uint8_t { kNo, kYes, kUnknown };

Ran3 From(std::optional<bool> ran) {
  return ran.has_value() ? (ran.value() ? Ran3::kYes : Ran3::kNo) : Ran3::kUnknown;
}

Ran3 Positive(std::optional<uint32_t> value) {
  return value.has_value() ? (value.value() != 0 ? Ran3::kYes : Ran3::kNo)
                           : Ran3::kUnknown;
}

Ran3 Either(Ran3 a, Ran3 b) {
  if (a == Ran3::kYes || b == Ran3::kYes) {
    return Ran3::kYes;
  }
  return a == Ran3::kNo && b == Ran3::kNo ? Ran3::kNo : Ran3::kUnknown;
}

// Whether the stream of a concern ran, and what says it did not.
struct Ran {
  Ran3 ran;
  const char* notRun;
};

// Which streams ran, worked out once a call: every rule asks.
class Streams {
 public:
  explicit Streams(const CallReport& call) {
    for (std::size_t i = 0; i < kStreamCount; ++i) {
      ran_[i] = Decide(call, static_cast<Stream>(i));
    }
  }
  const Ran& operator[](Stream stream) const {
    return ran_[static_cast<std::size_t>(stream)];
  }

 private:
  static constexpr std::size_t kStreamCount = 6;
  static Ran Decide(const CallReport& call, Stream stream);
  Ran ran_[kStreamCount];
};

Ran Streams::Decide(const CallReport& call, Stream stream) {
  switch (stream) {
    case Stream::kCall:
      return {Ran3::kYes, ""};
    case Stream::kAny:
      return {Either(From(AudioComputed(call)), From(VideoComputed(call))),
              "no audio byte and no video packet went either way"};
    case Stream::kAudioSend:
      return {Positive(Named(call, "ulAudioBytesSend")), "no audio byte was sent"};
    case Stream::kVideo:
      return {From(VideoComputed(call)), "no video packet went either way"};
    case Stream::kVideoSend:
      return {Positive(Named(call, "ulVideoPacketsSend")), "no video packet was sent"};
    case Stream::kVideoRecv:
      return {Positive(Named(call, "ulVideoPacketsRecv")),
              "no video packet was received"};
  }
  return {Ran3::kUnknown, ""};
}

// The range of the buckets that count, in words: "11 % or more" where the
// high buckets are the bad ones, "120 kbit/s or less" where the low ones are.
std::string Range(const HistogramView& view, bool poorOnly) {
  const Meaning* meanings = BucketMeanings(view.id);
  const auto counts = [&](std::size_t i) {
    return meanings[i] == Meaning::kPoor || (!poorOnly && meanings[i] == Meaning::kFair);
  };
  const std::string unit = view.unit;
  if (counts(3)) {
    std::size_t first = 3;
    while (first > 0 && counts(first - 1)) {
      --first;
    }
    return Count(view.buckets[first].min) + " " + unit + " or more";
  }
  std::size_t last = 0;
  while (last < 3 && counts(last + 1)) {
    ++last;
  }
  const uint32_t max = view.buckets[last].max.value_or(0);
  return max == 0 ? "0 " + unit : Count(max) + " " + unit + " or less";
}

void JudgeHistogram(const HistogramView& view, const Rule& rule, Finding& finding) {
  finding.metric = view.name;
  if (view.state == HistogramState::kUnknown) {
    finding.severity = Severity::kNotJudged;
    finding.figure = "not in the source";
    return;
  }
  if (view.state == HistogramState::kNoData) {
    // Only the CPU histogram can belong to a stream that ran and still be
    // packed with the video: without video a raw record cannot hold it.
    finding.severity =
        view.neverComputed ? Severity::kNotApplicable : Severity::kNotJudged;
    finding.figure = std::string("no data: ") + view.noData;
    return;
  }
  if (view.samples && *view.samples < rule.minSamples) {
    finding.severity = Severity::kNotJudged;
    finding.figure = "too few samples: " + Count(*view.samples) + ", at least " +
                     Count(rule.minSamples) + " needed";
    finding.value = *view.samples;
    return;
  }
  const Meaning* meanings = BucketMeanings(rule.histogram);
  uint32_t poor = 0;
  uint32_t fairOrPoor = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const uint32_t share = view.buckets[i].share.value_or(0);
    poor += meanings[i] == Meaning::kPoor ? share : 0;
    fairOrPoor += meanings[i] != Meaning::kGood ? share : 0;
  }
  const std::string of =
      view.samples ? " of " + Count(*view.samples) + " samples"
                   : " of the samples (a raw record does not hold their number)";
  // A frame rate of 0 is a frozen picture: one such sample is already seen.
  const bool frameRate =
      rule.histogram == report::kVideoSendFps || rule.histogram == report::kVideoRecvFps;
  const bool froze = frameRate && (view.buckets[0].count.value_or(0) != 0 ||
                                   view.buckets[0].share.value_or(0) != 0);
  if (poor >= rule.poorFrom) {
    finding.severity = Severity::kPoor;
    finding.value = poor;
    finding.figure = Percent(poor) + of + " at " + Range(view, true);
  } else if (fairOrPoor >= rule.fairFrom || froze) {
    finding.severity = Severity::kFair;
    finding.value = froze && fairOrPoor < rule.fairFrom
                        ? view.buckets[0].share.value_or(0)
                        : fairOrPoor;
    finding.figure =
        froze && fairOrPoor < rule.fairFrom
            ? "the picture froze: " + Percent(*finding.value) + of + " at 0 fps"
            : Percent(fairOrPoor) + of + " at " + Range(view, false);
  } else {
    finding.severity = Severity::kGood;
    finding.value = fairOrPoor;
    finding.figure = Percent(fairOrPoor) + of + " at " + Range(view, false);
  }
}

void JudgeLevel(uint32_t value, const Rule& rule, const char* unit, Finding& finding) {
  finding.value = value;
  finding.figure = Count(value) + unit;
  finding.severity = value >= rule.poorFrom   ? Severity::kPoor
                     : value >= rule.fairFrom ? Severity::kFair
                                              : Severity::kGood;
}

void JudgeWord(std::optional<uint32_t> word, uint32_t mask, Finding& finding) {
  if (!word) {
    finding.severity = Severity::kNotJudged;
    finding.figure = "not in the source";
    return;
  }
  finding.value = *word & mask;
  finding.severity = (*word & mask) != 0 ? Severity::kPoor : Severity::kGood;
  finding.figure = ((*word & mask) != 0 ? "set in " : "clear in ") + Hex(*word);
}

void JudgeReporting(const CallReport& call, Finding& finding) {
  finding.metric = "m_bUseReport";
  if (call.origin == Origin::kRecord) {
    finding.severity = Severity::kNotApplicable;
    finding.figure = "a raw record does not hold the report's flags";
    return;
  }
  const auto use = call.Flag(FindFlag("m_bUseReport").value());
  const auto over = call.Flag(FindFlag("m_bReportTimeOver").value());
  if (!use || !over) {
    finding.severity = Severity::kNotJudged;
    finding.figure = "not in the source";
  } else if (*use != 1) {
    finding.severity = Severity::kNotJudged;
    finding.figure =
        "reporting was switched off (m_bUseReport = " + std::to_string(*use) + ")";
  } else if (*over != 0) {
    finding.metric = "m_bReportTimeOver";
    finding.severity = Severity::kNotJudged;
    finding.figure = "the reporting time was over";
  } else {
    finding.severity = Severity::kGood;
    finding.figure = "on to the end";
  }
}

Finding Judge(const CallReport& call, const HistogramViews& views, const Streams& streams,
              const Rule& rule) {
  Finding finding;
  finding.rule = &rule;
  const Ran& ran = streams[rule.stream];
  if (ran.ran == Ran3::kNo) {
    finding.severity = Severity::kNotApplicable;
    finding.figure = ran.notRun;
    return finding;
  }
  if (ran.ran == Ran3::kUnknown && rule.kind != RuleKind::kMedia) {
    finding.severity = Severity::kNotJudged;
    finding.figure = "whether the stream ran is not in the source";
    return finding;
  }
  switch (rule.kind) {
    case RuleKind::kHistogram:
      JudgeHistogram(views[rule.histogram], rule, finding);
      break;
    case RuleKind::kVideoGap: {
      finding.metric = "ulV_MaxGapTime";
      const auto gap = call.Temp(FindTempField("ulV_MaxGapTime").value());
      if (!gap) {
        finding.severity = Severity::kNotJudged;
        finding.figure = call.origin == Origin::kRecord ? "a raw record does not hold it"
                                                        : "not in the source";
      } else if (*gap == 0) {
        finding.severity = Severity::kGood;
        finding.value = 0u;
        finding.figure = "no gap reported";
      } else {
        JudgeLevel(*gap, rule, " ms", finding);
      }
      break;
    }
    case RuleKind::kProcessCpu: {
      finding.metric = "ucProcessCPUUsage";
      const auto cpu = Named(call, finding.metric);
      if (!cpu) {
        finding.severity = Severity::kNotJudged;
        finding.figure = "not in the source";
      } else if (*cpu == 0) {
        finding.severity = Severity::kNotApplicable;
        finding.figure = "not reported by the client";
      } else {
        JudgeLevel(*cpu, rule, " %", finding);
      }
      break;
    }
    case RuleKind::kAudioBit:
    case RuleKind::kAudioOther:
      finding.metric = "ulAudioErr";
      JudgeWord(Named(call, finding.metric), rule.mask, finding);
      break;
    case RuleKind::kVideoBit:
    case RuleKind::kVideoOther:
      finding.metric = "ulVideoErr";
      JudgeWord(Named(call, finding.metric), rule.mask, finding);
      break;
    case RuleKind::kMediaError: {
      finding.metric = "ulMediaErrorCode";
      const auto code = Named(call, finding.metric);
      JudgeWord(code, 0xFFFFFFFFu, finding);
      if (code) {
        finding.figure = *code != 0 ? Hex(*code) : "none";
      }
      break;
    }
    case RuleKind::kReporting:
      JudgeReporting(call, finding);
      break;
    case RuleKind::kComplete: {
      const std::size_t missing = call.missingRows.size();
      const std::size_t unreadable = call.unreadableRows.size();
      finding.severity =
          missing + unreadable == 0 ? Severity::kGood : Severity::kNotJudged;
      finding.figure = call.origin == Origin::kRecord
                           ? "a whole record"
                           : Count(static_cast<uint32_t>(missing)) + " rows missing, " +
                                 Count(static_cast<uint32_t>(unreadable)) + " unreadable";
      finding.value = static_cast<uint32_t>(missing + unreadable);
      break;
    }
    case RuleKind::kMedia: {
      const Ran& any = streams[Stream::kAny];
      finding.severity = any.ran == Ran3::kYes ? Severity::kGood : Severity::kNotJudged;
      finding.figure = any.ran == Ran3::kYes  ? "yes"
                       : any.ran == Ran3::kNo ? any.notRun
                                              : "not in the source";
      break;
    }
  }
  return finding;
}

}  // namespace

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kNotApplicable:
      return "not applicable";
    case Severity::kGood:
      return "good";
    case Severity::kNotJudged:
      return "not judged";
    case Severity::kFair:
      return "fair";
    case Severity::kPoor:
      return "poor";
  }
  return "not judged";
}

Assessment AssessCall(const CallReport& report) {
  return AssessCall(report, ViewHistograms(report));
}

Assessment AssessCall(const CallReport& report, const HistogramViews& views) {
  Assessment assessment;
  assessment.findings.reserve(kRuleCount);
  const Streams streams(report);
  Severity worst = Severity::kNotApplicable;
  for (std::size_t i = 0; i < kRuleCount; ++i) {
    assessment.findings.push_back(Judge(report, views, streams, kRules[i]));
    worst = std::max(worst, assessment.findings.back().severity);
  }
  assessment.verdict = worst == Severity::kNotApplicable ? Severity::kNotJudged : worst;
  if (assessment.verdict != Severity::kGood) {
    for (const Finding& finding : assessment.findings) {
      if (finding.severity == assessment.verdict) {
        assessment.because +=
            (assessment.because.empty() ? "" : ", ") + std::string(finding.rule->concern);
      }
    }
  }
  return assessment;
}

}  // namespace moxtrace::reading
