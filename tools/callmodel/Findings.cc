// Each rule of the table applied to one call.
#include "tools/callmodel/Findings.h"

#include <algorithm>
#include <cstdio>

#include "tools/callmodel/CallTimes.h"
#include "tools/callmodel/FormatNumber.h"

namespace moxtrace::reading {
namespace {

// Grades one call against each rule in kRules and sums the findings up as a verdict with its
// reasons and likely causes. AssessCall first settles which streams ran, then Judge makes one
// Finding per rule from the report's fields and the histogram views. The length rule is completed
// in a second step, because it reads the other findings. The verdict is the highest Severity among
// the kVerdict rules, so the order of those enumerators matters. A value the source does not hold
// is kept apart from a zero and mostly ends as kNotJudged.
std::optional<uint32_t> Named(const CallReport& call, const char* name) {
  // The inner value() throws on a name the table lacks, so a misspelt name fails at once and does
  // not pass for a field the call is missing.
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

// One stream that ran settles the answer, but a no needs both: kNo with kUnknown stays kUnknown.
Ran3 Either(Ran3 a, Ran3 b) {
  if (a == Ran3::kYes || b == Ran3::kYes) {
    return Ran3::kYes;
  }
  return a == Ran3::kNo && b == Ran3::kNo ? Ran3::kNo : Ran3::kUnknown;
}

// Whether the stream of a concern ran, and what says it did not.
struct Ran {
  Ran3 ran;
  // Becomes the finding's figure when ran is kNo, so it must read as a reason on its own.
  const char* notRun;
};

// Which streams ran, worked out once a call: every rule asks.
class Streams {
 public:
  // Casts the indexes 0 to 5 to Stream, so the enumerators must have exactly these values.
  explicit Streams(const CallReport& call) {
    for (std::size_t i = 0; i < kStreamCount; ++i) {
      ran_[i] = Decide(call, static_cast<Stream>(i));
    }
  }
  const Ran& operator[](Stream stream) const {
    return ran_[static_cast<std::size_t>(stream)];
  }

 private:
  // Must grow with Stream: operator[] does not check its index, and a seventh stream would read
  // past ran_.
  static constexpr std::size_t kStreamCount = 6;
  static Ran Decide(const CallReport& call, Stream stream);
  Ran ran_[kStreamCount];
};

Ran Streams::Decide(const CallReport& call, Stream stream) {
  switch (stream) {
    case Stream::kCall:
      return {Ran3::kYes, ""};
    case Stream::kAny:
      // If one side is known not to have run and the other is unknown, the result is unknown, and
      // rules on this stream are not judged.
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
  // Reached only with a value that is no enumerator of Stream.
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
  // A last bucket that counts means the high end is the bad one. With meanings good, fair, poor,
  // poor, the walk down stops at bucket 2 for poorOnly and at bucket 1 otherwise, and that
  // bucket's min is quoted.
  if (counts(3)) {
    std::size_t first = 3;
    while (first > 0 && counts(first - 1)) {
      --first;
    }
    return Count(view.buckets[first].min) + " " + unit + " or more";
  }
  // Here the low end is the bad one: the run is taken to begin at bucket 0 and is extended upward
  // while the next bucket counts too.
  std::size_t last = 0;
  while (last < 3 && counts(last + 1)) {
    ++last;
  }
  // A bucket that ends at 0 is worded without "or less", since nothing lies below it.
  const uint32_t max = view.buckets[last].max.value_or(0);
  return max == 0 ? "0 " + unit : Count(max) + " " + unit + " or less";
}

// The samples at 0 fps: the exact count where the dump holds it, else the
// fewest that the record's cut-down share allows.
uint32_t FrozenSamples(const HistogramView& view) {
  if (view.buckets[0].count) {
    return *view.buckets[0].count;
  }
  const uint32_t share = view.buckets[0].share.value_or(0);
  if (share == 0) {
    return 0;
  }
  if (!view.samples) {
    return 1;  // some, but not provably more than one
  }
  // count × 100 / samples >= share, so count >= share × samples / 100.
  const uint64_t least = (uint64_t{share} * *view.samples + 99) / 100;
  // The 99 rounds the division up: a share of 3 in 50 samples gives (150 + 99) / 100 = 2. The
  // floor of 1 holds because a share above 0 proves at least one sample.
  return static_cast<uint32_t>(std::max<uint64_t>(least, 1));
}

// A share of the samples, judged against a threshold in whole percent. From
// a dump's counts it is exact. From a record's bytes, each cut down on its
// own, the true sum of `buckets` bytes lies below their sum + `buckets`:
// near the threshold, the figure says "about".
struct Share {
  uint32_t shown = 0;    // the percentage to show
  uint64_t count = 0;    // the samples, where counted
  bool counted = false;  // from the dump's counts
  uint32_t buckets = 0;  // how many bytes were summed
  bool AtLeast(uint32_t threshold, uint32_t samples) const {
    // Multiplying out avoids the rounding of a percentage: 1 of 3 samples misses a threshold of
    // 34, as 100 < 102. Without counts, the cut-down sum is compared as it stands, so it can miss
    // a threshold that the true share reaches.
    return counted ? count * 100 >= uint64_t{threshold} * samples : shown >= threshold;
  }
  bool Near(uint32_t threshold) const {
    // With a threshold of 10 and two bytes summed, a shown 9 may really be 10, as the true sum
    // lies below 11. A shown 8 stays below 10 and is not near.
    return !counted && shown < threshold && shown + buckets > threshold;
  }
};

// Leaves early when the view is unknown, empty or too thin, in that order; only after that are the
// bucket shares summed and set against poorFrom and then fairFrom.
void JudgeHistogram(const HistogramView& view, const Rule& rule, Finding& finding) {
  finding.metric = view.name;
  if (view.state == HistogramState::kUnknown) {
    finding.severity = Severity::kNotJudged;
    finding.figure = "not in the source";
    return;
  }
  if (view.state == HistogramState::kNoData) {
    // Only the CPU histogram can belong to a stream that ran and still be
    // packed with the video: never packed, it holds no data, from a dump as
    // from a record.
    finding.severity =
        view.neverComputed ? Severity::kNotApplicable : Severity::kNotJudged;
    finding.figure = std::string("no data: ") + view.noData;
    return;
  }
  // Applies only where the number of samples is known. A source without it is judged on its
  // shares, however few samples lie behind them.
  if (view.samples && *view.samples < rule.minSamples) {
    finding.severity = Severity::kNotJudged;
    finding.figure = "too few samples: " + Count(*view.samples) + ", at least " +
                     Count(rule.minSamples) + " needed";
    finding.value = *view.samples;
    return;
  }
  // Range looks its meanings up by view.id, so the view passed in must be the one for
  // rule.histogram, or figure and grade would disagree.
  const Meaning* meanings = BucketMeanings(rule.histogram);
  // A frame rate of 0 is a frozen picture, but clients report one 0 fps
  // sample before the first frame is decoded: one such sample is no freeze,
  // and counts as a low rate only.
  const bool frameRate =
      rule.histogram == report::kVideoSendFps || rule.histogram == report::kVideoRecvFps;
  const uint32_t frozen = frameRate ? FrozenSamples(view) : 0;
  // Without a count or a number of samples, FrozenSamples returns at most 1, so such a source
  // never counts as frozen.
  const bool froze = frozen > 1;
  // Both are needed: AtLeast weighs the counts against the number of samples, and a missing number
  // would become 0 there.
  const bool counted = view.exactShares && view.samples.has_value();
  Share poor;
  Share fairOrPoor;
  poor.counted = fairOrPoor.counted = counted;
  for (std::size_t i = 0; i < 4; ++i) {
    const uint32_t share = view.buckets[i].share.value_or(0);
    const uint64_t count = view.buckets[i].count.value_or(0);
    // Keeps bucket 0 of a frame rate out of poor unless the picture froze. It still adds to
    // fairOrPoor below, so it can bring the grade to fair.
    const bool lone = frameRate && i == 0 && !froze;
    if (meanings[i] == Meaning::kPoor && !lone) {
      poor.shown += share;
      poor.count += count;
      poor.buckets += 1;
    }
    // Poor buckets are summed here as well, so fairOrPoor is never smaller than poor.
    if (meanings[i] != Meaning::kGood) {
      fairOrPoor.shown += share;
      fairOrPoor.count += count;
      fairOrPoor.buckets += 1;
    }
  }
  const uint32_t samples = view.samples.value_or(0);
  const std::string of =
      view.samples ? " of " + Count(*view.samples) + " samples"
                   : " of the samples (a raw record does not hold their number)";
  // Exact counts never get "about", nor does a share that already reaches the threshold.
  const auto about = [](const Share& share, uint32_t threshold) {
    return (share.Near(threshold) ? "about " : "") + Percent(share.shown);
  };
  // An empty share would pass a threshold of 0, so something must also have fallen into the poor
  // buckets.
  if (poor.AtLeast(rule.poorFrom, samples) && poor.shown + poor.count > 0) {
    finding.severity = Severity::kPoor;
    finding.value = poor.shown;
    finding.figure = about(poor, rule.poorFrom) + of + " at " + Range(view, true);
  } else if (fairOrPoor.AtLeast(rule.fairFrom, samples) || froze) {
    // A freeze makes the call fair even where the shares do not. With a fairFrom of 10, 2 samples
    // at 0 fps out of 100 and no other low ones miss the threshold, and the figure then gives the
    // 2 % at 0 fps in place of the wider share.
    const bool byFreeze = froze && !fairOrPoor.AtLeast(rule.fairFrom, samples);
    finding.severity = Severity::kFair;
    finding.value = byFreeze ? view.buckets[0].share.value_or(0) : fairOrPoor.shown;
    finding.figure =
        byFreeze
            ? "the picture froze: " + Percent(*finding.value) + of + " at 0 fps (" +
                  Count(frozen) + (view.buckets[0].count ? "" : " or more") + " samples)"
            : about(fairOrPoor, rule.fairFrom) + of + " at " + Range(view, false);
  } else {
    finding.severity = Severity::kGood;
    finding.value = fairOrPoor.shown;
    // A good grade may rest on cut-down bytes, so closeness to either threshold is enough for
    // "about".
    finding.figure =
        (fairOrPoor.Near(rule.fairFrom) || poor.Near(rule.poorFrom) ? "about " : "") +
        Percent(fairOrPoor.shown) + of + " at " + Range(view, false);
  }
}

// Higher is worse, and a value equal to a threshold reaches it. poorFrom is tested first, so it
// must not be below fairFrom, or fair could not be given.
void JudgeLevel(uint32_t value, const Rule& rule, const char* unit, Finding& finding) {
  finding.value = value;
  finding.figure = Count(value) + unit;
  finding.severity = value >= rule.poorFrom   ? Severity::kPoor
                     : value >= rule.fairFrom ? Severity::kFair
                                              : Severity::kGood;
}

// The value keeps only the masked bits, while the figure shows the whole word: for 0x60 under mask
// 0x20 the value is 0x20 and the figure names 0x60.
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

// Ends as good, not judged or not applicable, but never as fair or poor: a report that was off or
// ran out of time tells nothing bad about the call itself.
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
    // The metric moves to the flag that decided, so that the finding names the right field.
    finding.metric = "m_bReportTimeOver";
    finding.severity = Severity::kNotJudged;
    finding.figure = "the reporting time was over";
  } else {
    finding.severity = Severity::kGood;
    finding.figure = "on to the end";
  }
}

std::optional<uint32_t> NamedTemp(const CallReport& call, const char* name) {
  return call.Temp(FindTempField(name).value());
}

// Whether some histogram of `ids` holds the samples to judge from, or the
// call lasted as long as that takes (a value is sampled about once a second).
bool LongEnough(const CallReport& call, const HistogramViews& views,
                std::initializer_list<report::HistogramId> ids, uint32_t minSamples) {
  for (const report::HistogramId id : ids) {
    // One histogram with enough samples will do; an unknown number counts as 0.
    if (views[id].samples.value_or(0) >= minSamples) {
      return true;
    }
  }
  const std::optional<uint64_t> duration = CallDurationMs(call);
  // Takes one sample a second: a minSamples of 20 asks for 20000 ms. The product is made in 64
  // bits so that it cannot wrap, and an unknown duration does not count as long enough.
  return duration && *duration >= uint64_t{minSamples} * 1000;
}

// Poor is the last case left: no bytes, no media packets, yet some packets, in a call long enough
// to tell. The figure's word "sent" relies on the rule's stream, which Judge checked beforehand.
void JudgeAudioReceived(const CallReport& call, const HistogramViews& views,
                        const Rule& rule, Finding& finding) {
  finding.metric = "ulAudioBytesRecv";
  const auto bytes = Named(call, "ulAudioBytesRecv");
  const auto packets = Named(call, "ulAudioPacketsRecv");
  if (!bytes || !packets) {
    finding.severity = Severity::kNotJudged;
    finding.figure = "not in the source";
    return;
  }
  // A dump tells the media packets from the control packets.
  const auto media = NamedTemp(call, "ulA_RTPPacketsRecv");
  // A source without the media packet field counts as 0 here and is judged by its bytes alone.
  if (*bytes != 0 || media.value_or(0) != 0) {
    finding.severity = Severity::kGood;
    finding.value = *bytes;
    finding.figure = *bytes != 0 ? Count(*bytes) + " bytes received"
                                 : Count(*media) + " audio packets received";
    return;
  }
  // With no packet of any kind there is no sign that the receive side was measured, so the silence
  // is not held against the call.
  if (*packets == 0) {
    finding.severity = Severity::kNotApplicable;
    finding.figure = "no data: the host reported nothing of the receive side";
    return;
  }
  // The send histograms serve only as a clock here; what they measured plays no part.
  if (!LongEnough(
          call, views,
          {report::kAudioSendLoss, report::kAudioSendJitter, report::kAudioSendDelay},
          rule.minSamples)) {
    finding.severity = Severity::kNotJudged;
    finding.figure = "too short to judge";
    return;
  }
  finding.severity = Severity::kPoor;
  finding.value = 0u;
  finding.figure = "one-way audio: sent, but no audio byte received (" + Count(*packets) +
                   " packets arrived)";
}

// Separates three outcomes that all look like missing video: the far end sent nothing, the call
// was too short to tell, and video that was sent but failed to arrive or to show.
void JudgeVideoReceived(const CallReport& call, const HistogramViews& views,
                        const Rule& rule, Finding& finding) {
  finding.metric = "ulVideoPacketsRecv";
  const auto packets = Named(call, "ulVideoPacketsRecv");
  const auto errors = Named(call, "ulVideoErr");
  if (!packets || !errors) {
    finding.severity = Severity::kNotJudged;
    finding.figure = "not in the source";
    return;
  }
  // Frames arrived when the far end's video was ready or a frame rate above
  // 0 fps was sampled.
  const HistogramView& fps = views[report::kVideoRecvFps];
  bool frames = false;
  // Starts at bucket 1, since samples at 0 fps prove no frame. Share and count are both looked at,
  // because a small count can have a share cut down to 0.
  for (std::size_t i = 1; i < 4; ++i) {
    frames = frames || fps.buckets[i].share.value_or(0) != 0 ||
             fps.buckets[i].count.value_or(0) != 0;
  }
  // The two kinds of source tell that the video was ready through different fields, so the origin
  // picks which one to read.
  const auto ready = call.origin == Origin::kDump ? NamedTemp(call, "ulV_StartFlag")
                                                  : Named(call, "ulOpVideoOkTime");
  frames = frames || ready.value_or(0) != 0;
  constexpr uint32_t kFarEndBits = 0x20 | 0x40;  // Rmt, No1st
  // The error bits matter when no packet came: they show that video from the far end was expected,
  // which a camera that is off would not explain.
  const bool farEndSent = *packets != 0 || (*errors & kFarEndBits) != 0;
  // Packets alone are not enough. Without a sign of a frame the call goes on to the length check
  // and may end as poor.
  if (*packets != 0 && frames) {
    finding.severity = Severity::kGood;
    finding.value = *packets;
    finding.figure = Count(*packets) + " packets received";
    return;
  }
  if (!farEndSent) {
    finding.severity = Severity::kNotApplicable;
    finding.figure = "the far end sent no video (its camera may be off)";
    return;
  }
  if (!LongEnough(call, views, {report::kVideoSendFps, report::kVideoSendLoss},
                  rule.minSamples)) {
    finding.severity = Severity::kNotJudged;
    finding.figure = "too short to judge";
    return;
  }
  // Either packets came and no frame was seen, or the far end's error bits are set; the figure
  // says which.
  finding.severity = Severity::kPoor;
  finding.value = *packets;
  finding.figure =
      *packets != 0
          ? "one-way video: " + Count(*packets) + " packets received, but no frame"
          : "one-way video: sent, but none received while the far end's "
            "video failed (" +
                Hex(*errors) + ")";
}

Finding Judge(const CallReport& call, const HistogramViews& views, const Streams& streams,
              const Rule& rule) {
  Finding finding;
  finding.rule = &rule;
  const Ran& ran = streams[rule.stream];
  // Comes before any value is read, so that the zeros of a stream that did not run are not graded
  // as good or poor.
  if (ran.ran == Ran3::kNo) {
    finding.severity = Severity::kNotApplicable;
    finding.figure = ran.notRun;
    return finding;
  }
  // The media rule is let through because it words the unknown case itself.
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
        // Zero is taken as a value the client never filled in, not as an idle processor, so it
        // earns no good grade.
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
      // Both kinds share one path; rule.mask alone decides which bits of the word count.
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
        // Replaces only the wording. Severity and value stay as JudgeWord set them, and an absent
        // code keeps "not in the source".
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
      // Lost rows make a dump not judged, never poor: they say something about the log, not about
      // the call.
      finding.severity =
          missing + unreadable == 0 ? Severity::kGood : Severity::kNotJudged;
      finding.figure = call.origin == Origin::kRecord
                           ? "a whole record"
                           : Count(static_cast<uint32_t>(missing)) + " rows missing, " +
                                 Count(static_cast<uint32_t>(unreadable)) + " unreadable";
      finding.value = static_cast<uint32_t>(missing + unreadable);
      break;
    }
    case RuleKind::kAudioRecv:
      JudgeAudioReceived(call, views, rule, finding);
      break;
    case RuleKind::kVideoRecv:
      JudgeVideoReceived(call, views, rule, finding);
      break;
    case RuleKind::kLength:
      // The figure stays empty, which is how AssessCall knows that the rule is still open.
      break;  // judged once every histogram has been, in AssessCall
    case RuleKind::kMedia: {
      // Reads kAny directly, whatever stream the rule itself names. A call without media is not
      // judged, as there is nothing to grade.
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

namespace {

// A histogram finding that could not judge for want of samples.
bool WantsSamples(const Finding& finding) {
  // Recognised by its wording, so these texts must stay in step with the figures JudgeHistogram
  // writes and with the view's noData text. If they drift apart, short calls are no longer told as
  // such.
  return finding.rule->kind == RuleKind::kHistogram &&
         finding.severity == Severity::kNotJudged &&
         (finding.figure.rfind("too few samples", 0) == 0 ||
          finding.figure == "no data: no samples");
}

// The length rule: too short when no histogram of a stream that ran could
// be judged for want of samples, and at least one wanted them.
void JudgeLength(const CallReport& call, const HistogramViews& views,
                 std::vector<Finding>& findings, Finding& length) {
  bool wanting = false;
  bool judged = false;
  uint32_t most = 0;
  for (const Finding& finding : findings) {
    if (finding.rule->kind != RuleKind::kHistogram) {
      continue;
    }
    // Taken over all histogram findings, even those that do not apply, to quote the best sample
    // number the call reached.
    most = std::max(most, views[finding.rule->histogram].samples.value_or(0));
    if (WantsSamples(finding)) {
      wanting = true;
    } else if (finding.severity != Severity::kNotApplicable) {
      judged = true;
    }
  }
  if (!wanting && !judged) {
    length.severity = Severity::kNotApplicable;
    length.figure = "no histogram of a stream that ran";
    return;
  }
  const std::optional<uint64_t> duration = CallDurationMs(call);
  // Rounds to the nearest second, 4500 ms giving 5, and caps the result before the cast so that a
  // huge duration cannot wrap.
  const uint32_t seconds = duration ? static_cast<uint32_t>(std::min<uint64_t>(
                                          (*duration + 500) / 1000, 0xFFFFFFFFu))
                                    : 0;
  // Without a duration the value stays empty, so that 0 seconds is not shown as a measured length.
  if (duration) {
    length.value = seconds;
  }
  const std::string samples = Count(most) + (most == 1 ? " sample" : " samples");
  if (judged) {
    length.severity = Severity::kGood;
    length.figure =
        "long enough to judge" + (duration ? " (" + Count(seconds) + " s)" : "");
    return;
  }
  // minSamples doubles as a number of seconds here. With 20, a call of 5 s is "too short", while
  // one of 60 s with 4 samples has "too few samples".
  length.severity = Severity::kNotJudged;
  // A call that lasted long but sampled little was not short: its host
  // reported few samples.
  length.figure =
      !duration ? "too short to judge (" + samples + ")"
      : seconds < length.rule->minSamples
          ? "too short to judge (" + Count(seconds) + " s)"
          : "too few samples to judge (" + samples + " in " + Count(seconds) + " s)";
}

}  // namespace

Assessment AssessCall(const CallReport& report, const HistogramViews& views) {
  Assessment assessment;
  assessment.findings.reserve(kRuleCount);
  const Streams streams(report);
  Finding* length = nullptr;
  for (std::size_t i = 0; i < kRuleCount; ++i) {
    assessment.findings.push_back(Judge(report, views, streams, kRules[i]));
  }
  // The pointer is taken only after the last push_back, and findings must not grow from here on,
  // or it would dangle.
  for (Finding& finding : assessment.findings) {
    length = finding.rule->kind == RuleKind::kLength ? &finding : length;
  }
  // Judge left it blank where some stream ran.
  if (length != nullptr && length->figure.empty()) {
    JudgeLength(report, views, assessment.findings, *length);
  }
  // "too short to judge (5 s)" or "too few samples to judge (...)".
  const bool tooShort = length != nullptr && length->severity == Severity::kNotJudged &&
                        length->figure.rfind("too ", 0) == 0;

  // std::max compares the enumerators by value, so the order in which Severity declares them
  // decides which finding wins.
  Severity worst = Severity::kNotApplicable;
  for (const Finding& finding : assessment.findings) {
    if (finding.rule->role == Role::kVerdict) {
      worst = std::max(worst, finding.severity);
    }
  }
  // When no verdict rule applied there is nothing to praise, so the call is not judged rather than
  // good.
  assessment.verdict = worst == Severity::kNotApplicable ? Severity::kNotJudged : worst;
  if (assessment.verdict == Severity::kGood) {
    return assessment;
  }
  for (const Finding& finding : assessment.findings) {
    // Only findings as bad as the verdict are named: under a poor verdict the fair ones are left
    // out.
    if (finding.rule->role != Role::kVerdict || finding.severity != assessment.verdict) {
      continue;
    }
    // A call too short to judge says so once, not once a histogram.
    if (tooShort && (WantsSamples(finding) || finding.figure == "too short to judge")) {
      continue;
    }
    // The length rule gives its figure here, so that the reason carries the seconds or samples in
    // place of a general concern.
    const std::string concern = tooShort && &finding == length
                                    ? finding.figure
                                    : std::string(finding.rule->concern);
    assessment.because += (assessment.because.empty() ? "" : ", ") + concern;
  }
  // Causes only explain a fair or poor verdict and never bring one about, since the loop for worst
  // passes them over. Unlike the reasons above, fair and poor causes are both listed, whichever
  // the verdict is.
  if (assessment.verdict == Severity::kFair || assessment.verdict == Severity::kPoor) {
    for (const Finding& finding : assessment.findings) {
      if (finding.rule->role == Role::kCause &&
          (finding.severity == Severity::kFair || finding.severity == Severity::kPoor)) {
        assessment.likelyCauses += (assessment.likelyCauses.empty() ? "" : ", ") +
                                   std::string(finding.rule->concern);
      }
    }
  }
  return assessment;
}

}  // namespace moxtrace::reading
