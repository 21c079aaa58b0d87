// The report dump, row by row. The formats are the dump's text exactly:
// spaces, tabs and line feeds included, odd labels and alignment kept, as
// readers of existing logs expect them. Every histogram field is read through
// the histogram table.
#include "report/DumpTable.h"

#include "report/Histograms.h"

namespace moxtrace::report {
namespace {

// One function is made for each member pointer, so that rows 3 to 5 can each name a function of
// the one shape RenderDumpRow calls: a report in, a uint32_t out. The choice of field is fixed in
// the function itself, so a row needs no place to store it. The member must belong directly to
// CMoxReport; fields of the two nested records go through Gross and Temp. OutputMember returns
// before the first row while m_bFinishReport is 0, so row 4 of its dump shows a nonzero value.
template <auto kFlag>
uint32_t Flag(const CMoxReport& report) {
  // The conversion to unsigned wraps modulo 2 to the power 32, and RenderDumpRow turns the word
  // back into a signed number for rows marked kSigned. A flag of 1 stays 1; a flag of -1 travels
  // as 0xFFFFFFFF and is printed as -1 again. A row that paired this accessor with kHex would show
  // the wrapped word instead.
  return static_cast<uint32_t>(report.*kFlag);
}

// Reads a field of the gross report that belongs to no histogram; histogram fields go through the
// Hist accessors below, so that the histogram table alone says which field plays which part. The
// accessor knows nothing of how the value will look: the same template serves the decimal rows,
// the plain hex word of row 36 and the error bits of rows 37 and 38. The row's DumpRender chooses
// the form, and its format must take exactly the arguments that form passes.
template <auto kField>
uint32_t Gross(const CMoxReport& report) {
  // The field is converted to uint32_t and handed on unscaled; units exist only in the row's text.
  // In row 10 a field of 24 prints as 24(x100MHz), not 2400, and in row 9 a field of 37 prints as
  // 37%, the doubled percent sign of the format giving one. For row 37 a field of 0x21 is returned
  // whole, and RenderDumpRow makes 0x00000021(32,0,0,0,0,1) of it.
  return report.m_oGrossReportStruct.*kField;
}

// The counterpart of Gross for the working record: the rows from 71 on that read no histogram use
// it. It is a template of its own because the record is named in the body and only the field is a
// parameter. The member pointer has to fit the type of m_oNeedTempData, so a field of an unrelated
// record stops the build instead of printing a wrong number.
template <auto kField>
uint32_t Temp(const CMoxReport& report) {
  // The working values are shown as they stand, with nothing worked out from them. Rows 101 and
  // 102, for instance, print ulA_AudioBRTotal and ulA_AudioBRTotalSamples side by side: with 120
  // and 4 in them the dump shows 120 and 4, and a reader who wants the quotient 30 divides for
  // himself. The report is taken by const reference, so reading a row leaves these values
  // unchanged and the order of the rows affects only the text.
  return report.m_oNeedTempData.*kField;
}

// Only the byte that the intake stores is shown.
uint32_t DisplayTypeByte(const CMoxReport& report) {
  // This is why row 31 has an accessor of its own instead of Gross. The mask keeps the lowest
  // eight bits, so a word of 0x00000102 is shown as 2, and the row's decimal number lies between 0
  // and 255 whatever the upper three bytes hold. The mask applies to the returned copy; the field
  // in the report keeps all its bits.
  return report.m_oGrossReportStruct.ulDisplayType & 0xFF;
}

// The parameter is a histogram's id, not a field: the id selects an entry of kHistograms, and the
// entry says which field of the gross report holds that histogram's word. Summary rows and working
// rows of one histogram therefore share one id, as row 39 and rows 126 to 130 share
// kIFramePackets. If the table entry changes, these rows follow it, but their labels are fixed
// text and must be changed by hand.
template <HistogramId kId>
uint32_t HistWord(const CMoxReport& report) {
  // The subscript and the dot bind tighter than the member pointer operator, so the entry's word
  // pointer is found first and then applied to the gross report; no parentheses are needed. The
  // word is returned undivided, and the row decides how to show it: rows 14 to 16 in decimal, row
  // 30 in hex, the others in hex with their four bytes listed. In row 39 a word of 0x0A141E28
  // prints as 0x0a141e28(10,20,30,40), followed at once by the range labels, so the most
  // significant byte stands first.
  return report.m_oGrossReportStruct.*kHistograms[kId].word;
}

// Reads the sample count kept in the gross report, as against HistSamples, which reads the one in
// the working record. Rows 42 to 54 use it on the even numbers, each directly after the row with
// the same histogram's word. The dump instantiates it for seven histograms: the send level, the
// send and receive frame rates, and the inside and actual bit rates in both directions. A new use
// needs an entry whose samplesCopy names a field, because applying a null member pointer is
// undefined behaviour.
template <HistogramId kId>
uint32_t HistSamplesCopy(const CMoxReport& report) {
  // The two counts of a histogram are read from separate fields and are not compared. Row 42 and
  // row 131 both belong to kVideoSendLevel; if one field held 12 and the other 15, the dump would
  // print both numbers as they are. That makes the pair useful for checking how the gross report
  // was filled from the working record.
  return report.m_oGrossReportStruct.*kHistograms[kId].samplesCopy;
}

// The dump uses this for two histograms only, the receive and send loss of video in rows 63 and
// 64. As with samplesCopy, the table entry must name a real field before another histogram is used
// here. The same two histograms have totals in the working record, which HistTotal prints in rows
// 173 and 179.
template <HistogramId kId>
uint32_t HistMean(const CMoxReport& report) {
  // The value is the one stored in the gross report; it is not computed here from the total and
  // the samples. With 4 samples and a total of 28 in the working record, row 63 still shows
  // whatever the mean field holds, be it 7 or not. The percent sign comes from the row's format,
  // so a field of 7 prints as 7%.
  return report.m_oGrossReportStruct.*kHistograms[kId].mean;
}

// From here on the Hist accessors read the working record: the member pointers of samples, total
// and buckets apply to m_oNeedTempData, while those of word, samplesCopy and mean apply to
// m_oGrossReportStruct. All the histograms of the dump have a row of this kind, placed before
// their total, if shown, and their buckets.
template <HistogramId kId>
uint32_t HistSamples(const CMoxReport& report) {
  // The count is a field of its own and is not summed from the buckets. Row 103 prints it for
  // kAudioSendLoss, and rows 104 to 107 print the four buckets; with buckets of 5, 3, 1 and 1 the
  // row shows 10 only if the field itself holds 10. No row checks the one against the others.
  return report.m_oNeedTempData.*kHistograms[kId].samples;
}

// Used for the two histograms that also have a mean row, kVideoRecvLoss in row 173 and
// kVideoSendLoss in row 179. Each stands between the histogram's sample count and its first
// bucket. The entry's total pointer must name a field, under the same rule as for samplesCopy and
// mean.
template <HistogramId kId>
uint32_t HistTotal(const CMoxReport& report) {
  // The sum is returned without division by the sample count. Like other rows marked kSigned it
  // ends in a signed decimal: a total of 2147483647 prints as that number, while the next one,
  // 0x80000000, prints as -2147483648. Someone who reads totals back from a log has to allow for
  // this.
  return report.m_oNeedTempData.*kHistograms[kId].total;
}

// Takes the bucket's place as a second parameter, so each pair of histogram and bucket is a
// function of its own and fits a row like the other accessors. Places count from 0 while the
// labels count from 1: row 104, labelled Num1, asks for bucket 0, and row 107, labelled Num4, for
// bucket 3. The dump uses 0 to 3 for each histogram, and a new row must stay within the entry's
// buckets.
template <HistogramId kId, std::size_t kBucket>
uint32_t HistBucket(const CMoxReport& report) {
  // The subscript picks a member pointer from the table entry, not an element from the report;
  // only then is that pointer applied to the working record. The four buckets of a histogram may
  // thus be separate named fields, with no need to lie side by side. For row 128 the entry of
  // kIFramePackets gives its pointer at place 1, and the field it names is printed. The result is
  // the bucket's raw value, unlike the packed bytes that the same histogram's word shows in row
  // 39.
  return report.m_oNeedTempData.*kHistograms[kId].buckets[kBucket];
}

}  // namespace

// Rows 1 to 5: the object's flags; 6 to 69: the gross report in three
// sections; 70 to 204: the working record in three sections.
// clang-format off
const DumpRow kDumpRows[kDumpRowCount] = {
    /* 1 */ {"################################################################ ", DumpRender::kText, nullptr},
    /* 2 */ {"Class Data Member Below: ", DumpRender::kText, nullptr},
    /* 3 */ {"MOXINT m_bUseReport      = %d ", DumpRender::kSigned, Flag<&CMoxReport::m_bUseReport>},
    /* 4 */ {"MOXINT m_bFinishReport   = %d ", DumpRender::kSigned, Flag<&CMoxReport::m_bFinishReport>},
    /* 5 */ {"MOXINT m_bReportTimeOver = %d \n", DumpRender::kSigned, Flag<&CMoxReport::m_bReportTimeOver>},
    /* 6 */ {"Report Common Below: ", DumpRender::kText, nullptr},
    /* 7 */ {"m_oGrossReportStruct.ucHardwareAbility = %d\n\n", DumpRender::kSigned, Gross<&GrossRecord::ucHardwareAbility>},
    /* 8 */ {"Report Audio Below: ", DumpRender::kText, nullptr},
    /* 9 */ {"m_oGrossReportStruct.ucProcessCPUUsage          = %d%%", DumpRender::kSigned, Gross<&GrossRecord::ucProcessCPUUsage>},
    /* 10 */ {"m_oGrossReportStruct.ucCPUFreq                  = %d(x100MHz)", DumpRender::kSigned, Gross<&GrossRecord::ucCPUFreq>},
    /* 11 */ {"m_oGrossReportStruct.ucCPUBrandInfo             = %d\n", DumpRender::kSigned, Gross<&GrossRecord::ucCPUBrandInfo>},
    /* 12 */ {"m_oGrossReportStruct.ulAudioConnectTime         = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulAudioConnectTime>},
    /* 13 */ {"m_oGrossReportStruct.ulAudioChannelDetailInfo   = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulAudioChannelDetailInfo>},
    /* 14 */ {"m_oGrossReportStruct.ulAudioPacketLossRateSend  = %d ", DumpRender::kSigned, HistWord<kAudioSendLoss>},
    /* 15 */ {"m_oGrossReportStruct.ulAudioJitterSend          = %d ", DumpRender::kSigned, HistWord<kAudioSendJitter>},
    /* 16 */ {"m_oGrossReportStruct.ulAudioTimeDelay           = %d \n", DumpRender::kSigned, HistWord<kAudioSendDelay>},
    /* 17 */ {"m_oGrossReportStruct.ucFECStatus                = %d%%", DumpRender::kSigned, Gross<&GrossRecord::ucFECStatus>},
    /* 18 */ {"m_oGrossReportStruct.ucAudioBRAvg               = %d\n", DumpRender::kSigned, Gross<&GrossRecord::ucAudioBRAvg>},
    /* 19 */ {"m_oGrossReportStruct.ulAudioByteRateAvgSend     = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulAudioByteRateAvgSend>},
    /* 20 */ {"m_oGrossReportStruct.ulAudioByteRateAvgRecv     = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulAudioByteRateAvgRecv>},
    /* 21 */ {"m_oGrossReportStruct.ulAudioSendPktsDetail      = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulAudioSendPktsDetail>},
    /* 22 */ {"m_oGrossReportStruct.ulAudioRecvPktsDetail      = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulAudioRecvPktsDetail>},
    /* 23 */ {"m_oGrossReportStruct.ulAudioReserved1           = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulAudioReserved1>},
    /* 24 */ {"m_oGrossReportStruct.ulAudioReserved2           = %d \n", DumpRender::kSigned, Gross<&GrossRecord::ulAudioReserved2>},
    /* 25 */ {"m_oGrossReportStruct.ulAudioPacketsRecv         = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulAudioPacketsRecv>},
    /* 26 */ {"m_oGrossReportStruct.ulAudioPacketsSend         = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulAudioPacketsSend>},
    /* 27 */ {"m_oGrossReportStruct.ulAudioBytesRecv           = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulAudioBytesRecv>},
    /* 28 */ {"m_oGrossReportStruct.ulAudioBytesSend           = %d \n\n", DumpRender::kSigned, Gross<&GrossRecord::ulAudioBytesSend>},
    /* 29 */ {"Report Video Below: ", DumpRender::kText, nullptr},
    /* 30 */ {"m_oGrossReportStruct.ulCPUUsageDetail             = 0x%08x \n", DumpRender::kHex, HistWord<kCpuUsage>},
    /* 31 */ {"m_oGrossReportStruct.ulDisplayType                = %d ", DumpRender::kSigned, DisplayTypeByte},
    /* 32 */ {"m_oGrossReportStruct.ulWidth                      = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulWidth>},
    /* 33 */ {"m_oGrossReportStruct.ulHeight                     = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulHeight>},
    /* 34 */ {"m_oGrossReportStruct.ulOpVideoOkTime              = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulOpVideoOkTime>},
    /* 35 */ {"m_oGrossReportStruct.ulOwnVideoOkTime             = %d \n", DumpRender::kSigned, Gross<&GrossRecord::ulOwnVideoOkTime>},
    /* 36 */ {"MediaErrorCode                                         = 0x%08x", DumpRender::kHex, Gross<&GrossRecord::ulMediaErrorCode>},
    /* 37 */ {"AudioErr[NoNew:Play:REC:CreateChannel:SelDevice:Engine]= 0x%08x%s", DumpRender::kHexAudioErrBits, Gross<&GrossRecord::ulAudioErr>},
    /* 38 */ {"VideoErr[NoNew:No1st:Rmt:Local:Slow:Device:Init:Start] = 0x%08x%s\n", DumpRender::kHexVideoErrBits, Gross<&GrossRecord::ulVideoErr>},
    /* 39 */ {"m_oGrossReportStruct.ulIFramePktsTotalDetail      = 0x%08x%s[0-3][3-4][5-6][>=7] ", DumpRender::kHexDetailBytes, HistWord<kIFramePackets>},
    /* 40 */ {"m_oGrossReportStruct.ulOpPktOkTime                = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulOpPktOkTime>},
    /* 41 */ {"m_oGrossReportStruct.ulVideoSendLevelDetail       = 0x%08x%s[0-2][3][4-5][>=6]", DumpRender::kHexDetailBytes, HistWord<kVideoSendLevel>},
    /* 42 */ {"m_oGrossReportStruct.ulVideoSendLevelSamples      = %d ", DumpRender::kSigned, HistSamplesCopy<kVideoSendLevel>},
    /* 43 */ {"m_oGrossReportStruct.ulVideoSendFrameRateDetail   = 0x%08x%s[0][1-2][3-5][>5]", DumpRender::kHexDetailBytes, HistWord<kVideoSendFps>},
    /* 44 */ {"m_oGrossReportStruct.ulVideoSendFrameRateSamples  = %d ", DumpRender::kSigned, HistSamplesCopy<kVideoSendFps>},
    /* 45 */ {"m_oGrossReportStruct.ulInsideVideoSendBRDetail    = 0x%08x%s[0-60][60-120][120-200][>200]", DumpRender::kHexDetailBytes, HistWord<kInsideVideoSendBitRate>},
    /* 46 */ {"m_oGrossReportStruct.ulInsideVideoSendBRSamples   = %d ", DumpRender::kSigned, HistSamplesCopy<kInsideVideoSendBitRate>},
    /* 47 */ {"m_oGrossReportStruct.ulActualVideoSendBRDetail   = 0x%08x%s[0-60][60-120][120-200][>200]", DumpRender::kHexDetailBytes, HistWord<kActualVideoSendBitRate>},
    /* 48 */ {"m_oGrossReportStruct.ulActualVideoSendBRSamples    = %d ", DumpRender::kSigned, HistSamplesCopy<kActualVideoSendBitRate>},
    /* 49 */ {"m_oGrossReportStruct.ulVideoRecvFrameRateDetail   = 0x%08x%s[0][1-2][3-5][>5] ", DumpRender::kHexDetailBytes, HistWord<kVideoRecvFps>},
    /* 50 */ {"m_oGrossReportStruct.ulVideoRecvFrameRateSamples  = %d ", DumpRender::kSigned, HistSamplesCopy<kVideoRecvFps>},
    /* 51 */ {"m_oGrossReportStruct.ulInsideVideoRecvBRDetail     = 0x%08x%s[0-60][60-120][120-200][>200] ", DumpRender::kHexDetailBytes, HistWord<kInsideVideoRecvBitRate>},
    /* 52 */ {"m_oGrossReportStruct.ulInsideVideoRecvBRSamples    = %d ", DumpRender::kSigned, HistSamplesCopy<kInsideVideoRecvBitRate>},
    /* 53 */ {"m_oGrossReportStruct.ulActualVideoRecvBRDetail     = 0x%08x%s[0-60][60-120][120-200][>200] ", DumpRender::kHexDetailBytes, HistWord<kActualVideoRecvBitRate>},
    /* 54 */ {"m_oGrossReportStruct.ulActualVideoRecvBRSamples    = %d ", DumpRender::kSigned, HistSamplesCopy<kActualVideoRecvBitRate>},
    /* 55 */ {"m_oGrossReportStruct.ucResendUsage                 = %d%% \n", DumpRender::kSigned, Gross<&GrossRecord::ucResendUsage>},
    /* 56 */ {"m_oGrossReportStruct.ucToFarCapabilityBW          = %d(x10Kbps) ", DumpRender::kSigned, Gross<&GrossRecord::ucToFarCapabilityBW>},
    /* 57 */ {"m_oGrossReportStruct.ucFromFarCapabilityBW        = %d(x10Kbps) ", DumpRender::kSigned, Gross<&GrossRecord::ucFromFarCapabilityBW>},
    /* 58 */ {"m_oGrossReportStruct.ulVideoPktLossRateRecvDetail = 0x%08x%s[0-3][3-10][10-20][>20] ", DumpRender::kHexDetailBytes, HistWord<kVideoRecvLoss>},
    /* 59 */ {"m_oGrossReportStruct.ulVideoPktLossRateSendDetail = 0x%08x%s[0-3][3-10][10-20][>20]", DumpRender::kHexDetailBytes, HistWord<kVideoSendLoss>},
    /* 60 */ {"m_oGrossReportStruct.ulVideoJitterRecvDetail      = 0x%08x%s ", DumpRender::kHexDetailBytes, HistWord<kVideoRecvJitter>},
    /* 61 */ {"m_oGrossReportStruct.ulVideoJitterSendDetail      = 0x%08x%s ", DumpRender::kHexDetailBytes, HistWord<kVideoSendJitter>},
    /* 62 */ {"m_oGrossReportStruct.ulVideoTimeDelay             = 0x%08x%s ", DumpRender::kHexDetailBytes, HistWord<kVideoTimeDelay>},
    /* 63 */ {"m_oGrossReportStruct.ucVideoPktLossRateRecvAvg    = %d%% ", DumpRender::kSigned, HistMean<kVideoRecvLoss>},
    /* 64 */ {"m_oGrossReportStruct.ucVideoPktLossRateSendAvg    = %d%% \n", DumpRender::kSigned, HistMean<kVideoSendLoss>},
    /* 65 */ {"m_oGrossReportStruct.ucVoiceTimeRate              = %d%% \n", DumpRender::kSigned, Gross<&GrossRecord::ucVoiceTimeRate>},
    /* 66 */ {"m_oGrossReportStruct.ulVideoPacketsRecv           = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulVideoPacketsRecv>},
    /* 67 */ {"m_oGrossReportStruct.ulVideoPacketsSend           = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulVideoPacketsSend>},
    /* 68 */ {"m_oGrossReportStruct.ulVideoBytesRecv             = %d ", DumpRender::kSigned, Gross<&GrossRecord::ulVideoBytesRecv>},
    /* 69 */ {"m_oGrossReportStruct.ulVideoBytesSend             = %d \n", DumpRender::kSigned, Gross<&GrossRecord::ulVideoBytesSend>},
    /* 70 */ {"Temp Common Below: ", DumpRender::kText, nullptr},
    /* 71 */ {"m_oNeedTempData.ulC_StartTime                   = %d ", DumpRender::kSigned, Temp<&TempRecord::ulC_StartTime>},
    /* 72 */ {"m_oNeedTempData.ulC_StartFlag                   = %d ", DumpRender::kSigned, Temp<&TempRecord::ulC_StartFlag>},
    /* 73 */ {"m_oNeedTempData.ulC_PacketsRecv                 = %d ", DumpRender::kSigned, Temp<&TempRecord::ulC_PacketsRecv>},
    /* 74 */ {"m_oNeedTempData.ulC_ProtocolPacketsRecv         = %d ", DumpRender::kSigned, Temp<&TempRecord::ulC_ProtocolPacketsRecv>},
    /* 75 */ {"m_oNeedTempData.ulC_DataPacketsRecv             = %d ", DumpRender::kSigned, Temp<&TempRecord::ulC_DataPacketsRecv>},
    /* 76 */ {"m_oNeedTempData.ulC_EffectPacketsRecv           = %d ", DumpRender::kSigned, Temp<&TempRecord::ulC_EffectPacketsRecv>},
    /* 77 */ {"m_oNeedTempData.ulC_EffectProtocolPacketsRecv   = %d ", DumpRender::kSigned, Temp<&TempRecord::ulC_EffectProtocolPacketsRecv>},
    /* 78 */ {"m_oNeedTempData.ulC_EffectDataPacketsRecv       = %d ", DumpRender::kSigned, Temp<&TempRecord::ulC_EffectDataPacketsRecv>},
    /* 79 */ {"m_oNeedTempData.ulC_PacketsSend                 = %d ", DumpRender::kSigned, Temp<&TempRecord::ulC_PacketsSend>},
    /* 80 */ {"m_oNeedTempData.ulC_ProtocolPacketsSend         = %d ", DumpRender::kSigned, Temp<&TempRecord::ulC_ProtocolPacketsSend>},
    /* 81 */ {"m_oNeedTempData.ulC_DataPacketsSend             = %d  \n", DumpRender::kSigned, Temp<&TempRecord::ulC_DataPacketsSend>},
    /* 82 */ {"Temp Audio Below: ", DumpRender::kText, nullptr},
    /* 83 */ {"m_oNeedTempData.ulA_StartTime              = %d ", DumpRender::kSigned, Temp<&TempRecord::ulA_StartTime>},
    /* 84 */ {"m_oNeedTempData.ulA_StartFlag              = %d ", DumpRender::kSigned, Temp<&TempRecord::ulA_StartFlag>},
    /* 85 */ {"m_oNeedTempData.ulA_ByteRecv               = %d ", DumpRender::kSigned, Temp<&TempRecord::ulA_ByteRecv>},
    /* 86 */ {"m_oNeedTempData.ulA_LastByteRateTimeRecv   = %d ", DumpRender::kSigned, Temp<&TempRecord::ulA_LastByteRateTimeRecv>},
    /* 87 */ {"m_oNeedTempData.ulA_LeftByteRecv           = %d \n", DumpRender::kSigned, Temp<&TempRecord::ulA_LeftByteRecv>},
    /* 88 */ {"m_oNeedTempData.ulA_ByteSend               = %d ", DumpRender::kSigned, Temp<&TempRecord::ulA_ByteSend>},
    /* 89 */ {"m_oNeedTempData.ulA_LastByteRateTimeSend   = %d ", DumpRender::kSigned, Temp<&TempRecord::ulA_LastByteRateTimeSend>},
    /* 90 */ {"m_oNeedTempData.ulA_LeftByteSend           = %d \n", DumpRender::kSigned, Temp<&TempRecord::ulA_LeftByteSend>},
    /* 91 */ {"m_oNeedTempData.ulA_PacketsRecv            = %d ", DumpRender::kSigned, Temp<&TempRecord::ulA_PacketsRecv>},
    /* 92 */ {"m_oNeedTempData.ulA_RTCPPacketsRecv        = %d ", DumpRender::kSigned, Temp<&TempRecord::ulA_RTCPPacketsRecv>},
    /* 93 */ {"m_oNeedTempData.ulA_RTPPacketsRecv         = %d ", DumpRender::kSigned, Temp<&TempRecord::ulA_RTPPacketsRecv>},
    /* 94 */ {"m_oNeedTempData.ulA_EffectRTCPPacketsRecv  = %d ", DumpRender::kSigned, Temp<&TempRecord::ulA_EffectRTCPPacketsRecv>},
    /* 95 */ {"m_oNeedTempData.ulA_EffectRTPPacketsRecv   = %d \n", DumpRender::kSigned, Temp<&TempRecord::ulA_EffectRTPPacketsRecv>},
    /* 96 */ {"m_oNeedTempData.ulA_PacketsSend            = %d ", DumpRender::kSigned, Temp<&TempRecord::ulA_PacketsSend>},
    /* 97 */ {"m_oNeedTempData.ulA_RTCPPacketsSend        = %d ", DumpRender::kSigned, Temp<&TempRecord::ulA_RTCPPacketsSend>},
    /* 98 */ {"m_oNeedTempData.ulA_RTPPacketsSend         = %d \n", DumpRender::kSigned, Temp<&TempRecord::ulA_RTPPacketsSend>},
    /* 99 */ {"m_oNeedTempData.ulA_AudioFECOnCount        = %d ", DumpRender::kSigned, Temp<&TempRecord::ulA_AudioFECOnCount>},
    /* 100 */ {"m_oNeedTempData.ulA_AudioFECCountSamples   = %d \n", DumpRender::kSigned, Temp<&TempRecord::ulA_AudioFECCountSamples>},
    /* 101 */ {"m_oNeedTempData.ulA_AudioBRTotal           = %d ", DumpRender::kSigned, Temp<&TempRecord::ulA_AudioBRTotal>},
    /* 102 */ {"m_oNeedTempData.ulA_AudioBRTotalSamples    = %d \n", DumpRender::kSigned, Temp<&TempRecord::ulA_AudioBRTotalSamples>},
    /* 103 */ {"m_oNeedTempData.ulA_SendLossSamples;       = %d  ", DumpRender::kSigned, HistSamples<kAudioSendLoss>},
    /* 104 */ {"m_oNeedTempData.ulA_SendLossNum1;\t      = %d  ", DumpRender::kSigned, HistBucket<kAudioSendLoss, 0>},
    /* 105 */ {"m_oNeedTempData.ulA_SendLossNum2;\t      = %d  ", DumpRender::kSigned, HistBucket<kAudioSendLoss, 1>},
    /* 106 */ {"m_oNeedTempData.ulA_SendLossNum3;\t      = %d  ", DumpRender::kSigned, HistBucket<kAudioSendLoss, 2>},
    /* 107 */ {"m_oNeedTempData.ulA_SendLossNum4;\t      = %d\n", DumpRender::kSigned, HistBucket<kAudioSendLoss, 3>},
    /* 108 */ {"m_oNeedTempData.ulA_SendJitterSamples      = %d  ", DumpRender::kSigned, HistSamples<kAudioSendJitter>},
    /* 109 */ {"m_oNeedTempData.ulA_SendJitterNum1         = %d  ", DumpRender::kSigned, HistBucket<kAudioSendJitter, 0>},
    /* 110 */ {"m_oNeedTempData.ulA_SendJitterNum2         = %d  ", DumpRender::kSigned, HistBucket<kAudioSendJitter, 1>},
    /* 111 */ {"m_oNeedTempData.ulA_SendJitterNum3         = %d  ", DumpRender::kSigned, HistBucket<kAudioSendJitter, 2>},
    /* 112 */ {"m_oNeedTempData.ulA_SendJitterNum4         = %d\n", DumpRender::kSigned, HistBucket<kAudioSendJitter, 3>},
    /* 113 */ {"m_oNeedTempData.ulA_SendDelaySamples       = %d  ", DumpRender::kSigned, HistSamples<kAudioSendDelay>},
    /* 114 */ {"m_oNeedTempData.ulA_SendDelayNum1          = %d  ", DumpRender::kSigned, HistBucket<kAudioSendDelay, 0>},
    /* 115 */ {"m_oNeedTempData.ulA_SendDelayNum2          = %d  ", DumpRender::kSigned, HistBucket<kAudioSendDelay, 1>},
    /* 116 */ {"m_oNeedTempData.ulA_SendDelayNum3          = %d  ", DumpRender::kSigned, HistBucket<kAudioSendDelay, 2>},
    /* 117 */ {"m_oNeedTempData.ulA_SendDelayNum4          = %d\n\n\n", DumpRender::kSigned, HistBucket<kAudioSendDelay, 3>},
    /* 118 */ {"Temp Video Below: ", DumpRender::kText, nullptr},
    /* 119 */ {"m_oNeedTempData.ulV_StartTime                  = %d   ", DumpRender::kSigned, Temp<&TempRecord::ulV_StartTime>},
    /* 120 */ {"m_oNeedTempData.ulV_StartFlag                  = %d\n ", DumpRender::kSigned, Temp<&TempRecord::ulV_StartFlag>},
    /* 121 */ {"m_oNeedTempData.ulV_CPUUsageSamples            = %d  ", DumpRender::kSigned, HistSamples<kCpuUsage>},
    /* 122 */ {"m_oNeedTempData.ulV_CPUUsageNum1               = %d  ", DumpRender::kSigned, HistBucket<kCpuUsage, 0>},
    /* 123 */ {"m_oNeedTempData.ulV_CPUUsageNum2               = %d  ", DumpRender::kSigned, HistBucket<kCpuUsage, 1>},
    /* 124 */ {"m_oNeedTempData.ulV_CPUUsageNum3               = %d  ", DumpRender::kSigned, HistBucket<kCpuUsage, 2>},
    /* 125 */ {"m_oNeedTempData.ulV_CPUUsageNum4               = %d\n", DumpRender::kSigned, HistBucket<kCpuUsage, 3>},
    /* 126 */ {"m_oNeedTempData.ulV_IFramePktsTotalSamples     = %d  ", DumpRender::kSigned, HistSamples<kIFramePackets>},
    /* 127 */ {"m_oNeedTempData.ulV_IFramePktsTotalNum1        = %d  ", DumpRender::kSigned, HistBucket<kIFramePackets, 0>},
    /* 128 */ {"m_oNeedTempData.ulV_IFramePktsTotalNum2        = %d  ", DumpRender::kSigned, HistBucket<kIFramePackets, 1>},
    /* 129 */ {"m_oNeedTempData.ulV_IFramePktsTotalNum3        = %d  ", DumpRender::kSigned, HistBucket<kIFramePackets, 2>},
    /* 130 */ {"m_oNeedTempData.ulV_IFramePktsTotalNum4        = %d\n", DumpRender::kSigned, HistBucket<kIFramePackets, 3>},
    /* 131 */ {"m_oNeedTempData.ulV_SendLevelSamples           = %d  ", DumpRender::kSigned, HistSamples<kVideoSendLevel>},
    /* 132 */ {"m_oNeedTempData.ulV_SendLevelNum1              = %d  ", DumpRender::kSigned, HistBucket<kVideoSendLevel, 0>},
    /* 133 */ {"m_oNeedTempData.ulV_SendLevelNum2              = %d  ", DumpRender::kSigned, HistBucket<kVideoSendLevel, 1>},
    /* 134 */ {"m_oNeedTempData.ulV_SendLevelNum3              = %d  ", DumpRender::kSigned, HistBucket<kVideoSendLevel, 2>},
    /* 135 */ {"m_oNeedTempData.ulV_SendLevelNum4              = %d\n", DumpRender::kSigned, HistBucket<kVideoSendLevel, 3>},
    /* 136 */ {"m_oNeedTempData.ulV_SendFPSSamples             = %d  ", DumpRender::kSigned, HistSamples<kVideoSendFps>},
    /* 137 */ {"m_oNeedTempData.ulV_SendFPSNum1                = %d  ", DumpRender::kSigned, HistBucket<kVideoSendFps, 0>},
    /* 138 */ {"m_oNeedTempData.ulV_SendFPSNum2                = %d  ", DumpRender::kSigned, HistBucket<kVideoSendFps, 1>},
    /* 139 */ {"m_oNeedTempData.ulV_SendFPSNum3                = %d  ", DumpRender::kSigned, HistBucket<kVideoSendFps, 2>},
    /* 140 */ {"m_oNeedTempData.ulV_SendFPSNum4                = %d\n", DumpRender::kSigned, HistBucket<kVideoSendFps, 3>},
    /* 141 */ {"m_oNeedTempData.ulV_InsideSendBitRateSamples   = %d  ", DumpRender::kSigned, HistSamples<kInsideVideoSendBitRate>},
    /* 142 */ {"m_oNeedTempData.ulV_InsideSendBitRateNum1      = %d  ", DumpRender::kSigned, HistBucket<kInsideVideoSendBitRate, 0>},
    /* 143 */ {"m_oNeedTempData.ulV_InsideSendBitRateNum2      = %d  ", DumpRender::kSigned, HistBucket<kInsideVideoSendBitRate, 1>},
    /* 144 */ {"m_oNeedTempData.ulV_InsideSendBitRateNum3      = %d  ", DumpRender::kSigned, HistBucket<kInsideVideoSendBitRate, 2>},
    /* 145 */ {"m_oNeedTempData.ulV_InsideSendBitRateNum4      = %d\n", DumpRender::kSigned, HistBucket<kInsideVideoSendBitRate, 3>},
    /* 146 */ {"m_oNeedTempData.ulV_ActualSendBitRateSamples   = %d  ", DumpRender::kSigned, HistSamples<kActualVideoSendBitRate>},
    /* 147 */ {"m_oNeedTempData.ulV_ActualSendBitRateNum1      = %d  ", DumpRender::kSigned, HistBucket<kActualVideoSendBitRate, 0>},
    /* 148 */ {"m_oNeedTempData.ulV_ActualSendBitRateNum2      = %d  ", DumpRender::kSigned, HistBucket<kActualVideoSendBitRate, 1>},
    /* 149 */ {"m_oNeedTempData.ulV_ActualSendBitRateNum3      = %d  ", DumpRender::kSigned, HistBucket<kActualVideoSendBitRate, 2>},
    /* 150 */ {"m_oNeedTempData.ulV_ActualSendBitRateNum4      = %d\n", DumpRender::kSigned, HistBucket<kActualVideoSendBitRate, 3>},
    /* 151 */ {"m_oNeedTempData.ulV_RecvFPSSamples             = %d  ", DumpRender::kSigned, HistSamples<kVideoRecvFps>},
    /* 152 */ {"m_oNeedTempData.ulV_RecvFPSNum1                = %d  ", DumpRender::kSigned, HistBucket<kVideoRecvFps, 0>},
    /* 153 */ {"m_oNeedTempData.ulV_RecvFPSNum2                = %d  ", DumpRender::kSigned, HistBucket<kVideoRecvFps, 1>},
    /* 154 */ {"m_oNeedTempData.ulV_RecvFPSNum3                = %d  ", DumpRender::kSigned, HistBucket<kVideoRecvFps, 2>},
    /* 155 */ {"m_oNeedTempData.ulV_RecvFPSNum4                = %d\n", DumpRender::kSigned, HistBucket<kVideoRecvFps, 3>},
    /* 156 */ {"m_oNeedTempData.ulV_InsideRecvBitRateSamples   = %d  ", DumpRender::kSigned, HistSamples<kInsideVideoRecvBitRate>},
    /* 157 */ {"m_oNeedTempData.ulV_InsideRecvBitRateNum1      = %d  ", DumpRender::kSigned, HistBucket<kInsideVideoRecvBitRate, 0>},
    /* 158 */ {"m_oNeedTempData.ulV_InsideRecvBitRateNum2      = %d  ", DumpRender::kSigned, HistBucket<kInsideVideoRecvBitRate, 1>},
    /* 159 */ {"m_oNeedTempData.ulV_InsideRecvBitRateNum3      = %d  ", DumpRender::kSigned, HistBucket<kInsideVideoRecvBitRate, 2>},
    /* 160 */ {"m_oNeedTempData.ulV_InsideRecvBitRateNum4      = %d\n", DumpRender::kSigned, HistBucket<kInsideVideoRecvBitRate, 3>},
    /* 161 */ {"m_oNeedTempData.ulV_ActualRecvBitRateSamples   = %d  ", DumpRender::kSigned, HistSamples<kActualVideoRecvBitRate>},
    /* 162 */ {"m_oNeedTempData.ulV_ActualRecvBitRateNum1      = %d  ", DumpRender::kSigned, HistBucket<kActualVideoRecvBitRate, 0>},
    /* 163 */ {"m_oNeedTempData.ulV_ActualRecvBitRateNum2      = %d  ", DumpRender::kSigned, HistBucket<kActualVideoRecvBitRate, 1>},
    /* 164 */ {"m_oNeedTempData.ulV_ActualRecvBitRateNum3      = %d  ", DumpRender::kSigned, HistBucket<kActualVideoRecvBitRate, 2>},
    /* 165 */ {"m_oNeedTempData.ulV_ActualRecvBitRateNum4      = %d\n", DumpRender::kSigned, HistBucket<kActualVideoRecvBitRate, 3>},
    /* 166 */ {"m_oNeedTempData.ulV_ReSendYes                  = %d  ", DumpRender::kSigned, Temp<&TempRecord::ulV_ReSendYes>},
    /* 167 */ {"m_oNeedTempData.ulV_ReSendNo                   = %d\n", DumpRender::kSigned, Temp<&TempRecord::ulV_ReSendNo>},
    /* 168 */ {"m_oNeedTempData.ulV_ToFarCapabilityBWSamples   = %d ", DumpRender::kSigned, Temp<&TempRecord::ulV_ToFarCapabilityBWSamples>},
    /* 169 */ {"m_oNeedTempData.ulV_ToFarCapabilityBW          = %d \n", DumpRender::kSigned, Temp<&TempRecord::ulV_ToFarCapabilityBW>},
    /* 170 */ {"m_oNeedTempData.ulV_FromFarCapabilityBWSamples = %d  ", DumpRender::kSigned, Temp<&TempRecord::ulV_FromFarCapabilityBWSamples>},
    /* 171 */ {"m_oNeedTempData.ulV_FromFarCapabilityBW        = %d\n", DumpRender::kSigned, Temp<&TempRecord::ulV_FromFarCapabilityBW>},
    /* 172 */ {"m_oNeedTempData.ulV_RecvLossSamples            = %d  ", DumpRender::kSigned, HistSamples<kVideoRecvLoss>},
    /* 173 */ {"m_oNeedTempData.ulV_RecvLossTotal              = %d  ", DumpRender::kSigned, HistTotal<kVideoRecvLoss>},
    /* 174 */ {"m_oNeedTempData.ulV_RecvLossNum1               = %d  ", DumpRender::kSigned, HistBucket<kVideoRecvLoss, 0>},
    /* 175 */ {"m_oNeedTempData.ulV_RecvLossNum2               = %d  ", DumpRender::kSigned, HistBucket<kVideoRecvLoss, 1>},
    /* 176 */ {"m_oNeedTempData.ulV_RecvLossNum3               = %d  ", DumpRender::kSigned, HistBucket<kVideoRecvLoss, 2>},
    /* 177 */ {"m_oNeedTempData.ulV_RecvLossNum4               = %d\n", DumpRender::kSigned, HistBucket<kVideoRecvLoss, 3>},
    /* 178 */ {"m_oNeedTempData.ulV_SendLossSamples            = %d  ", DumpRender::kSigned, HistSamples<kVideoSendLoss>},
    /* 179 */ {"m_oNeedTempData.ulV_SendLossTotal              = %d  ", DumpRender::kSigned, HistTotal<kVideoSendLoss>},
    /* 180 */ {"m_oNeedTempData.ulV_SendLossNum1               = %d  ", DumpRender::kSigned, HistBucket<kVideoSendLoss, 0>},
    /* 181 */ {"m_oNeedTempData.ulV_SendLossNum2               = %d  ", DumpRender::kSigned, HistBucket<kVideoSendLoss, 1>},
    /* 182 */ {"m_oNeedTempData.ulV_SendLossNum3               = %d  ", DumpRender::kSigned, HistBucket<kVideoSendLoss, 2>},
    /* 183 */ {"m_oNeedTempData.ulV_SendLossNum4               = %d\n", DumpRender::kSigned, HistBucket<kVideoSendLoss, 3>},
    /* 184 */ {"m_oNeedTempData.ulV_RecvJitterSamples          = %d  ", DumpRender::kSigned, HistSamples<kVideoRecvJitter>},
    /* 185 */ {"m_oNeedTempData.ulV_RecvJitterNum1             = %d  ", DumpRender::kSigned, HistBucket<kVideoRecvJitter, 0>},
    /* 186 */ {"m_oNeedTempData.ulV_RecvJitterNum2             = %d  ", DumpRender::kSigned, HistBucket<kVideoRecvJitter, 1>},
    /* 187 */ {"m_oNeedTempData.ulV_RecvJitterNum3             = %d  ", DumpRender::kSigned, HistBucket<kVideoRecvJitter, 2>},
    /* 188 */ {"m_oNeedTempData.ulV_RecvJitterNum4             = %d\n", DumpRender::kSigned, HistBucket<kVideoRecvJitter, 3>},
    /* 189 */ {"m_oNeedTempData.ulV_SendJitterSamples          = %d  ", DumpRender::kSigned, HistSamples<kVideoSendJitter>},
    /* 190 */ {"m_oNeedTempData.ulV_SendJitterNum1             = %d  ", DumpRender::kSigned, HistBucket<kVideoSendJitter, 0>},
    /* 191 */ {"m_oNeedTempData.ulV_SendJitterNum2             = %d  ", DumpRender::kSigned, HistBucket<kVideoSendJitter, 1>},
    /* 192 */ {"m_oNeedTempData.ulV_SendJitterNum3             = %d  ", DumpRender::kSigned, HistBucket<kVideoSendJitter, 2>},
    /* 193 */ {"m_oNeedTempData.ulV_SendJitterNum4             = %d\n", DumpRender::kSigned, HistBucket<kVideoSendJitter, 3>},
    /* 194 */ {"m_oNeedTempData.ulV_TimeDelaySamples           = %d  ", DumpRender::kSigned, HistSamples<kVideoTimeDelay>},
    /* 195 */ {"m_oNeedTempData.ulV_TimeDelayNum1              = %d  ", DumpRender::kSigned, HistBucket<kVideoTimeDelay, 0>},
    /* 196 */ {"m_oNeedTempData.ulV_TimeDelayNum2              = %d  ", DumpRender::kSigned, HistBucket<kVideoTimeDelay, 1>},
    /* 197 */ {"m_oNeedTempData.ulV_TimeDelayNum3              = %d  ", DumpRender::kSigned, HistBucket<kVideoTimeDelay, 2>},
    /* 198 */ {"m_oNeedTempData.ulV_TimeDelayNum4              = %d\n", DumpRender::kSigned, HistBucket<kVideoTimeDelay, 3>},
    /* 199 */ {"m_oNeedTempData.ulV_PacketsRecv                = %d  ", DumpRender::kSigned, Temp<&TempRecord::ulV_PacketsRecv>},
    /* 200 */ {"m_oNeedTempData.ulV_PacketsSend                = %d  ", DumpRender::kSigned, Temp<&TempRecord::ulV_PacketsSend>},
    /* 201 */ {"m_oNeedTempData.ulV_ByteRecv                   = %d  ", DumpRender::kSigned, Temp<&TempRecord::ulV_ByteRecv>},
    /* 202 */ {"m_oNeedTempData.ulV_ByteSend                   = %d\n", DumpRender::kSigned, Temp<&TempRecord::ulV_ByteSend>},
    /* 203 */ {"m_oNeedTempData.ucV_OpCapIsDisable             = %d  ", DumpRender::kSigned, Temp<&TempRecord::ucV_OpCapIsDisable>},
    /* 204 */ {"m_oNeedTempData.ulV_MaxGapTime                 = %d\n", DumpRender::kSigned, Temp<&TempRecord::ulV_MaxGapTime>},
};
// clang-format on

}  // namespace moxtrace::report
