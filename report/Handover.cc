// CMoxReport::GetGrossReport: the one-time hand-over of the gross report,
// followed by the dump.
#include <cstdint>
#include <cstring>

#include "MoxTrace.h"
#include "platform/Platform.h"

namespace {

// The video error bit ("No1st") that a far end with disabled capabilities
// makes meaningless.
constexpr uint32_t kVideoErrNoFirstFrame = 0x40;

}  // namespace

int CMoxReport::GetGrossReport(_NewGrossReportStruct* report) {
  // Nowhere to put the record: nothing is handed out, so nothing may count
  // as handed out either.
  if (report == nullptr) {
    return 0;
  }

  const uint32_t now = moxtrace::platform::TickCount();
  m_oGrossReportStruct.ulVideoBytesRecv = m_oNeedTempData.ulV_ByteRecv;
  m_oGrossReportStruct.ulVideoBytesSend = m_oNeedTempData.ulV_ByteSend;
  m_oGrossReportStruct.ulAudioBytesRecv = m_oNeedTempData.ulA_ByteRecv;
  m_oGrossReportStruct.ulAudioBytesSend = m_oNeedTempData.ulA_ByteSend;
  m_oGrossReportStruct.ulAudioErr = m_ulAudioErrFlags;
  if (m_oNeedTempData.ucV_OpCapIsDisable != 0) {
    m_ulVideoErrFlags &= ~kVideoErrNoFirstFrame;
  }
  m_oGrossReportStruct.ulVideoErr = m_ulVideoErrFlags;
  if (m_bFinishReport != 0) {
    return 0;
  }

  if (m_oNeedTempData.ulA_ByteSend != 0 || m_oNeedTempData.ulA_ByteRecv != 0) {
    CalculateFinalReportAudio(now - m_oNeedTempData.ulA_StartTime);
  }
  if (m_oNeedTempData.ulV_PacketsRecv != 0 || m_oNeedTempData.ulV_PacketsSend != 0) {
    CalculateFinalReportVideo();
  }
  // The gross report has no field of its own for the longest video gap.
  if (m_oNeedTempData.ulV_MaxGapTime != 0) {
    m_oGrossReportStruct.ulInsideVideoSendBRSamples = m_oNeedTempData.ulV_MaxGapTime;
  }
  std::memcpy(report, &m_oGrossReportStruct, sizeof m_oGrossReportStruct);
  // Finished before the dump, which writes nothing for an unfinished report.
  m_bFinishReport = 1;
  OutputMember();
  return 1;
}
