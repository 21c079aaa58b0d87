// Reading a raw gross report, and unpacking the histograms and error words
// of a report however it was read.
#include "report/reading/CallReport.h"

#include <cstdio>

#include "report/reading/DumpLayout.h"

namespace moxtrace::reading {
namespace {

// Titles and units for people, in the order of the histogram table; the
// bounds come from the table itself.
constexpr struct {
  const char* title;
  const char* unit;
} kHistogramTexts[report::kHistogramCount] = {
    {"Audio send loss", "%"},
    {"Audio send jitter", "ms"},
    {"Audio send delay", "ms"},
    {"CPU usage", "%"},
    {"Packets per I-frame", "packets"},
    {"Video send level", "level"},
    {"Video send frame rate", "fps"},
    {"Inside video send bit rate", "kbit/s"},
    {"Actual video send bit rate", "kbit/s"},
    {"Video receive frame rate", "fps"},
    {"Inside video receive bit rate", "kbit/s"},
    {"Actual video receive bit rate", "kbit/s"},
    {"Video receive loss", "%"},
    {"Video send loss", "%"},
    {"Video receive jitter", "ms"},
    {"Video send jitter", "ms"},
    {"Video delay", "ms"},
};

// Measures how far the member lies from the start of a static zeroed record, since offsetof takes
// a member's name and not a pointer to member. The byte offset is the key by which GrossIndex and
// TempIndex find the field in their tables. The pointer must not be null.
template <typename Record, typename Field>
std::size_t OffsetOf(Field Record::*member) {
  static const Record probe{};
  return static_cast<std::size_t>(
      reinterpret_cast<const unsigned char*>(&(probe.*member)) -
      reinterpret_cast<const unsigned char*>(&probe));
}

// The index of a gross-report member in the field table; every member that
// the histogram table names is in it.
std::size_t GrossIndex(uint32_t _NewGrossReportStruct::*member) {
  // A member missing from the field table makes value() throw std::bad_optional_access, so a new
  // histogram entry needs its gross fields listed there too.
  return GrossFieldAt(OffsetOf(member)).value();
}

// Unlike GrossIndex, a member that is not in the table is an ordinary result here: ViewHistogram
// then leaves the sample count or bucket count unset.
std::optional<std::size_t> TempIndex(uint32_t _NeedTempDataStruct::*member) {
  const std::size_t offset = OffsetOf(member);
  for (std::size_t i = 0; i < kTempFieldCount; ++i) {
    if (kTempFields[i].offset == offset) {
      return i;
    }
  }
  return std::nullopt;
}

// Without a max the range is open-ended: min 16 gives ">=16". Equal bounds collapse to one number,
// and 0 with 3 gives "0-3". Two ten-digit numbers, the dash and the terminator take 22 bytes, so
// nothing is cut.
std::string RangeLabel(uint32_t min, std::optional<uint32_t> max) {
  char text[32];
  if (!max) {
    (void)std::snprintf(text, sizeof text, ">=%u", static_cast<unsigned>(min));
  } else if (*max == min) {
    (void)std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(min));
  } else {
    (void)std::snprintf(text, sizeof text, "%u-%u", static_cast<unsigned>(min),
                        static_cast<unsigned>(*max));
  }
  return text;
}

// The names run from the highest named bit down to bit 0. With three names the masks are 4, 2 and
// 1, so the word 5 sets the first and the third. The field name must exist, or value() throws.
std::vector<NamedBit> NameBits(const char* field, uint32_t word) {
  const std::size_t index = FindGrossField(field).value();
  const std::vector<std::string_view> names = ErrorBitNames(index);
  std::vector<NamedBit> bits;
  // An empty list gets mask 0, because size() - 1 would wrap around and make the shift undefined.
  // More than 32 names would overshift as well.
  uint32_t mask = names.empty() ? 0 : uint32_t{1} << (names.size() - 1);
  for (const std::string_view name : names) {
    bits.push_back({name, mask, (word & mask) != 0});
    mask >>= 1;
  }
  return bits;
}

// The share of samples in the lowest bucket, when the word is known and
// holds any sample (a word of a histogram with samples is never 0).
struct LowShare {
  bool known = false;
  std::optional<uint32_t> percent;
};

// Keeps two cases apart for JudgeCall: known without a percent is a histogram that took no
// samples, while not known means the report does not hold the word at all.
LowShare LowestBucketShare(const CallReport& report, report::HistogramId id) {
  const HistogramView view = ViewHistogram(report, id);
  LowShare share;
  share.known = view.word.has_value();
  if (view.word && *view.word != 0) {
    share.percent = view.buckets[0].percent;
  }
  return share;
}

}  // namespace

// The presence bit decides, not the value, so a stored 0 stays distinct from a field that the
// source did not hold.
std::optional<uint32_t> CallReport::Gross(std::size_t field) const {
  if (!hasGross.test(field)) {
    return std::nullopt;
  }
  return ReadField(&gross, kGrossFields[field]);
}

std::optional<uint32_t> CallReport::Temp(std::size_t field) const {
  if (!hasTemp.test(field)) {
    return std::nullopt;
  }
  return ReadField(&temp, kTempFields[field]);
}

std::optional<int32_t> CallReport::Flag(std::size_t flag) const {
  if (!hasFlag.test(flag)) {
    return std::nullopt;
  }
  return flags[flag];
}

