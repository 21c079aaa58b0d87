// The field tables of the two records, from the public header's layout.
#include "tools/callmodel/ReportFields.h"

#include <array>
#include <cstring>
#include <unordered_map>

namespace moxtrace::reading {

// One table row from one member name: the text, the offset and the width come from the same token,
// so they cannot drift apart, and a member renamed in the public header stops the build here. The
// offset is cast to 16 bits and would wrap above 65,535, so a record must stay below that size.
// The width has no cast: a member wider than 255 bytes is a narrowing error inside the braces.
#define MOX_FIELD(record, field) \
  { #field, static_cast < uint16_t>(offsetof(record, field)), sizeof(record::field) }

// clang-format off
const FieldInfo kGrossFields[kGrossFieldCount] = {
    MOX_FIELD(_NewGrossReportStruct, ucHardwareAbility),
    MOX_FIELD(_NewGrossReportStruct, ucProcessCPUUsage),
    MOX_FIELD(_NewGrossReportStruct, ucCPUFreq),
    MOX_FIELD(_NewGrossReportStruct, ucCPUBrandInfo),
    MOX_FIELD(_NewGrossReportStruct, ulAudioConnectTime),
    MOX_FIELD(_NewGrossReportStruct, ulAudioChannelDetailInfo),
    MOX_FIELD(_NewGrossReportStruct, ulAudioPacketLossRateSend),
    MOX_FIELD(_NewGrossReportStruct, ulAudioJitterSend),
    MOX_FIELD(_NewGrossReportStruct, ulAudioTimeDelay),
    MOX_FIELD(_NewGrossReportStruct, ucFECStatus),
    MOX_FIELD(_NewGrossReportStruct, ucAudioBRAvg),
    MOX_FIELD(_NewGrossReportStruct, ulAudioByteRateAvgSend),
    MOX_FIELD(_NewGrossReportStruct, ulAudioByteRateAvgRecv),
    MOX_FIELD(_NewGrossReportStruct, ulAudioSendPktsDetail),
    MOX_FIELD(_NewGrossReportStruct, ulAudioRecvPktsDetail),
    MOX_FIELD(_NewGrossReportStruct, ulAudioReserved1),
    MOX_FIELD(_NewGrossReportStruct, ulAudioReserved2),
    MOX_FIELD(_NewGrossReportStruct, ulAudioPacketsRecv),
    MOX_FIELD(_NewGrossReportStruct, ulAudioPacketsSend),
    MOX_FIELD(_NewGrossReportStruct, ulAudioBytesRecv),
    MOX_FIELD(_NewGrossReportStruct, ulAudioBytesSend),
    MOX_FIELD(_NewGrossReportStruct, ulCPUUsageDetail),
    MOX_FIELD(_NewGrossReportStruct, ulDisplayType),
    MOX_FIELD(_NewGrossReportStruct, ulWidth),
    MOX_FIELD(_NewGrossReportStruct, ulHeight),
    MOX_FIELD(_NewGrossReportStruct, ulOpVideoOkTime),
    MOX_FIELD(_NewGrossReportStruct, ulOwnVideoOkTime),
    MOX_FIELD(_NewGrossReportStruct, ulMediaErrorCode),
    MOX_FIELD(_NewGrossReportStruct, ulAudioErr),
    MOX_FIELD(_NewGrossReportStruct, ulVideoErr),
    MOX_FIELD(_NewGrossReportStruct, ulIFramePktsTotalDetail),
    MOX_FIELD(_NewGrossReportStruct, ulOpPktOkTime),
    MOX_FIELD(_NewGrossReportStruct, ulVideoSendLevelDetail),
    MOX_FIELD(_NewGrossReportStruct, ulVideoSendLevelSamples),
    MOX_FIELD(_NewGrossReportStruct, ulVideoSendFrameRateDetail),
    MOX_FIELD(_NewGrossReportStruct, ulVideoSendFrameRateSamples),
    MOX_FIELD(_NewGrossReportStruct, ulInsideVideoSendBRDetail),
    MOX_FIELD(_NewGrossReportStruct, ulInsideVideoSendBRSamples),
    MOX_FIELD(_NewGrossReportStruct, ulActualVideoSendBRDetail),
    MOX_FIELD(_NewGrossReportStruct, ulActualVideoSendBRSamples),
    MOX_FIELD(_NewGrossReportStruct, ulVideoRecvFrameRateDetail),
    MOX_FIELD(_NewGrossReportStruct, ulVideoRecvFrameRateSamples),
    MOX_FIELD(_NewGrossReportStruct, ulInsideVideoRecvBRDetail),
    MOX_FIELD(_NewGrossReportStruct, ulInsideVideoRecvBRSamples),
    MOX_FIELD(_NewGrossReportStruct, ulActualVideoRecvBRDetail),
    MOX_FIELD(_NewGrossReportStruct, ulActualVideoRecvBRSamples),
    MOX_FIELD(_NewGrossReportStruct, ucResendUsage),
    MOX_FIELD(_NewGrossReportStruct, ucToFarCapabilityBW),
    MOX_FIELD(_NewGrossReportStruct, ucFromFarCapabilityBW),
    MOX_FIELD(_NewGrossReportStruct, ulVideoPktLossRateRecvDetail),
    MOX_FIELD(_NewGrossReportStruct, ulVideoPktLossRateSendDetail),
    MOX_FIELD(_NewGrossReportStruct, ulVideoJitterRecvDetail),
    MOX_FIELD(_NewGrossReportStruct, ulVideoJitterSendDetail),
    MOX_FIELD(_NewGrossReportStruct, ulVideoTimeDelay),
    MOX_FIELD(_NewGrossReportStruct, ucVideoPktLossRateRecvAvg),
    MOX_FIELD(_NewGrossReportStruct, ucVideoPktLossRateSendAvg),
    MOX_FIELD(_NewGrossReportStruct, ucVoiceTimeRate),
    MOX_FIELD(_NewGrossReportStruct, ulVideoPacketsRecv),
    MOX_FIELD(_NewGrossReportStruct, ulVideoPacketsSend),
    MOX_FIELD(_NewGrossReportStruct, ulVideoBytesRecv),
    MOX_FIELD(_NewGrossReportStruct, ulVideoBytesSend),
};

// The declared size catches a list that is too long but not one that is too short: missing rows at
// the end would be zeroed, with a null name that the index below cannot take as a string_view. So
// a row added or removed here needs kTempFieldCount changed with it, and the same holds for
// kGrossFields and kGrossFieldCount.
const FieldInfo kTempFields[kTempFieldCount] = {
    MOX_FIELD(_NeedTempDataStruct, ulC_StartTime),
    MOX_FIELD(_NeedTempDataStruct, ulC_StartFlag),
    MOX_FIELD(_NeedTempDataStruct, ulC_PacketsRecv),
    MOX_FIELD(_NeedTempDataStruct, ulC_ProtocolPacketsRecv),
    MOX_FIELD(_NeedTempDataStruct, ulC_DataPacketsRecv),
    MOX_FIELD(_NeedTempDataStruct, ulC_EffectPacketsRecv),
    MOX_FIELD(_NeedTempDataStruct, ulC_EffectProtocolPacketsRecv),
    MOX_FIELD(_NeedTempDataStruct, ulC_EffectDataPacketsRecv),
    MOX_FIELD(_NeedTempDataStruct, ulC_PacketsSend),
    MOX_FIELD(_NeedTempDataStruct, ulC_ProtocolPacketsSend),
    MOX_FIELD(_NeedTempDataStruct, ulC_DataPacketsSend),
    MOX_FIELD(_NeedTempDataStruct, ulA_StartTime),
    MOX_FIELD(_NeedTempDataStruct, ulA_StartFlag),
    MOX_FIELD(_NeedTempDataStruct, ulA_ByteRecv),
    MOX_FIELD(_NeedTempDataStruct, ulA_LastByteRateTimeRecv),
    MOX_FIELD(_NeedTempDataStruct, ulA_LeftByteRecv),
    MOX_FIELD(_NeedTempDataStruct, ulA_ByteSend),
    MOX_FIELD(_NeedTempDataStruct, ulA_LastByteRateTimeSend),
    MOX_FIELD(_NeedTempDataStruct, ulA_LeftByteSend),
    MOX_FIELD(_NeedTempDataStruct, ulA_PacketsRecv),
    MOX_FIELD(_NeedTempDataStruct, ulA_RTCPPacketsRecv),
    MOX_FIELD(_NeedTempDataStruct, ulA_RTPPacketsRecv),
    MOX_FIELD(_NeedTempDataStruct, ulA_EffectRTCPPacketsRecv),
    MOX_FIELD(_NeedTempDataStruct, ulA_EffectRTPPacketsRecv),
    MOX_FIELD(_NeedTempDataStruct, ulA_PacketsSend),
    MOX_FIELD(_NeedTempDataStruct, ulA_RTCPPacketsSend),
    MOX_FIELD(_NeedTempDataStruct, ulA_RTPPacketsSend),
    MOX_FIELD(_NeedTempDataStruct, ulA_AudioFECOnCount),
    MOX_FIELD(_NeedTempDataStruct, ulA_AudioFECCountSamples),
    MOX_FIELD(_NeedTempDataStruct, ulA_AudioBRTotal),
    MOX_FIELD(_NeedTempDataStruct, ulA_AudioBRTotalSamples),
    MOX_FIELD(_NeedTempDataStruct, ulA_SendLossSamples),
    MOX_FIELD(_NeedTempDataStruct, ulA_SendLossNum1),
    MOX_FIELD(_NeedTempDataStruct, ulA_SendLossNum2),
    MOX_FIELD(_NeedTempDataStruct, ulA_SendLossNum3),
    MOX_FIELD(_NeedTempDataStruct, ulA_SendLossNum4),
    MOX_FIELD(_NeedTempDataStruct, ulA_SendJitterSamples),
    MOX_FIELD(_NeedTempDataStruct, ulA_SendJitterNum1),
    MOX_FIELD(_NeedTempDataStruct, ulA_SendJitterNum2),
    MOX_FIELD(_NeedTempDataStruct, ulA_SendJitterNum3),
    MOX_FIELD(_NeedTempDataStruct, ulA_SendJitterNum4),
    MOX_FIELD(_NeedTempDataStruct, ulA_SendDelaySamples),
    MOX_FIELD(_NeedTempDataStruct, ulA_SendDelayNum1),
    MOX_FIELD(_NeedTempDataStruct, ulA_SendDelayNum2),
    MOX_FIELD(_NeedTempDataStruct, ulA_SendDelayNum3),
    MOX_FIELD(_NeedTempDataStruct, ulA_SendDelayNum4),
    MOX_FIELD(_NeedTempDataStruct, ulV_StartTime),
    MOX_FIELD(_NeedTempDataStruct, ulV_StartFlag),
    MOX_FIELD(_NeedTempDataStruct, ulV_CPUUsageSamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_CPUUsageNum1),
    MOX_FIELD(_NeedTempDataStruct, ulV_CPUUsageNum2),
    MOX_FIELD(_NeedTempDataStruct, ulV_CPUUsageNum3),
    MOX_FIELD(_NeedTempDataStruct, ulV_CPUUsageNum4),
    MOX_FIELD(_NeedTempDataStruct, ulV_IFramePktsTotalSamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_IFramePktsTotalNum1),
    MOX_FIELD(_NeedTempDataStruct, ulV_IFramePktsTotalNum2),
    MOX_FIELD(_NeedTempDataStruct, ulV_IFramePktsTotalNum3),
    MOX_FIELD(_NeedTempDataStruct, ulV_IFramePktsTotalNum4),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendLevelSamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendLevelNum1),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendLevelNum2),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendLevelNum3),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendLevelNum4),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendFPSSamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendFPSNum1),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendFPSNum2),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendFPSNum3),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendFPSNum4),
    MOX_FIELD(_NeedTempDataStruct, ulV_InsideSendBitRateSamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_InsideSendBitRateNum1),
    MOX_FIELD(_NeedTempDataStruct, ulV_InsideSendBitRateNum2),
    MOX_FIELD(_NeedTempDataStruct, ulV_InsideSendBitRateNum3),
    MOX_FIELD(_NeedTempDataStruct, ulV_InsideSendBitRateNum4),
    MOX_FIELD(_NeedTempDataStruct, ulV_ActualSendBitRateSamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_ActualSendBitRateNum1),
    MOX_FIELD(_NeedTempDataStruct, ulV_ActualSendBitRateNum2),
    MOX_FIELD(_NeedTempDataStruct, ulV_ActualSendBitRateNum3),
    MOX_FIELD(_NeedTempDataStruct, ulV_ActualSendBitRateNum4),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvFPSSamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvFPSNum1),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvFPSNum2),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvFPSNum3),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvFPSNum4),
    MOX_FIELD(_NeedTempDataStruct, ulV_InsideRecvBitRateSamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_InsideRecvBitRateNum1),
    MOX_FIELD(_NeedTempDataStruct, ulV_InsideRecvBitRateNum2),
    MOX_FIELD(_NeedTempDataStruct, ulV_InsideRecvBitRateNum3),
    MOX_FIELD(_NeedTempDataStruct, ulV_InsideRecvBitRateNum4),
    MOX_FIELD(_NeedTempDataStruct, ulV_ActualRecvBitRateSamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_ActualRecvBitRateNum1),
    MOX_FIELD(_NeedTempDataStruct, ulV_ActualRecvBitRateNum2),
    MOX_FIELD(_NeedTempDataStruct, ulV_ActualRecvBitRateNum3),
    MOX_FIELD(_NeedTempDataStruct, ulV_ActualRecvBitRateNum4),
    MOX_FIELD(_NeedTempDataStruct, ulV_ReSendYes),
    MOX_FIELD(_NeedTempDataStruct, ulV_ReSendNo),
    MOX_FIELD(_NeedTempDataStruct, ulV_ToFarCapabilityBWSamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_ToFarCapabilityBW),
    MOX_FIELD(_NeedTempDataStruct, ulV_FromFarCapabilityBWSamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_FromFarCapabilityBW),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvLossSamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvLossTotal),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvLossNum1),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvLossNum2),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvLossNum3),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvLossNum4),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendLossSamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendLossTotal),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendLossNum1),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendLossNum2),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendLossNum3),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendLossNum4),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvJitterSamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvJitterNum1),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvJitterNum2),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvJitterNum3),
    MOX_FIELD(_NeedTempDataStruct, ulV_RecvJitterNum4),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendJitterSamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendJitterNum1),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendJitterNum2),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendJitterNum3),
    MOX_FIELD(_NeedTempDataStruct, ulV_SendJitterNum4),
    MOX_FIELD(_NeedTempDataStruct, ulV_TimeDelaySamples),
    MOX_FIELD(_NeedTempDataStruct, ulV_TimeDelayNum1),
    MOX_FIELD(_NeedTempDataStruct, ulV_TimeDelayNum2),
    MOX_FIELD(_NeedTempDataStruct, ulV_TimeDelayNum3),
    MOX_FIELD(_NeedTempDataStruct, ulV_TimeDelayNum4),
    MOX_FIELD(_NeedTempDataStruct, ulV_PacketsRecv),
    MOX_FIELD(_NeedTempDataStruct, ulV_PacketsSend),
    MOX_FIELD(_NeedTempDataStruct, ulV_ByteRecv),
    MOX_FIELD(_NeedTempDataStruct, ulV_ByteSend),
    MOX_FIELD(_NeedTempDataStruct, ucV_OpCapIsDisable),
    MOX_FIELD(_NeedTempDataStruct, ulV_MaxGapTime),
};
// clang-format on

