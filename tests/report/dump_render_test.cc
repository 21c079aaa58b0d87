// The text of the report dump without the trace log: the three formatters
// and every row of the dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "MoxTrace.h"
#include "ReportTestSupport.h"
#include "report/DumpFormatters.h"
#include "report/DumpRender.h"
#include "report/DumpTable.h"

namespace {

using moxtrace::report::FormatAudioErrBits;
using moxtrace::report::FormatDetailBytes;
using moxtrace::report::FormatVideoErrBits;
using moxtrace::report::kDumpRows;
using moxtrace::testing::FakeClock;

using Formatter = char* (*)(uint32_t, char*);

TEST(DumpFormatters, PrintBytesAndMaskedBits) {
  const struct {
    Formatter format;
    uint32_t value;
    const char* expected;
  } cases[] = {
      {FormatDetailBytes, 0x0a141e28, "(10,20,30,40)"},
      {FormatDetailBytes, 0, "(0,0,0,0)"},
      {FormatDetailBytes, 0xFFFFFFFF, "(255,255,255,255)"},  // the longest, 17
      {FormatAudioErrBits, 0x25, "(32,0,0,4,0,1)"},
      {FormatAudioErrBits, 0xFFFFFFC0, "(0,0,0,0,0,0)"},  // bits 6 and up ignored
      {FormatAudioErrBits, 0x3F, "(32,16,8,4,2,1)"},      // the longest, 15
      {FormatVideoErrBits, 0x1C0, "(128,64,0,0,0,0,0,0)"},
      {FormatVideoErrBits, 0xFF, "(128,64,32,16,8,4,2,1)"},  // the longest, 22
  };
  for (const auto& c : cases) {
    char buffer[32];
    // The fill exposes a formatter that leaves out the terminator: the string compare would run on
    // into the x characters and fail.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(c.format(c.value, buffer), buffer);
    EXPECT_STREQ(buffer, c.expected);
  }
}

TEST(DumpFormatters, NullBufferGivesNull) {
  for (const Formatter format :
       {FormatDetailBytes, FormatAudioErrBits, FormatVideoErrBits}) {
    EXPECT_EQ(format(0xFFFFFFFF, nullptr), nullptr);
  }
}

// Rows are counted from 1, so row must lie between 1 and kDumpRowCount; 0 would wrap the index.
// RenderDumpRow returns the length of the whole text even when it is cut, so the comparison with
// strlen also proves that the row fits kDumpMessageCapacity.
std::string Render(size_t row, const CMoxReport& r) {
  char text[moxtrace::report::kDumpMessageCapacity];
  const size_t length = RenderDumpRow(kDumpRows[row - 1], r, text, sizeof text);
  EXPECT_EQ(length, std::strlen(text));
  return text;
}

TEST(DumpRows, EveryRowMatchesTheExpectedText) {
  FakeClock clock;
  CMoxReport r;
  moxtrace::testing::FillWithPattern(r);
  const auto expected =
      moxtrace::testing::ReadExpectedDump(MOXTRACE_REPORT_TEST_DATA "/dump_expected.txt");
  // This has to stop the test: with more expected lines than rows, the loop would read past the
  // end of kDumpRows.
  ASSERT_EQ(expected.size(), moxtrace::report::kDumpRowCount);
  for (size_t row = 1; row <= expected.size(); ++row) {
    EXPECT_EQ(Render(row, r), expected[row - 1]) << "row " << row;
  }
}

TEST(DumpRows, ValuesPrintAsTheirFieldsHoldThem) {
  FakeClock clock;
  CMoxReport r;
  auto& gross = r.m_oGrossReportStruct;
  gross.ulAudioErr = 0x25;
  gross.ulVideoErr = 0x1C0;
  gross.ulIFramePktsTotalDetail = 0x0a141e28;
  // Row 12 prints the value as a signed number, so 32 set bits come out as -1.
  gross.ulAudioConnectTime = 0xFFFFFFFF;
  gross.ucHardwareAbility = 255;
  gross.ucProcessCPUUsage = 37;
  gross.ulDisplayType = 0x12345678;  // only its low byte is shown
  r.SetReport(0);
  EXPECT_EQ(Render(37, r),
            "AudioErr[NoNew:Play:REC:CreateChannel:SelDevice:Engine]= "
            "0x00000025(32,0,0,4,0,1)");
  EXPECT_EQ(Render(38, r),
            "VideoErr[NoNew:No1st:Rmt:Local:Slow:Device:Init:Start] = "
            "0x000001c0(128,64,0,0,0,0,0,0)\n");
  EXPECT_EQ(Render(39, r),
            "m_oGrossReportStruct.ulIFramePktsTotalDetail      = "
            "0x0a141e28(10,20,30,40)[0-3][3-4][5-6][>=7] ");
  EXPECT_EQ(Render(12, r), "m_oGrossReportStruct.ulAudioConnectTime         = -1 ");
  EXPECT_EQ(Render(7, r), "m_oGrossReportStruct.ucHardwareAbility = 255\n\n");
  EXPECT_EQ(Render(9, r), "m_oGrossReportStruct.ucProcessCPUUsage          = 37%");
  // The low byte of 0x12345678 is 0x78, which is 120.
  EXPECT_EQ(Render(31, r), "m_oGrossReportStruct.ulDisplayType                = 120 ");
  EXPECT_EQ(Render(3, r), "MOXINT m_bUseReport      = 0 ");
}

TEST(DumpRows, SmallBuffersCutTheTextAndTerminateIt) {
  FakeClock clock;
  CMoxReport r;
  r.m_oGrossReportStruct.ulInsideVideoRecvBRDetail = 0xFFFFFFFF;
  const std::string full = Render(51, r);  // the longest row's format
  // Size runs from room for the whole text and its terminator down to 1, where only the terminator
  // fits. The loop ends at 0, before the unsigned counter can wrap.
  for (size_t size = full.size() + 1; size >= 1; --size) {
    char text[128];
    std::memset(text, 'x', sizeof text);
    // The return value stays the full length however small the buffer is, as with snprintf, so a
    // result not below size tells the caller that the text was cut.
    EXPECT_EQ(RenderDumpRow(kDumpRows[50], r, text, size), full.size());
    EXPECT_EQ(std::string(text), full.substr(0, size - 1));
    // The first byte past the given size must keep its fill. The array has to be larger than the
    // full text plus its terminator for this index to exist at the largest size.
    EXPECT_EQ(text[size], 'x');
  }
}

}  // namespace
