// `moxlog report` as a support engineer must be able to trust it: known
// calls judged by their findings, "no data" never shown as a zero, hostile
// file names and dumps escaped in every output, raw records checked, and a
// log without a dump explained.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/CsvCells.h"
#include "tools/ReportCalls.h"
#include "tools/ReportRun.h"
#include "tools/TestLogs.h"
#include "tools/callmodel/CallReport.h"
#include "tools/callmodel/OutsideText.h"
#include "tools/callmodel/Utf8Sequence.h"
#include "tools/report/ReportCommand.h"
#include "trace/TraceTestSupport.h"

namespace moxtrace::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;

// A log has to be deciphered, so it gets the test key. Raw records are read without one, so the
// key then stays unset and a reader that asked for it would fail here.
Outcome Report(const tools::SinkMaker& format, std::vector<std::string> files,
               bool record = false) {
  tools::ReportOptions options;
  if (!record) {
    options.key = kTestKey;
  }
  options.record = record;
  options.sink = format;
  options.files = std::move(files);
  return RunReportCaught(options);
}

using Feed = std::function<void(CMoxReport&)>;

// Writes one sample of each pair per round, in list order, so the kinds interleave as they would
// in a running call. `seconds` only counts rounds: no clock moves here, and how long the call
// lasted is set by `ms` in WriteCall. Every(r, 60, two pairs) therefore makes 120 writes.
void Every(CMoxReport& r, int seconds,
           std::initializer_list<std::pair<int, unsigned long>> samples) {
  for (int s = 0; s < seconds; ++s) {
    for (const auto& [type, value] : samples) {
      r.WriteGrossReport(static_cast<_ReportSoloType>(type), value);
    }
  }
}

// A call whose every concern is fine, for `seconds` samples of each.
void FeedHealthyCall(CMoxReport& r, int seconds, bool video = true) {
  // With `video` false not a single video sample is written, so a case can add a video side of its
  // own on top of healthy audio without 60 good samples diluting it.
  r.WriteGrossReport(REPORT_SOLO_AUDIO_CONNECTED, 0);
  r.WriteGrossReport(REPORT_SOLO_PROCESS_CPU_USAGE, 20);
  // CPU usage is fed with the audio although its histogram is packed only when video ran. An
  // audio-only call thus has 60 CPU samples counted and no CPU histogram, which the audio-only
  // test relies on.
  Every(r, seconds,
        {{REPORT_SOLO_AUDIO_SEND_LOSS, 0},
         {REPORT_SOLO_AUDIO_SEND_DELAY, 100},
         {REPORT_SOLO_AUDIO_SEND_JITTER, 10},
         {REPORT_SOLO_CPU_USAGE, 20},
         {REPORT_SOLO_AUDIO_BYTES_SEND, 4000},
         {REPORT_SOLO_AUDIO_BYTES_RECV, 4000}});
  if (!video) {
    return;
  }
  r.WriteGrossReport(REPORT_SOLO_OP_VIDEO_OK, 0);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_MAX_GAP_TIME, 200);
  Every(r, seconds,
        {{REPORT_SOLO_VIDEO_SEND_FPS, 30},
         {REPORT_SOLO_VIDEO_RECV_FPS, 30},
         {REPORT_SOLO_VIDEO_RECV_LOSS, 0},
         {REPORT_SOLO_VIDEO_SEND_LOSS, 1},
         {REPORT_SOLO_VIDEO_RECV_JITTER, 10},
         {REPORT_SOLO_VIDEO_SEND_JITTER, 10},
         {REPORT_SOLO_VIDEO_TIME_DELAY, 100},
         {REPORT_SOLO_INSIDE_VIDEO_SEND_BR, 300},
         {REPORT_SOLO_ACTUAL_VIDEO_SEND_BR, 300},
         {REPORT_SOLO_INSIDE_VIDEO_RECV_BR, 300},
         {REPORT_SOLO_ACTUAL_VIDEO_RECV_BR, 300},
         {REPORT_SOLO_VIDEO_PACKETS_SEND, 30},
         {REPORT_SOLO_VIDEO_PACKETS_RECV, 30}});
}

// Each WriteCall leaves the same call in two forms: a log of its own in the test directory, and
// 212 raw bytes appended to `records_`. A test that compares both sources writes `records_` to a
// file itself.
class ReportTrust : public TraceLogTest {
 protected:
  // The dump of the call that `feed` makes, as a log of the report module.
  std::string WriteCall(const std::string& name, const Feed& feed, int hour = 9,
                        uint32_t ms = 60000) {
    CMoxReport report;
    feed(report);
    // The clock moves after the samples and before the report is taken, so the call lasts `ms`. It
    // is not set back between calls; only the difference counts.
    clock_.ticks += ms;
    _NewGrossReportStruct gross;
    // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot stand in a
    // function that returns a string.
    EXPECT_EQ(report.GetGrossReport(&gross), 1);
    std::string path = (Dir() / name).string();
    // DumpLines prints the state of `report` as GetGrossReport left it, so it must come second.
    // The rows carry the time hour:15:00.000, 09:15:00.000 by default.
    WriteFile(path, FrameRecords(DumpLines(report, hour, 15, 0)));
    records_.append(reinterpret_cast<const char*>(&gross), sizeof gross);
    return path;
  }

