// An example host: one minute of a video call, replayed in a moment. It
// configures the trace log beside itself, logs from one thread per module,
// feeds a CMoxReport the call's samples and packet counts, takes the gross
// report (which writes the report dump into the report module's log) and
// prints a short summary of the call's quality.
//
// The log key comes from MOXTRACE_LOG_KEY; `moxlog keygen` makes one and
// `moxlog decode` reads the logs back.
//
// The call's minute passes on a simulated clock (SimulatedClock.h, the
// example's own seam), so the trace lines and the report's tick counts read
// as a real minute.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CallScript.h"
#include "CallSummary.h"
#include "MoxTrace.h"
#include "SimulatedClock.h"
#include "StepGate.h"

namespace {

namespace ex = moxtrace::examples;

// The call moves in steps of 50 ms, fine enough for every event of the call
// script to fall on a step of its own.
constexpr uint32_t kStepMs = 50;
constexpr int kStepsPerSecond = 1000 / static_cast<int>(kStepMs);
constexpr int kSteps = ex::kCallSeconds * kStepsPerSecond;
constexpr uint32_t kCallStartOfDayMs = (14 * 60 + 30) * 60 * 1000;  // 14:30:00.000
constexpr uint32_t kCallStartTicks = 7'200'000;  // two hours after boot

struct ModuleLog {
  const char* section;
  const char* fileName;
  TRACE_MODULE module;
  int level;
};

// The modules this host logs from; the report module is opened by the
// report's dump, at level 1 so that the dump reaches its file.
constexpr ModuleLog kModules[] = {
    {"AUDIO_ENGINE_MODULE", "audio_engine.log", AUDIO_ENGINE_MODULE, 4},
    {"VIDEO_CODER_MODULE", "video_coder.log", VIDEO_CODER_MODULE, 4},
    {"VIDEO_CAPTURE_MODULE", "video_capture.log", VIDEO_CAPTURE_MODULE, 4},
    {"MOX_QOS_MODULE", "mox_qos.log", MOX_QOS_MODULE, 4},
    {"MOX_REPORT_MODULE", "mox_report.log", MOX_REPORT_MODULE, 1},
};

// Writes MoxTraceCfg.ini beside the executable, with the logs in a folder
// "logs" beside it, and removes the logs of an earlier run. Returns the
// log folder.
std::string Configure(const std::string& executableDir) {
  const char separator = ex::FolderSeparator();
  std::string logRoot = executableDir + "logs" + separator;
  std::ofstream ini(executableDir + "MoxTraceCfg.ini",
                    std::ios::binary | std::ios::trunc);
  ini << "[GLOBALINFO]\r\nTraceFileRoot=" << logRoot << "\r\n";
  for (const ModuleLog& m : kModules) {
    ini << "\r\n[" << m.section << "]\r\ntracemode=open\r\ntracefilename=" << m.fileName
        << "\r\ntracelevel=" << m.level << "\r\n";
    std::error_code ignored;
    std::filesystem::remove(logRoot + m.fileName, ignored);
  }
  return logRoot;
}

// What each module thread logs at one step of the call.
void AudioEngine(int step) {
  const uint32_t ms = static_cast<uint32_t>(step) * kStepMs;
  if (ms <= ex::kAudioConnectedMs && ex::kAudioConnectedMs < ms + kStepMs) {
    MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_INFO,
           "audio channel connected, opus 48000 Hz");
  }
  // Every 20 ms frame would be level 2: below the threshold, never formatted.
  MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_DEBUG, "mixed 5 frames");
  if (step % kStepsPerSecond != 0 || ms < ex::kAudioConnectedMs) {
    return;
  }
  const ex::Moment now = ex::MomentAt(step / kStepsPerSecond);
  const ex::Moment before =
      ex::MomentAt(step < kStepsPerSecond ? 0 : step / kStepsPerSecond - 1);
  if (now.audioFec != before.audioFec) {
    MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_WARNING, "FEC switched %s at %u%% loss",
           now.audioFec ? "on" : "off", now.audioLossPercent);
  }
  MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_INFO,
         "sent %u packets, received %u; loss %u%%, jitter %u ms, delay %u ms",
         now.audioPacketsSent, now.audioPacketsReceived, now.audioLossPercent,
         now.audioJitterMs, now.audioDelayMs);
}

void VideoCoder(int step) {
  if (step == 0) {
    MoxLogForFuncTrace(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "OpenEncoder");
  }
  if (step % kStepsPerSecond != 0) {
    return;
  }
  const ex::Moment now = ex::MomentAt(step / kStepsPerSecond);
  if (now.keyFrame) {
    MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "I-frame sent in %u packets",
           now.congested ? 7u : 4u);
  }
  MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "encoded %u frames at %u kbit/s, level %u",
         now.sendFps, now.sendKbps, now.sendLevel);
}

