// The report object: construction, copying, the two resets, the reporting
// switch and the two quality snapshots.
#include <cstring>

#include "MoxTrace.h"
#include "platform/Platform.h"

namespace {
constexpr unsigned long kOk = 0;                // S_OK
constexpr unsigned long kFailure = 0x80004005;  // E_FAIL
}  // namespace

CMoxReport::CMoxReport()
    : m_bReportWritten(0),
      m_oAudioQuality(),
      m_oVideoQuality(),
      m_bUseReport(1),
      m_bFinishReport(0),
      m_bReportTimeOver(0),
      m_oGrossReportStruct(),
      m_oNeedTempData(),
      m_ulAudioErrFlags(0),
      m_ulVideoErrFlags(0),
      m_bMediaErrorSet(0) {
  InitGrossReport();
  InitNeedTempData();
}

// Every member is a value, so the copy is the whole state, and assigning a
// report to itself copies each member onto itself.
CMoxReport::CMoxReport(const CMoxReport& other) = default;
CMoxReport& CMoxReport::operator=(const CMoxReport& other) = default;
CMoxReport::~CMoxReport() = default;

void CMoxReport::InitGrossReport() {
  std::memset(&m_oGrossReportStruct, 0, sizeof m_oGrossReportStruct);
}

void CMoxReport::InitNeedTempData() {
  std::memset(&m_oNeedTempData, 0, sizeof m_oNeedTempData);
  const uint32_t now = moxtrace::platform::TickCount();
  m_oNeedTempData.ulC_StartTime = now;
  m_oNeedTempData.ulA_StartTime = now;
  m_oNeedTempData.ulA_LastByteRateTimeRecv = now;
  m_oNeedTempData.ulA_LastByteRateTimeSend = now;
  m_oNeedTempData.ulV_StartTime = now;
}

void CMoxReport::SetReport(int n) { m_bUseReport = n; }

unsigned long CMoxReport::GetAudioQualityInfo(_tag_MOXAudioQuality_* quality) {
  if (quality == nullptr) {
    return kFailure;
  }
  std::memcpy(quality, &m_oAudioQuality, sizeof m_oAudioQuality);
  return kOk;
}

unsigned long CMoxReport::GetVideoQualityInfo(_tag_MOXVideoQuality_* quality) {
  if (quality == nullptr) {
    return kFailure;
  }
  std::memcpy(quality, &m_oVideoQuality, sizeof m_oVideoQuality);
  return kOk;
}