  // For a log of exactly one undamaged call. A damaged one fails the status check, and with two
  // calls the output has two lines, which Json::parse refuses with an exception.
  Json CallJson(const std::string& path) {
    const Outcome outcome = Report(tools::JsonSink, {path});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return Json::parse(outcome.out);
  }

  // Indexes the findings by rule name; if a rule came twice, the later finding would replace the
  // earlier. Looking up an absent rule with at() throws, while [] on the returned map gives a null
  // value that then fails the comparison.
  static std::map<std::string, Json> ByRule(const Json& call) {
    std::map<std::string, Json> findings;
    for (const Json& finding : call["findings"]) {
      findings[finding["rule"]] = finding;
    }
    return findings;
  }

  // The raw records of the calls written so far, back to back in call order. Clear it before a
  // second call whose record is to be read alone.
  std::string records_;
};

// Each call is written once and read in three formats, so that the JSON verdict, the text summary
// and the CSV row are held to the same expectation.
TEST_F(ReportTrust, KnownCallsGetTheirFindings) {
  const struct {
    // Also the stem of the log's file name, so it must be unique: "broken.log" is read again after
    // the loop.
    const char* name;
    Feed feed;
    const char* verdict;
    // Rules that must have this severity; the verdict names their concerns,
    // or `because` is the verdict's reason exactly.
    std::vector<std::pair<const char*, const char*>> findings;
    // When set, it switches off the check that the reason names the concerns, since a reason such
    // as "too short to judge (5 s)" speaks of the whole call.
    const char* because = nullptr;
    // Two cases share a feed of five samples and differ only here: 60000 gives "too few samples to
    // judge (5 samples in 60 s)", 5000 gives "too short to judge (5 s)".
    uint32_t ms = 60000;  // how long the call lasted
  } cases[] = {
      {"healthy",
       [](CMoxReport& r) { FeedHealthyCall(r, 60); },
       "good",
       {{"audio_send_loss", "good"},
        {"video_recv_frame_rate", "good"},
        {"video_gap", "good"},
        {"process_cpu", "good"}}},
      // Every error bit, a media error, a frozen picture both ways all the
      // time, every delay above 600 ms and the CPU at 50 % or more: the
      // loss histograms alone would call it good.
      {"broken",
       [](CMoxReport& r) {
         r.WriteGrossReport(REPORT_SOLO_AUDIO_ERROR, 0x3F);
         r.WriteGrossReport(REPORT_SOLO_VIDEO_ERROR, 0xFF);
         // The code has its top bit set. The check after the loop wants it back as 0x80004005, so
         // it has to stay unsigned on its way through the dump.
         r.WriteGrossReport(REPORT_SOLO_MEDIA_ERROR_CODE, 0x80004005);
         // The audio bytes and video packets are there to make the computations run: without a
         // byte or a packet either way the histograms would count as not computed, and the delays,
         // frame rates and CPU would have no data to judge.
         Every(r, 60,
               {{REPORT_SOLO_AUDIO_SEND_LOSS, 0},
                {REPORT_SOLO_VIDEO_RECV_LOSS, 0},
                {REPORT_SOLO_VIDEO_SEND_FPS, 0},
                {REPORT_SOLO_VIDEO_RECV_FPS, 0},
                {REPORT_SOLO_AUDIO_SEND_DELAY, 700},
                {REPORT_SOLO_VIDEO_TIME_DELAY, 700},
                {REPORT_SOLO_CPU_USAGE, 60},
                {REPORT_SOLO_AUDIO_BYTES_SEND, 4000},
                {REPORT_SOLO_VIDEO_PACKETS_SEND, 30},
                {REPORT_SOLO_VIDEO_PACKETS_RECV, 30}});
       },
       "poor",
       {{"audio_error_Play", "poor"},
        {"video_error_NoNew", "poor"},
        {"media_error", "poor"},
        {"video_recv_frame_rate", "poor"},
        {"video_send_frame_rate", "poor"},
        {"audio_send_delay", "poor"},
        {"video_delay", "poor"},
        {"cpu_usage", "poor"},
        {"audio_send_loss", "good"}}},
      {"empty",
       [](CMoxReport&) {},
       "not judged",
       {{"media", "not judged"},
        {"audio_send_loss", "not applicable"},
        {"video_recv_frame_rate", "not applicable"}}},
      {"reporting off",
       [](CMoxReport& r) {
         FeedHealthyCall(r, 60);
         // Reporting goes off only after the samples are in. The rules can therefore still find
         // the audio good, while the verdict has to stay "not judged".
         r.SetReport(0);
       },
       "not judged",
       {{"reporting", "not judged"}, {"audio_send_loss", "good"}}},
      // A call of a minute whose host sampled only five times: no rule can
      // judge, and the verdict says so once.
      {"too few samples",
       [](CMoxReport& r) { FeedHealthyCall(r, 5); },
       "not judged",
       {{"audio_send_loss", "not judged"},
        {"video_recv_loss", "not judged"},
        {"length", "not judged"}},
       "too few samples to judge (5 samples in 60 s)"},
      {"five seconds",
       [](CMoxReport& r) { FeedHealthyCall(r, 5); },
       "not judged",
       {{"audio_send_loss", "not judged"}, {"length", "not judged"}},
       "too short to judge (5 s)",
       5000},
      // No video at all: its concerns do not apply, and the call is good.
      {"audio only",
       [](CMoxReport& r) { FeedHealthyCall(r, 60, false); },
       "good",
       {{"video_recv_frame_rate", "not applicable"},
        {"video_gap", "not applicable"},
        {"audio_send_loss", "good"},
        {"audio_recv", "good"}}},
      // "I can't hear them": sent well, control packets arrived, no audio.
      {"one-way audio",
       [](CMoxReport& r) {
         r.WriteGrossReport(REPORT_SOLO_AUDIO_CONNECTED, 0);
         Every(r, 60,
               {{REPORT_SOLO_AUDIO_SEND_LOSS, 0},
                {REPORT_SOLO_AUDIO_SEND_DELAY, 100},
                {REPORT_SOLO_AUDIO_SEND_JITTER, 10},
                {REPORT_SOLO_AUDIO_BYTES_SEND, 4000}});
         // The one difference from the next case. Control packets that arrived show that the path
         // from the far end worked, so the missing audio is a fault; without them the same samples
         // leave audio_recv "not applicable".
         r.WriteGrossReport(REPORT_PKT_RTCP_RECV, 60UL);
       },
       "poor",
       {{"audio_recv", "poor"}, {"audio_send_loss", "good"}},
       "Audio received"},
      // A host that never reports the receive side says nothing of it.
      {"receive side not reported",
       [](CMoxReport& r) {
         r.WriteGrossReport(REPORT_SOLO_AUDIO_CONNECTED, 0);
         Every(r, 60,
               {{REPORT_SOLO_AUDIO_SEND_LOSS, 0},
                {REPORT_SOLO_AUDIO_SEND_DELAY, 100},
                {REPORT_SOLO_AUDIO_SEND_JITTER, 10},
                {REPORT_SOLO_AUDIO_BYTES_SEND, 4000}});
       },
       "good",
       {{"audio_recv", "not applicable"}}},
      // Video sent, none received: a far end with its camera off is no
      // fault; a far end whose video failed is one-way video.
      {"far camera off",
       [](CMoxReport& r) {
         // Healthy audio without video, then the send side only: no received frame rate, loss or
         // packets are written, so nothing but the absence of received video is left to judge.
         FeedHealthyCall(r, 60, false);
         Every(r, 60,
               {{REPORT_SOLO_VIDEO_SEND_FPS, 30},
                {REPORT_SOLO_VIDEO_SEND_LOSS, 0},
                {REPORT_SOLO_VIDEO_SEND_JITTER, 10},
                {REPORT_SOLO_VIDEO_TIME_DELAY, 100},
                {REPORT_SOLO_VIDEO_PACKETS_SEND, 30}});
       },
       "good",
       {{"video_recv", "not applicable"}, {"video_send_frame_rate", "good"}}},
      {"far video failed",
       [](CMoxReport& r) {
         FeedHealthyCall(r, 60, false);
         // The one difference from the case before. Bit 0x20 is reported as video_error_Rmt, and
         // it turns the same missing video from "not applicable" into "poor".
         r.WriteGrossReport(REPORT_SOLO_VIDEO_ERROR, 0x20);
         Every(r, 60,
               {{REPORT_SOLO_VIDEO_SEND_FPS, 30},
                {REPORT_SOLO_VIDEO_SEND_LOSS, 0},
                {REPORT_SOLO_VIDEO_SEND_JITTER, 10},
                {REPORT_SOLO_VIDEO_TIME_DELAY, 100},
                {REPORT_SOLO_VIDEO_PACKETS_SEND, 30}});
       },
       "poor",
       {{"video_recv", "poor"}, {"video_error_Rmt", "poor"}}},
      // Healthy media on a busy machine: the CPU is a cause, not a verdict.
      {"busy machine",
       [](CMoxReport& r) {
         FeedHealthyCall(r, 60);
         // Comes on top of the 60 samples at 20 % from the healthy feed, so 60 of 120 samples,
         // half of them, lie in the bucket of 50 % and more. That is enough for "poor".
         Every(r, 60, {{REPORT_SOLO_CPU_USAGE, 60}});
       },
       "good",
       {{"cpu_usage", "poor"}, {"audio_send_loss", "good"}}},
      // A busy machine beside a fault: named as its likely cause.
      {"busy and lossy",
       [](CMoxReport& r) {
         FeedHealthyCall(r, 60);
         // Both kinds mix with 60 healthy samples: half the CPU samples are at 60 % and half the
         // receive loss samples at 30 %. The loss makes the verdict and the CPU is only named
         // beside it.
         Every(r, 60, {{REPORT_SOLO_CPU_USAGE, 60}, {REPORT_SOLO_VIDEO_RECV_LOSS, 30}});
       },
       "poor",
       {{"cpu_usage", "poor"}, {"video_recv_loss", "poor"}}},
      // One 0 fps sample comes before the first frame is decoded: no freeze.
      // Two are one.
      {"one 0 fps sample",
       [](CMoxReport& r) {
         FeedHealthyCall(r, 60);
         // One 0 among 61 samples must stay "good"; the next case has two among 62 and must drop
         // to "fair". A change to how the first frame is excused shows up in this pair.
         r.WriteGrossReport(REPORT_SOLO_VIDEO_RECV_FPS, 0);
       },
       "good",
       {{"video_recv_frame_rate", "good"}}},
      {"two 0 fps samples",
       [](CMoxReport& r) {
         FeedHealthyCall(r, 60);
         Every(r, 2, {{REPORT_SOLO_VIDEO_RECV_FPS, 0}});
       },
       "fair",
       {{"video_recv_frame_rate", "fair"}}},
  };
  for (const auto& c : cases) {
    const Json call = CallJson(WriteCall(std::string(c.name) + ".log", c.feed, 9, c.ms));
    EXPECT_EQ(call["verdict"]["rating"], c.verdict) << c.name;
    const auto findings = ByRule(call);
    const std::string because = call["verdict"]["because"];
    if (c.because != nullptr) {
      EXPECT_EQ(because, c.because) << c.name;
    }
    for (const auto& [rule, severity] : c.findings) {
      // at() throws for a rule the report did not list, so a renamed or dropped rule fails the
      // test and is not passed over.
      EXPECT_EQ(findings.at(rule)["severity"], severity) << c.name << ": " << rule;
      const std::string concern = findings.at(rule)["concern"];
      if (findings.at(rule)["role"] == "likely cause") {
        // A cause never makes the verdict; beside a fault it is named.
        EXPECT_THAT(because, Not(HasSubstr(concern))) << c.name;
        // Causes are named only beside a fault. A verdict of "good" or "not judged" has nothing to
        // explain.
        const bool fault =
            std::string(c.verdict) == "fair" || std::string(c.verdict) == "poor";
        // Holds in both directions: the concern is listed exactly when the call has a fault and
        // the cause itself is not good. In "busy machine" the CPU is poor but the call good, so it
        // must be absent; in "busy and lossy" it must be there.
        EXPECT_EQ(call["verdict"]["likely_causes"].get<std::string>().find(concern) !=
                      std::string::npos,
                  fault && std::string(severity) != "good")
            << c.name;
      } else if (std::string(severity) == c.verdict && std::string(c.verdict) != "good" &&
                 c.because == nullptr) {
        // Reached when a finding has the same severity as a verdict that is not "good". Such a
        // finding helped to make the verdict, so the reason must name its concern.
        EXPECT_THAT(because, HasSubstr(concern)) << c.name;
      }
    }
    const Outcome text =
        Report(tools::TextSink, {(Dir() / (std::string(c.name) + ".log")).string()});
    EXPECT_THAT(text.out, HasSubstr(std::string("  verdict: ") + c.verdict)) << c.name;
    const std::string causes = call["verdict"]["likely_causes"];
    // The text summary is asked for this line only when there are causes to list.
    if (!causes.empty()) {
      EXPECT_THAT(text.out, HasSubstr("  likely causes: " + causes)) << c.name;
    }
    const Outcome csv =
        Report(tools::CsvSink, {(Dir() / (std::string(c.name) + ".log")).string()});
    // The commas on both sides ask for a whole, unquoted cell and not for a part of some longer
    // text.
    EXPECT_THAT(csv.out, HasSubstr(std::string(",") + c.verdict + ",")) << c.name;
  }
  const Json broken = CallJson((Dir() / "broken.log").string());
  EXPECT_EQ(ByRule(broken)["media_error"]["figure"], "0x80004005");
  // All 60 receive samples were 0 fps, so the share of frozen samples is the full 100 %.
  EXPECT_EQ(ByRule(broken)["video_recv_frame_rate"]["value"], 100);
}