void VideoCapture(int step) {
  if (step == 0) {
    MoxLog(VIDEO_CAPTURE_MODULE, TRACE_LEVEL_INFO, "camera opened: %ux%u, 30 fps",
           ex::kWidth, ex::kHeight);
  }
  if (step > 0 && step % (10 * kStepsPerSecond) == 0) {
    MoxLog(VIDEO_CAPTURE_MODULE, TRACE_LEVEL_INFO, "captured %d frames, none dropped",
           step / kStepsPerSecond * 30);
  }
}

void Qos(int step) {
  if (step % kStepsPerSecond != 0) {
    return;
  }
  const int second = step / kStepsPerSecond;
  const ex::Moment now = ex::MomentAt(second);
  const ex::Moment before = ex::MomentAt(second == 0 ? 0 : second - 1);
  if (now.congested && !before.congested) {
    MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_WARNING,
           "congestion: video loss %u%%, jitter %u ms; lowering the send rate",
           now.videoRecvLossPercent, now.videoJitterMs);
  } else if (!now.congested && before.congested) {
    MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_WARNING, "congestion over; raising the send rate");
  }
  if (second % 5 == 0) {
    MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "bandwidth estimate %u kbit/s up, %u down",
           now.sendKbps + 60, now.recvKbps + 60);
  }
}

// Feeds the report what the call's modules measured in this step. The
// report is used from this thread only.
void FeedReport(CMoxReport& report, int step) {
  const uint32_t ms = static_cast<uint32_t>(step) * kStepMs;
  const auto at = [&](uint32_t eventMs, _ReportSoloType type, unsigned long value) {
    if (ms == eventMs) {
      report.WriteGrossReport(type, value);
    }
  };
  if (step == 0) {
    report.WriteGrossReport(REPORT_SOLO_COMMON_START, 0);
    report.WriteGrossReport(REPORT_SOLO_HARDWARE_ABILITY, 3);
    report.WriteGrossReport(REPORT_SOLO_CPU_FREQ, 28);  // 2.8 GHz
    report.WriteGrossReport(REPORT_SOLO_CPU_BRAND_INFO, 1);
    report.WriteGrossReport(REPORT_SOLO_DISPLAY_TYPE, 2);
    report.WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, ex::kWidth);
    report.WriteGrossReport(REPORT_SOLO_VIDEO_HEIGHT, ex::kHeight);
  }
  at(ex::kAudioConnectedMs, REPORT_SOLO_AUDIO_CONNECTED, 0);
  at(ex::kOwnVideoOkMs, REPORT_SOLO_OWN_VIDEO_OK_TIME, ex::kOwnVideoOkMs);
  at(ex::kFarVideoOkMs, REPORT_SOLO_OP_VIDEO_OK, 0);
  if (step % kStepsPerSecond != 0) {
    return;
  }

  const ex::Moment m = ex::MomentAt(step / kStepsPerSecond);
  const auto sample = [&](_ReportSoloType type, unsigned long value) {
    report.WriteGrossReport(type, value);
  };
  if (ms >= ex::kAudioConnectedMs) {
    sample(REPORT_SOLO_AUDIO_SEND_LOSS, m.audioLossPercent);
    sample(REPORT_SOLO_AUDIO_SEND_JITTER, m.audioJitterMs);
    sample(REPORT_SOLO_AUDIO_SEND_DELAY, m.audioDelayMs);
    sample(REPORT_SOLO_AUDIO_FEC, m.audioFec ? 1 : 0);
    sample(REPORT_SOLO_AUDIO_BIT_RATE, m.audioBitRate);
    sample(REPORT_SOLO_AUDIO_BYTES_SEND, m.audioBitRate / 8);
    sample(REPORT_SOLO_AUDIO_BYTES_RECV,
           m.audioBitRate / 8 * m.audioPacketsReceived / 50);
    report.WriteGrossReport(REPORT_PKT_RTP_SEND, m.audioPacketsSent);
    report.WriteGrossReport(REPORT_PKT_RTCP_SEND, 1);
    report.WriteGrossReport(REPORT_PKT_RTP_RECV_EFFECT, m.audioPacketsReceived);
    report.WriteGrossReport(REPORT_PKT_RTCP_RECV_EFFECT, 1);
  }
  sample(REPORT_SOLO_CPU_USAGE, m.cpuPercent);
  sample(REPORT_SOLO_PROCESS_CPU_USAGE, m.cpuPercent / 2);
  if (ms >= ex::kOwnVideoOkMs) {
    sample(REPORT_SOLO_VIDEO_SEND_LEVEL, m.sendLevel);
    sample(REPORT_SOLO_VIDEO_SEND_FPS, m.sendFps);
    sample(REPORT_SOLO_INSIDE_VIDEO_SEND_BR, m.sendKbps + 20);
    sample(REPORT_SOLO_ACTUAL_VIDEO_SEND_BR, m.sendKbps);
    sample(REPORT_SOLO_VIDEO_SEND_LOSS, m.videoSendLossPercent);
    sample(REPORT_SOLO_VIDEO_SEND_JITTER, m.videoJitterMs);
    sample(REPORT_SOLO_VIDEO_PACKETS_SEND, m.videoPacketsSent);
    sample(REPORT_SOLO_VIDEO_BYTES_SEND, m.sendKbps * 125ul);
    sample(REPORT_SOLO_TO_FAR_CAPABILITY_BW, (m.sendKbps + 60) / 10);
    if (m.keyFrame) {
      sample(REPORT_SOLO_IFRAME_PKTS_TOTAL, m.congested ? 7 : 4);
    }
  }
  if (ms >= ex::kFarVideoOkMs) {
    sample(REPORT_SOLO_VIDEO_RECV_FPS, m.recvFps);
    sample(REPORT_SOLO_INSIDE_VIDEO_RECV_BR, m.recvKbps + 20);
    sample(REPORT_SOLO_ACTUAL_VIDEO_RECV_BR, m.recvKbps);
    sample(REPORT_SOLO_VIDEO_RECV_LOSS, m.videoRecvLossPercent);
    sample(REPORT_SOLO_VIDEO_RECV_JITTER, m.videoJitterMs);
    sample(REPORT_SOLO_VIDEO_TIME_DELAY, m.videoDelayMs);
    sample(REPORT_SOLO_VIDEO_RESEND, m.videoRecvLossPercent > 5 ? 1 : 0);
    sample(REPORT_SOLO_VIDEO_PACKETS_RECV, m.videoPacketsReceived);
    sample(REPORT_SOLO_VIDEO_BYTES_RECV, m.recvKbps * 125ul);
    sample(REPORT_SOLO_FROM_FAR_CAPABILITY_BW, (m.recvKbps + 60) / 10);
  }
}

}  // namespace

