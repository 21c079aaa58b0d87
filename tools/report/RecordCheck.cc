// The checks, on the little-endian bytes as the file holds them.
#include "tools/report/RecordCheck.h"

#include <cstddef>
#include <cstdint>

#include "MoxTrace.h"
#include "report/Histograms.h"
#include "tools/message/FormatText.h"
#include "trace/Coding.h"

namespace moxtrace::tools {
namespace {

// Tests the bytes of a gross report in place and words the first rule they break. The ranges that
// must be zero come first, then each histogram word with its copied sample count, then the resend
// share; the first failure returns, so later ones go unreported. Histograms name their fields by
// member pointers, which OffsetOf turns into byte offsets for Word to read as little-endian
// numbers. No length is checked, so the caller must pass a whole record.
template <typename Field>
std::size_t OffsetOf(Field _NewGrossReportStruct::*member) {
  static const _NewGrossReportStruct probe{};
  return static_cast<std::size_t>(
      reinterpret_cast<const unsigned char*>(&(probe.*member)) -
      reinterpret_cast<const unsigned char*>(&probe));
}

uint32_t Word(const unsigned char* bytes, std::size_t at) {
  return trace::DecodeFixed32(bytes + at);
}

}  // namespace

std::string GrossRecordProblem(const unsigned char* bytes) {
  // Bytes that nothing writes: the reserved ones, the four fields the
  // library never fills, and ulDisplayType above its low byte.
  const struct {
    std::size_t from;
    std::size_t to;  // exclusive
  } zeros[] = {{0x1A, 0x1C}, {0x24, 0x34}, {0x49, 0x4C}, {0xAB, 0xAC}, {0xC3, 0xC4}};
  for (const auto& range : zeros) {
    for (std::size_t at = range.from; at < range.to; ++at) {
      if (bytes[at] != 0) {
        return FormatText("byte 0x%02zx is %u where a gross report always holds 0", at,
                          static_cast<unsigned>(bytes[at]));
      }
    }
  }
  for (const report::Histogram& histogram : report::kHistograms) {
    const std::size_t at = OffsetOf(histogram.word);
    const uint32_t word = Word(bytes, at);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const unsigned share = bytes[at + i];
      if (share > 100) {
        return FormatText("the histogram word at 0x%02zx holds a share of %u %%", at,
                          share);
      }
      sum += share;
    }
    // Four shares that each lose less than 1 lose less than 4 together, so a whole sum is at most
    // 3 short: counts of 1, 1, 1 and 10 in 13 give 7, 7, 7 and 76, which add to 97. A word of 0
    // skips this test.
    if (word != 0 && (sum < 97 || sum > 100)) {
      return FormatText("the shares of the histogram word at 0x%02zx add to %u %%", at,
                        sum);
    }
    if (histogram.samplesCopy == nullptr) {
      continue;
    }
    const std::size_t copyAt = OffsetOf(histogram.samplesCopy);
    const uint32_t copy = Word(bytes, copyAt);
    const bool gapMayStand =
        histogram.samplesCopy == &_NewGrossReportStruct::ulInsideVideoSendBRSamples;
    // A word of 0 with a count of 12 fails, except for the inside send bit rate; a nonzero word
    // with a count of 0 fails for that one too.
    if ((word == 0 && copy != 0 && !gapMayStand) || (word != 0 && copy == 0)) {
      return FormatText(
          "the sample count at 0x%02zx is %u for a histogram word of 0x%08x", copyAt,
          static_cast<unsigned>(copy), static_cast<unsigned>(word));
    }
  }
  const std::size_t resend = OffsetOf(&_NewGrossReportStruct::ucResendUsage);
  if (bytes[resend] > 100) {
    return FormatText("the resend share is %u %%", static_cast<unsigned>(bytes[resend]));
  }
  return {};
}

}  // namespace moxtrace::tools