TEST_F(ReportTrust, NoDataIsNeverAZero) {
  // Audio that never connected and was never computed (no audio byte), a
  // histogram without samples, and video that ran.
  const std::string path = WriteCall("partial.log", [](CMoxReport& r) {
    // The delay samples come without any audio byte, so the audio side is not computed. The
    // received packets do make the video side run, and its jitter histogram is then empty for want
    // of samples. The two reasons for "no data" can so be told apart.
    Every(r, 60,
          {{REPORT_SOLO_AUDIO_SEND_DELAY, 100},
           {REPORT_SOLO_VIDEO_RECV_FPS, 25},
           {REPORT_SOLO_VIDEO_PACKETS_RECV, 30}});
  });
  const Json call = CallJson(path);
  EXPECT_EQ(call["gross"]["ulAudioConnectTime"], nullptr);
  EXPECT_EQ(call["no_data"]["ulAudioConnectTime"], "audio never connected");
  EXPECT_EQ(call["gross"]["ulAudioByteRateAvgSend"], nullptr);
  // The audio computation never ran: the word holds no data, whatever the
  // dump's working record counted, as a raw record of the call would say.
  const Json& delay = call["histograms"]["ulAudioTimeDelay"];
  EXPECT_EQ(delay["samples"], 60);
  // All 60 samples were 100 ms and fall into the first bucket. The count is kept although share
  // and percent are null, because it comes from the dump's working record and not from the packed
  // word.
  EXPECT_EQ(delay["buckets"][0]["count"], 60);
  EXPECT_EQ(delay["buckets"][0]["share"], nullptr);
  EXPECT_EQ(delay["buckets"][0]["percent"], nullptr);
  EXPECT_EQ(delay["no_data"], "not computed: no audio byte went either way");
  const Json& jitter = call["histograms"]["ulVideoJitterRecvDetail"];
  EXPECT_EQ(jitter["no_data"], "no samples");
  for (const Json& bucket : jitter["buckets"]) {
    EXPECT_EQ(bucket["share"], nullptr);
    EXPECT_EQ(bucket["percent"], nullptr);
  }
  const Outcome csv = Report(tools::CsvSink, {path});
  // \N is the mark for no value, so a cell without data differs both from 0 and from an empty
  // text.
  EXPECT_THAT(csv.out, HasSubstr(",\\N,"));
  const Outcome text = Report(tools::TextSink, {path});
  EXPECT_THAT(text.out, HasSubstr("audio no data (audio never connected)"));
  EXPECT_THAT(text.out, HasSubstr("Video receive jitter (ms): no data (no samples)"));
  EXPECT_THAT(text.out, Not(HasSubstr("audio 0 ms")));

  // From a raw record a word of 0 from a computation that ran proves there
  // were no samples; the inside send count may be the gap, so it is unknown.
  WriteFile(Dir() / "partial.rec", records_);
  const Json record =
      Json::parse(Report(tools::JsonSink, {(Dir() / "partial.rec").string()}, true).out);
  // Shares are cut down to whole percents, and four of them lose less than 4 in all. With even one
  // sample they would add to more than 96, so a word of 0 means 0 samples and not an unknown
  // number.
  EXPECT_EQ(record["histograms"]["ulVideoJitterRecvDetail"]["samples"], 0);
  EXPECT_EQ(record["histograms"]["ulVideoJitterRecvDetail"]["no_data"], "no samples");
  EXPECT_EQ(record["gross"]["ulInsideVideoSendBRSamples"], nullptr);
  // Without knowing whether the field holds the gap or the count, the gap rule must not take the
  // number for milliseconds.
  EXPECT_EQ(ByRule(record)["video_gap"]["severity"], "not judged");
}