#undef MOX_FIELD

// A name's position is the index that FindFlag returns, so a change of order renumbers the flags
// for whoever keeps values by that index.
const char* const kFlagNames[kFlagCount] = {"m_bUseReport", "m_bFinishReport",
                                            "m_bReportTimeOver"};

namespace {

// Readers look fields up by name for every call they write, so each table
// gets an index by name, built once.
template <std::size_t kCount>
std::optional<std::size_t> Find(const FieldInfo (&fields)[kCount],
                                std::string_view name) {
  // The static belongs to one instantiation, and kCount alone selects that. The two tables get
  // separate indexes because their lengths, 61 and 132, differ; two tables of equal length would
  // share the index of whichever was looked up first. The language makes the first call build it
  // exactly once, even when several threads arrive together, and later calls skip the lambda.
  static const auto* const index = [&fields] {
    // Allocated and kept for the life of the process, so a lookup made while other static objects
    // are being destroyed still finds a live map. The keys are views, not copies: they stay valid
    // because the names are string literals.
    auto* byName = new std::unordered_map<std::string_view, std::size_t>();
    for (std::size_t i = 0; i < kCount; ++i) {
      // The stored value is the row number, not the offset or a pointer, so the result can index
      // the table and also arrays kept parallel to it, such as NoDataReasons. emplace keeps the
      // first entry if a name came twice, though member names within one record cannot repeat.
      byName->emplace(fields[i].name, i);
    }
    return byName;
  }();
  // The match is on the whole name and is case-sensitive. A lookup does not insert anything, so an
  // unknown name leaves the shared map as it was, and concurrent readers need no lock once it is
  // built.
  const auto found = index->find(name);
  if (found == index->end()) {
    return std::nullopt;
  }
  return found->second;
}

}  // namespace