// The buffer must reach the end of the furthest field in kGrossFields, as no length is passed to
// check against.
CallReport ReadGrossRecord(const unsigned char* bytes) {
  CallReport report;
  report.origin = Origin::kRecord;
  for (std::size_t i = 0; i < kGrossFieldCount; ++i) {
    const FieldInfo& field = kGrossFields[i];
    uint32_t value = 0;
    // The bytes are little-endian, so the walk starts at the last one, the most significant. A
    // two-byte field stored as 34 12 becomes 0x12, then 0x1234. This does not depend on the host's
    // byte order or on the buffer's alignment.
    for (std::size_t b = field.width; b-- > 0;) {
      value = value << 8 | bytes[field.offset + b];
    }
    WriteField(&report.gross, field, value);
    report.hasGross.set(i);
  }
  return report;
}

// The record already has the struct's layout, so it is copied whole and every field counts as
// held.
CallReport ReadGrossRecord(const _NewGrossReportStruct& record) {
  CallReport report;
  report.origin = Origin::kRecord;
  report.gross = record;
  report.hasGross.set();
  return report;
}

// The id indexes both the histogram table and the texts, so it must be below kHistogramCount.
// Whatever the report lacks stays unset in the view, while names, bounds and labels are always
// filled in.
HistogramView ViewHistogram(const CallReport& report, report::HistogramId id) {
  const report::Histogram& histogram = report::kHistograms[id];
  HistogramView view;
  view.id = id;
  const std::size_t wordField = GrossIndex(histogram.word);
  view.name = kGrossFields[wordField].name;
  view.title = kHistogramTexts[id].title;
  view.unit = kHistogramTexts[id].unit;
  view.word = report.Gross(wordField);

  if (const auto samples = TempIndex(histogram.samples)) {
    view.samples = report.Temp(*samples);
  }
  // Without the working record, the gross report's copy of the count, which
  // holds the count only while no gap time took its place.
  const bool copyHoldsCount =
      histogram.samplesCopy != nullptr &&
      histogram.samplesCopy != &_NewGrossReportStruct::ulInsideVideoSendBRSamples;
  // The null test in copyHoldsCount has to come before GrossIndex, which cannot take a null member
  // pointer.
  if (!view.samples && copyHoldsCount) {
    view.samples = report.Gross(GrossIndex(histogram.samplesCopy));
  }

  // Each bucket starts one above the end of the one before, so no value falls between two. Ends of
  // 3, 7 and 15 would give 0-3, 4-7, 8-15 and >=16; the fourth bucket keeps no max.
  uint32_t min = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    Bucket& bucket = view.buckets[i];
    bucket.min = min;
    if (i < 3) {
      bucket.max = histogram.lastOfBucket[i];
      min = histogram.lastOfBucket[i] + 1;
    }
    bucket.label = RangeLabel(bucket.min, bucket.max);
    if (view.word) {
      // The word packs four percentages, the lowest bucket in the top byte. 0x00640000 therefore
      // reads as 0, 100, 0 and 0.
      bucket.percent = *view.word >> (8 * (3 - i)) & 0xFFu;
    }
    if (const auto count = TempIndex(histogram.buckets[i])) {
      bucket.count = report.Temp(*count);
    }
  }
  return view;
}

std::vector<NamedBit> AudioErrorBits(uint32_t word) {
  return NameBits("ulAudioErr", word);
}

std::vector<NamedBit> VideoErrorBits(uint32_t word) {
  return NameBits("ulVideoErr", word);
}

// The bucket range and the thresholds are repeated in JudgeCall's comparisons and in the verdict
// line of WriteTextSummary; a change to one must reach all three.
const char* VerdictRule() {
  return "Judged by the share of samples in the lowest loss bucket (0-3 % of packets "
         "lost) of audio send loss and of video receive loss, the lower of the two: "
         "good at 95 % or more, fair at 70 % or more, poor below 70 %. A histogram "
         "without samples is left out; a call with neither, or with a loss histogram "
         "missing from its source, is not judged.";
}

// Takes the worse of the two loss shares: audio 97 and video 80 give 80, which is fair. With
// samples on one side only, that side decides alone. On the early return the share stays unset,
// which WriteTextSummary uses to choose its wording.
Verdict JudgeCall(const CallReport& report) {
  const LowShare audio = LowestBucketShare(report, report::kAudioSendLoss);
  const LowShare video = LowestBucketShare(report, report::kVideoRecvLoss);
  Verdict verdict;
  verdict.text = "not judged";
  if (!audio.known || !video.known || (!audio.percent && !video.percent)) {
    return verdict;
  }
  // Starting at 100 also caps the result, since a share byte above 100 never replaces it.
  uint32_t worst = 100;
  for (const LowShare& share : {audio, video}) {
    if (share.percent && *share.percent < worst) {
      worst = *share.percent;
    }
  }
  verdict.share = worst;
  if (worst >= 95) {
    verdict.rating = Rating::kGood;
    verdict.text = "good";
  } else if (worst >= 70) {
    verdict.rating = Rating::kFair;
    verdict.text = "fair";
  } else {
    verdict.rating = Rating::kPoor;
    verdict.text = "poor";
  }
  return verdict;
}

}  // namespace moxtrace::reading