TEST_F(ReportTrust, AnAudioOnlyCallIsJudgedOnItsAudioFromTheDumpAsFromTheRecord) {
  const Json dump = CallJson(
      WriteCall("audio.log", [](CMoxReport& r) { FeedHealthyCall(r, 60, false); }));
  WriteFile(Dir() / "audio.rec", records_);
  const Json record =
      Json::parse(Report(tools::JsonSink, {(Dir() / "audio.rec").string()}, true).out);
  // The CPU histogram is packed with the video only: no data, and its rule
  // not applicable, though the dump's working record counted CPU samples.
  for (const Json* call : {&dump, &record}) {
    // Names the source in the failure messages, since both reports go through the same checks.
    const std::string source = (*call)["source"];
    EXPECT_EQ(ByRule(*call)["cpu_usage"]["severity"], "not applicable") << source;
    EXPECT_EQ((*call)["gross"]["ulCPUUsageDetail"], nullptr) << source;
    EXPECT_EQ((*call)["no_data"]["ulCPUUsageDetail"],
              "not computed: no video packet went either way")
        << source;
    EXPECT_EQ(ByRule(*call)["audio_send_loss"]["severity"], "good") << source;
    EXPECT_EQ((*call)["verdict"]["rating"], "good") << source;
  }
  EXPECT_EQ(dump["histograms"]["ulCPUUsageDetail"]["samples"], 60);
}