// The index follows the row order of kGrossFields. NoData.cc relies on that order when it marks
// the entry after a histogram's word as its sample count, so the Detail and Samples rows must stay
// next to each other. It also calls value() on the result, so a name missing from the table throws
// std::bad_optional_access there instead of marking a wrong field.
std::optional<std::size_t> FindGrossField(std::string_view name) {
  return Find(kGrossFields, name);
}

// An index from here fits kTempFields only. Both lookups return a plain size_t, so the compiler
// will not notice one used with the other table: 40 is a valid row in each but names different
// fields.
std::optional<std::size_t> FindTempField(std::string_view name) {
  return Find(kTempFields, name);
}

// With three names a plain scan is enough and no index is built. The comparison goes through
// string_view, so it compares characters and not pointers, and the name passed in need not end in
// a null byte.
std::optional<std::size_t> FindFlag(std::string_view name) {
  for (std::size_t i = 0; i < kFlagCount; ++i) {
    if (name == kFlagNames[i]) {
      return i;
    }
  }
  return std::nullopt;
}

// Only the first byte of a field counts. If a four-byte field starts at offset 8, then 8 gives its
// index while 9, 10 and 11 give nullopt, as do reserved bytes and offsets past the end of the
// record.
std::optional<std::size_t> GrossFieldAt(std::size_t offset) {
  // One entry a byte of the record: the index of the field that starts
  // there, or kGrossFieldCount.
  static const auto* const starts = [] {
    // An entry is one byte wide, which holds the indexes 0 to 60 and the marker 61. The gross
    // report could grow to 255 fields before an index or the marker no longer fitted. Like the
    // name index, the table is built on first use and kept until the process ends.
    auto* table = new std::array<uint8_t, sizeof(_NewGrossReportStruct)>();
    // The fill must come before the loop. A new array holds zeros, and 0 is the index of the first
    // field, so without the marker each byte that starts no field would be reported as
    // ucHardwareAbility.
    table->fill(static_cast<uint8_t>(kGrossFieldCount));
    for (std::size_t i = 0; i < kGrossFieldCount; ++i) {
      (*table)[kGrossFields[i].offset] = static_cast<uint8_t>(i);
    }
    return table;
  }();
  // The size test has to come first: it keeps an offset beyond the record from indexing past the
  // table. The marker equals kGrossFieldCount, which no real index can reach.
  if (offset >= starts->size() || (*starts)[offset] == kGrossFieldCount) {
    return std::nullopt;
  }
  return (*starts)[offset];
}

