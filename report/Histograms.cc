// Packing the four-bucket histograms.
#include "report/Histograms.h"

namespace moxtrace::report {

uint32_t PackPercentWord(uint32_t samples, const uint32_t (&buckets)[4]) {
  uint32_t word = 0;
  for (const uint32_t count : buckets) {
    // Every bucket holds at most `samples`, so a share is 0 to 100; its byte
    // is taken on its own all the same, so that no share can reach the next.
    const uint64_t percent = uint64_t{count} * 100 / samples;
    word = (word << 8) | static_cast<uint8_t>(percent);
  }
  return word;
}

void PackHistogram(const Histogram& histogram, const _NeedTempDataStruct& temp,
                   _NewGrossReportStruct& gross) {
  const uint32_t samples = temp.*histogram.samples;
  if (samples == 0) {
    return;
  }
  const uint32_t buckets[4] = {temp.*histogram.buckets[0], temp.*histogram.buckets[1],
                               temp.*histogram.buckets[2], temp.*histogram.buckets[3]};
  gross.*histogram.word = PackPercentWord(samples, buckets);
  if (histogram.samplesCopy != nullptr) {
    gross.*histogram.samplesCopy = samples;
  }
  if (histogram.mean != nullptr) {
    gross.*histogram.mean = static_cast<uint8_t>(temp.*histogram.total / samples);
  }
}

}  // namespace moxtrace::report