// 7 of 14 samples at 120 kbit/s or less: exactly half, fair from the dump's
// counts; the record's bytes (21 and 28, each cut down) say 49 %, which
// lies within their rounding of the line: "about".
TEST_F(ReportTrust, ARoundedShareNearAThresholdSaysAbout) {
  const Json dump = CallJson(WriteCall("rounded.log", [](CMoxReport& r) {
    FeedHealthyCall(r, 60);
    // 30 falls into the bucket up to 60 and 100 into the one up to 120; the rule adds the two.
    // With the healthy samples that is 7 of 67, about 10 %. The record's cut-down bytes give 4 + 5
    // = 9 %, and an error of that size cannot reach the line at 50 %.
    Every(r, 3, {{REPORT_SOLO_INSIDE_VIDEO_SEND_BR, 30}});
    Every(r, 4, {{REPORT_SOLO_INSIDE_VIDEO_SEND_BR, 100}});
  }));
  WriteFile(Dir() / "rounded.rec", records_);
  const Json record =
      Json::parse(Report(tools::JsonSink, {(Dir() / "rounded.rec").string()}, true).out);
  // 60 healthy samples at 300 kbit/s as well: 7 of 67, far from the line.
  EXPECT_EQ(ByRule(dump)["video_send_bit_rate"]["severity"], "good");
  EXPECT_THAT(ByRule(record)["video_send_bit_rate"]["figure"].get<std::string>(),
              Not(HasSubstr("about")));

  // Without this near.rec would start with the record of the first call, and the report would have
  // two lines, which do not parse as one JSON value.
  records_.clear();
  const Json nearDump = CallJson(WriteCall("near.log", [](CMoxReport& r) {
    // The healthy video part is left out, as its 60 samples at 300 kbit/s would pull the share far
    // below half.
    FeedHealthyCall(r, 60, false);
    // No rule under test looks at these packets, but without one the video histograms would not be
    // computed.
    Every(r, 14, {{REPORT_SOLO_VIDEO_PACKETS_SEND, 30}});
    Every(r, 3, {{REPORT_SOLO_INSIDE_VIDEO_SEND_BR, 30}});
    Every(r, 4, {{REPORT_SOLO_INSIDE_VIDEO_SEND_BR, 100}});
    Every(r, 7, {{REPORT_SOLO_INSIDE_VIDEO_SEND_BR, 300}});
  }));
  WriteFile(Dir() / "near.rec", records_);
  const Json nearRecord =
      Json::parse(Report(tools::JsonSink, {(Dir() / "near.rec").string()}, true).out);
  const Json exact = ByRule(nearDump)["video_send_bit_rate"];
  const Json rounded = ByRule(nearRecord)["video_send_bit_rate"];
  EXPECT_EQ(exact["severity"], "fair");
  EXPECT_THAT(exact["figure"].get<std::string>(), HasSubstr("50 % of 14 samples"));
  // 49 % is below the line, so the record's severity differs from the dump's. Each of the two
  // bytes may hide up to one percent, so the true share lies between 49 and 51 %, and "about" says
  // so.
  EXPECT_EQ(rounded["severity"], "good");
  EXPECT_THAT(rounded["figure"].get<std::string>(), ::testing::StartsWith("about 49 %"));
}