// The records hold their fields in the host's byte order; moving them
// through memcpy keeps clear of alignment and aliasing rules.
uint32_t ReadField(const void* record, const FieldInfo& field) {
  // The record must point at the start of the struct whose table the field came from. The void
  // pointer carries neither type nor size, so a field of the other table would read whatever lies
  // at that offset.
  const auto* bytes = static_cast<const unsigned char*>(record) + field.offset;
  // Any width other than 1 is taken as four bytes. A two-byte member added to a record would need
  // its own branch here and in WriteField, otherwise two bytes of its neighbour would be read or
  // overwritten too.
  if (field.width == 1) {
    // The byte is unsigned, so it widens without a sign: 0xFF comes back as 255, not as
    // 0xFFFFFFFF.
    return *bytes;
  }
  uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The counterpart of ReadField: a value that fits the field's width reads back unchanged. A
// one-byte field keeps only the low eight bits, so 300 is stored as 44; a caller that must notice
// this has to check the range first.
void WriteField(void* record, const FieldInfo& field, uint32_t value) {
  auto* bytes = static_cast<unsigned char*>(record) + field.offset;
  if (field.width == 1) {
    *bytes = static_cast<unsigned char>(value);
    // Leaving here matters: the copy below would write four bytes and overwrite the three that
    // follow a one-byte field.
    return;
  }
  std::memcpy(bytes, &value, sizeof value);
}

}  // namespace moxtrace::reading