int main() {
  const char* key = std::getenv("MOXTRACE_LOG_KEY");  // NOLINT(concurrency-mt-unsafe)
  if (key == nullptr || *key == '\0') {
    (void)std::fprintf(
        stderr, "simulated_call: set MOXTRACE_LOG_KEY (moxlog keygen makes one)\n");
    return 2;
  }
  const std::string logRoot = Configure(ex::ExecutableFolder());

  ex::SimulatedClock clock(kCallStartOfDayMs, kCallStartTicks);

  const std::vector<std::function<void(int)>> loggers = {AudioEngine, VideoCoder,
                                                         VideoCapture, Qos};
  for (const ModuleLog& m : kModules) {
    if (m.module != MOX_REPORT_MODULE && OpenMoxLogFile(m.module) != 0) {
      (void)std::fprintf(
          stderr, "simulated_call: cannot open the log of %s (is the key valid?)\n",
          m.section);
      return 1;
    }
  }

  CMoxReport report;  // stamps the call's start on the simulated clock
  ex::StepGate gate(static_cast<int>(loggers.size()));
  std::vector<std::thread> threads;
  threads.reserve(loggers.size());
  for (const auto& log : loggers) {
    threads.emplace_back([&gate, log] {
      for (int step = gate.WaitAfter(-1); step >= 0; step = gate.WaitAfter(step)) {
        log(step);
        gate.Done();
      }
    });
  }
  for (int step = 0; step < kSteps; ++step) {
    clock.SetElapsed(static_cast<uint32_t>(step) * kStepMs);
    gate.Run(step);
    FeedReport(report, step);
    if (step == kSteps / 2) {
      _tag_MOXVideoQuality_ now{};
      report.GetVideoQualityInfo(&now);
      (void)std::printf(
          "Half way: video %u fps sent, %u fps received, %u%% loss received, %u ms "
          "delay\n",
          now.ulCurVideoSendFPS, now.ulCurVideoRecvFPS, now.ulCurVideoRecvLoss,
          now.ulCurVideoTimeDelay);
    }
  }
  gate.Finish();
  for (std::thread& t : threads) {
    t.join();
  }

  clock.SetElapsed(static_cast<uint32_t>(kSteps) * kStepMs);
  report.WriteGrossReport(REPORT_SOLO_VOICE_TIME_RATE, 62);
  _NewGrossReportStruct gross{};
  const int handedOut = report.GetGrossReport(&gross);  // also writes the dump
  for (const ModuleLog& m : kModules) {
    CloseMoxLogFile(m.module);
  }
  if (handedOut != 1) {
    (void)std::fprintf(stderr, "simulated_call: the gross report was not handed out\n");
    return 1;
  }

  ex::PrintCallSummary(gross, stdout);
  (void)std::printf("Logs in %s\n", logRoot.c_str());
  return 0;
}