TEST_F(ReportTrust, SharesFromCountsAddToOneHundred) {
  const uint32_t cases[][5] = {// counts, then the total
                               {1, 1, 1, 0, 3},
                               {1, 999, 0, 0, 1000},
                               {7, 7, 7, 0, 21},
                               {1, 2, 3, 4, 10},
                               {0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    uint32_t shares[4];
    // The first four numbers of the row are the counts; the fifth goes in separately as the total.
    reading::ExactShares(c, c[4], shares);
    const uint32_t sum = shares[0] + shares[1] + shares[2] + shares[3];
    // A total of 0 must give four zeros, without a division by it and without a percent handed out
    // to an empty histogram.
    EXPECT_EQ(sum, c[4] == 0 ? 0u : 100u);
  }
  uint32_t shares[4];
  const uint32_t thirds[] = {1, 1, 1, 0};
  reading::ExactShares(thirds, 3, shares);
  // Each third is cut down to 33, which makes 99. The percent left over goes to one bucket, and
  // among equal remainders to the first, so the result is the same on every run.
  EXPECT_THAT(shares, ::testing::ElementsAre(34, 33, 33, 0));
}

// The records of a CSV text, line ends inside quotes kept.
std::vector<std::string> CsvRecords(const std::string& text) {
  // Starts with one open record that the characters are added to.
  std::vector<std::string> records(1);
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      // A quote doubled inside a quoted cell flips the state twice and so leaves it as it was. The
      // quotes stay in the record, because CsvCells needs them to split it.
      quoted = !quoted;
    }
    if (c == '\n' && !quoted) {
      records.emplace_back();
    } else {
      records.back() += c;
    }
  }
  // The last line end opened a record that nothing follows; it is dropped. An empty text gives no
  // records.
  records.pop_back();
  return records;
}

bool IsUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    bool valid = false;
    // Moves on by the length of the sequence found, so a byte inside a character is not tested as
    // the start of one.
    at += reading::Utf8SequenceAt(text, at, &valid);
    if (!valid) {
      return false;
    }
  }
  return true;
}

bool HasControl(const std::string& text) {
  for (const char c : text) {
    // The cast matters where char is signed: bytes from 0x80 on would be negative, and the letters
    // of a UTF-8 name would count as controls. Line ends pass, since the text output has lines.
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == '\x7F') {
      return true;
    }
  }
  return false;
}

TEST_F(ReportTrust, HostileNamesAndDumpsAreEscapedEverywhere) {
  // A dump row's time stamp that is text from elsewhere: in row 1 it would
  // be the dump's time.
  const auto withPrefix = [](const std::string& prefix) {
    // The prefix is captured by value, because the string passed in is gone by the time the
    // table's function runs.
    return [prefix](std::vector<std::string> lines) {
      // A time stamp such as "[09:15:00:000]" and its tab are 15 characters. The prefixes in the
      // table are as long and keep the colons in place, so the rest of the row still reads and
      // only the time's own digits can give them away.
      lines[0].replace(0, 15, prefix);
      return lines;
    };
  };
  const auto unchanged = [](std::vector<std::string> lines) { return lines; };
  const struct {
    // Used as a real file name in the test directory, so it cannot hold a slash.
    std::string name;
    std::function<std::vector<std::string>(std::vector<std::string>)> dump;
  } cases[] = {
      {"=HYPERLINK(\"http:example.invalid\",\"x\").log", unchanged},
      {"+cmd|' -C calc'!A0.log", unchanged},
      {"@SUM(1+1).log", unchanged},
      {"\x1b[2J\x1b[1;1Hfake.log", unchanged},
      {"line\n  verdict: good\n.log", unchanged},
      {"tab\tand\rreturn.log", unchanged},
      {"not-utf8-\xff\xfe\xc3.log", unchanged},
      {"<script>alert(1)<\\script>&amp;.log", unchanged},
      {"quote\"comma,.log", unchanged},
      {"time-formula.log", withPrefix("[=1:+1:00:,,,]\t")},
      {"time-markup.log", withPrefix("[<b:>x:<i:ok>]\t")},
      {"time-hour-25.log", withPrefix("[25:00:00:000]\t")},
  };
  std::size_t columns = 0;
  for (const auto& c : cases) {
    CMoxReport report;
    FeedKnownCall(report);
    _NewGrossReportStruct gross;
    ASSERT_EQ(report.GetGrossReport(&gross), 1);
    const std::string path = (Dir() / c.name).string();
    WriteFile(path, FrameRecords(c.dump(DumpLines(report, 9, 15, 0))));
    // True for names that begin with "time-", the cases whose first row has a broken stamp; the
    // others change the file name only.
    const bool timeBroken = c.name.rfind("time-", 0) == 0;

    const Outcome text = Report(tools::TextSink, {path});
    EXPECT_FALSE(HasControl(text.out)) << c.name;
    EXPECT_FALSE(HasControl(text.err)) << c.name;
    // HasControl lets line ends through, so the name with a line break needs this check: it must
    // not be able to print a verdict line of its own.
    EXPECT_THAT(text.out, Not(HasSubstr("\n  verdict: good"))) << c.name;
    EXPECT_THAT(text.out, HasSubstr(reading::TerminalText(c.name))) << c.name;

    const Outcome csv = Report(tools::CsvSink, {path});
    const std::vector<std::string> records = CsvRecords(csv.out);
    // The header and one call, even when the file name holds a line end.
    ASSERT_EQ(records.size(), 2u) << c.name;
    columns = CsvCells(records[0]).size();
    const std::vector<std::string> cells = CsvCells(records[1]);
    EXPECT_EQ(cells.size(), columns) << c.name;
    EXPECT_TRUE(IsUtf8(csv.out)) << c.name;
    // Spreadsheets take a cell that begins with =, +, - or @ as a formula. A lone "-" is let
    // through, as there is nothing in it to evaluate.
    for (const std::string& cell : cells) {
      EXPECT_TRUE(cell.empty() ||
                  std::string("=+-@\t\r").find(cell[0]) == std::string::npos ||
                  cell == "-")
          << c.name << ": " << cell;
    }
    // The fourth column is the time of the dump. A stamp that does not read gives \N, with none of
    // its text carried over.
    EXPECT_EQ(cells[3], timeBroken ? "\\N" : "09:15:00.000") << c.name;

    // HtmlSink takes an argument, so a lambda makes it fit the sink maker that the options hold.
    const Outcome html = Report([] { return tools::HtmlSink("-"); }, {path});
    EXPECT_TRUE(IsUtf8(html.out)) << c.name;
    EXPECT_THAT(html.out, Not(HasSubstr("<script>alert"))) << c.name;
    EXPECT_THAT(html.out, Not(HasSubstr("<b:"))) << c.name;
    EXPECT_THAT(html.out, Not(HasSubstr("\x1b"))) << c.name;

    const Outcome json = Report(tools::JsonSink, {path});
    const Json call = Json::parse(json.out);
    // The line is what nlohmann writes for the same object, byte for byte.
    EXPECT_EQ(nlohmann::ordered_json::parse(json.out).dump() + "\n", json.out) << c.name;
    // JSON has to be UTF-8, so a name with bytes such as ff and fe cannot come back as it was; it
    // is compared in the form that Utf8Text gives it.
    EXPECT_EQ(call["file"], reading::Utf8Text(path)) << c.name;
    // Only row 1 is lost with the broken stamp. The other rows still make a call, but the exit
    // status must tell that something was left out.
    if (timeBroken) {
      EXPECT_EQ(call["time"], nullptr) << c.name;
      EXPECT_EQ(call["unreadable_rows"], Json::array({1})) << c.name;
      EXPECT_EQ(json.status, 1) << c.name;
    } else {
      EXPECT_EQ(json.status, 0) << c.name << json.err;
    }
  }
}

TEST_F(ReportTrust, RecordsThatBreakTheInvariantsAreSkipped) {
  const std::string log =
      WriteCall("call.log", [](CMoxReport& r) { FeedHealthyCall(r, 60); });
  // A log read as records: ten 212-byte pieces of enciphered text.
  WriteFile(Dir() / "log-as.rec", ReadFile(log).substr(0, 2120));
  const Outcome asRecords =
      Report(tools::JsonSink, {(Dir() / "log-as.rec").string()}, true);
  EXPECT_EQ(asRecords.status, 1);
  EXPECT_EQ(asRecords.out, "");
  EXPECT_THAT(asRecords.err, HasSubstr("offset 0: not a gross report, skipped: "));
  // The tenth piece starts at 9 * 212 = 1908. Its message shows that reading goes on, one record
  // length at a time, after a piece was refused.
  EXPECT_THAT(asRecords.err, HasSubstr("offset 1908: not a gross report, skipped: "));

  // One call was written, so this is a single record, and the offsets in the table are offsets
  // into it.
  const std::string good = records_;
  const struct {
    // One byte is overwritten per case. A histogram word is four shares of one byte each: 50 in
    // the first byte at 0x0C beside the 100 already in the word makes 150 %, while 101 in the
    // fourth is too much for a single share.
    std::size_t at;
    unsigned char value;
    const char* message;
  } cases[] = {
      {0x1A, 1, "byte 0x1a is 1 where a gross report always holds 0"},
      {0x49, 2, "byte 0x49 is 2 where a gross report always holds 0"},
      {0x0C + 3, 101, "holds a share of 101 %"},
      {0x0C, 50, "the shares of the histogram word at 0x0c add to 150 %"},
      {0xA8, 101, "the resend share is 101 %"},
      {0x7C, 0, "the sample count at 0x7c is 0"},
  };
  for (const auto& c : cases) {
    std::string bad = good;
    bad[c.at] = static_cast<char>(c.value);
    // The bad record stands between two good ones, so it starts at offset 212. The output must
    // still hold the call behind it, which shows that one refused record does not shift or end the
    // reading.
    WriteFile(Dir() / "bad.rec", std::string(good).append(bad).append(good));
    const Outcome outcome = Report(tools::CsvSink, {(Dir() / "bad.rec").string()}, true);
    EXPECT_EQ(outcome.status, 1) << c.message;
    EXPECT_THAT(outcome.err, HasSubstr("offset 212: not a gross report, skipped: "));
    EXPECT_THAT(outcome.err, HasSubstr(c.message));
    EXPECT_EQ(CsvRecords(outcome.out).size(), 3u) << c.message;  // header and two calls
  }
  WriteFile(Dir() / "good.rec", good);
  // The unchanged record passes, so the status of 1 above comes from the one changed byte.
  EXPECT_EQ(Report(tools::JsonSink, {(Dir() / "good.rec").string()}, true).status, 0);
}

TEST_F(ReportTrust, ALogWithoutADumpSaysWhy) {
  const std::string path = (Dir() / "other.log").string();
  // A record that deciphers and reads as a trace line but is no row of a dump. The message must
  // therefore point to the trace settings and not to damage.
  WriteFile(path,
            FrameRecords({TraceLineAt(9, 0, 0, 0, "video coder: keyframe requested")}));
  const Outcome outcome = Report(tools::TextSink, {path});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_THAT(outcome.err, HasSubstr("no report dump in this log"));
  EXPECT_THAT(outcome.err, HasSubstr("\"tracelevel\" of MOX_REPORT_MODULE"));
}

TEST_F(ReportTrust, ACutDumpIsMarkedInTheSummaryItself) {
  CMoxReport report;
  FeedHealthyCall(report, 60);
  _NewGrossReportStruct gross;
  ASSERT_EQ(report.GetGrossReport(&gross), 1);
  std::vector<std::string> lines = DumpLines(report, 9, 15, 0);
  // Keeps rows 1 to 150 of 204, so 54 are missing.
  lines.resize(150);
  const std::string path = (Dir() / "cut.log").string();
  WriteFile(path, FrameRecords(lines));
  // Goes through Report directly, as CallJson would expect a status of 0.
  const Outcome text = Report(tools::TextSink, {path});
  EXPECT_EQ(text.status, 1);
  EXPECT_THAT(text.out,
              HasSubstr("  INCOMPLETE: the dump is cut short or damaged: 54 of its "
                        "204 rows missing"));
  EXPECT_THAT(text.out, HasSubstr("  verdict: not judged"));
  for (std::size_t from = 0; from < text.out.size();) {
    const std::size_t end = text.out.find('\n', from);
    // The width is counted in bytes and holds for each line of the summary, the INCOMPLETE line
    // included, so long notes have to be wrapped.
    EXPECT_LE(end - from, 100u) << text.out.substr(from, end - from);
    from = end + 1;
  }
}

}  // namespace
}  // namespace moxtrace::testing
