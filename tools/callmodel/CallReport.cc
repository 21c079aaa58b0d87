// Reading a raw gross report, and unpacking the histograms and error words
// of a report however it was read.
#include "tools/callmodel/CallReport.h"

#include <array>
#include <cstdio>

#include "tools/callmodel/DumpLayout.h"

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
    {"Video send bit rate (inside)", "kbit/s"},
    {"Video send bit rate (actual)", "kbit/s"},
    {"Video receive frame rate", "fps"},
    {"Video receive bit rate (inside)", "kbit/s"},
    {"Video receive bit rate (actual)", "kbit/s"},
    {"Video receive loss", "%"},
    {"Video send loss", "%"},
    {"Video receive jitter", "ms"},
    {"Video send jitter", "ms"},
    {"Video delay", "ms"},
};

// Turns a pointer to member into a byte offset by measuring it on a zeroed static object, since
// offsetof needs a member's name and the histogram table supplies only pointers. The offset is the
// key by which GrossIndex and TempIndex match a member to its row in the field tables.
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
  // A member that the field table lacks makes value() throw std::bad_optional_access instead of
  // giving a wrong index.
  return GrossFieldAt(OffsetOf(member)).value();
}

// A linear search, run only while FieldsOf builds its table. Unlike GrossIndex it allows a member
// without a row: the empty result leaves that sample or bucket count unknown in ViewHistogram.
std::optional<std::size_t> TempIndex(uint32_t _NeedTempDataStruct::*member) {
  const std::size_t offset = OffsetOf(member);
  for (std::size_t i = 0; i < kTempFieldCount; ++i) {
    if (kTempFields[i].offset == offset) {
      return i;
    }
  }
  return std::nullopt;
}

// No maximum means the open top bucket, and a bucket of one value shows just that value. The
// longest possible text, two ten-digit numbers and a dash, is 21 characters, so the buffer of 32
// cannot cut it off.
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

// Pairs the names that the dump prints for an error word with its low bits. The first name gets
// the highest of them: with three names and a word of 5 the masks are 4, 2 and 1, and the bits
// come out set, clear, set. The mask is 32 bits wide, so there must be no more than 32 names.
std::vector<NamedBit> NameBits(const char* field, uint32_t word) {
  const std::size_t index = FindGrossField(field).value();
  const std::vector<std::string_view> names = ErrorBitNames(index);
  std::vector<NamedBit> bits;
  // With no names, size() - 1 would wrap round to a huge shift, hence the separate case.
  uint32_t mask = names.empty() ? 0 : uint32_t{1} << (names.size() - 1);
  for (const std::string_view name : names) {
    bits.push_back({name, mask, (word & mask) != 0});
    mask >>= 1;
  }
  return bits;
}

// A three-way "or": one non-zero value settles it even when the other is unknown, but "no" needs
// both. So (5, unknown) is true, (0, 0) is false and (0, unknown) is nullopt.
std::optional<bool> AnyNonZero(std::optional<uint32_t> a, std::optional<uint32_t> b) {
  if (a.value_or(0) != 0 || b.value_or(0) != 0) {
    return true;
  }
  if (a.has_value() && b.has_value()) {
    return false;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint32_t> CallReport::Gross(std::size_t field) const {
  // The bit has to be asked first, because a field that the source lacked is stored as 0 and would
  // pass for a real zero. test() throws std::out_of_range for an index past the table.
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

// Needs kGrossRecordSize readable bytes at `bytes`. Going through the field table byte by byte
// makes the result independent of the host's byte order and of the pointer's alignment.
CallReport ReadGrossRecord(const unsigned char* bytes) {
  CallReport report;
  report.origin = Origin::kRecord;
  for (std::size_t i = 0; i < kGrossFieldCount; ++i) {
    const FieldInfo& field = kGrossFields[i];
    uint32_t value = 0;
    // Runs from the field's last byte down to its first, so the most significant one enters first:
    // the bytes 34 12 00 00 (hex) give 0x1234. The decrement sits in the condition because an
    // unsigned b could never fall below 0 to end the loop.
    for (std::size_t b = field.width; b-- > 0;) {
      value = value << 8 | bytes[field.offset + b];
    }
    WriteField(&report.gross, field, value);
    report.hasGross.set(i);
  }
  report.sourceHash = HashSourceBytes(
      kSourceHashSeed,
      std::string_view(reinterpret_cast<const char*>(bytes), kGrossRecordSize));
  return report;
}

CallReport ReadGrossRecord(const _NewGrossReportStruct& record) {
  CallReport report;
  report.origin = Origin::kRecord;
  report.gross = record;
  report.hasGross.set();
  // Hashes the struct as it lies in memory. On a little-endian host those are the raw record's
  // bytes, so both overloads give one call the same hash.
  report.sourceHash = HashSourceBytes(
      kSourceHashSeed,
      std::string_view(reinterpret_cast<const char*>(&record), kGrossRecordSize));
  return report;
}

// `total` must be the sum of the counts; ShareOut checks that before it calls. Counts of 1, 2, 4
// and 0 out of 7 are cut down to 14, 28, 57 and 0 with remainders 2, 4, 1 and 0; that makes 99, so
// the second share rises to 29.
void ExactShares(const uint32_t counts[4], uint32_t total, uint32_t shares[4]) {
  uint64_t remainders[4] = {};
  uint32_t given = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Widened first, as a count above 42,949,672 times 100 no longer fits 32 bits.
    const uint64_t scaled = uint64_t{counts[i]} * 100;
    shares[i] = total == 0 ? 0 : static_cast<uint32_t>(scaled / total);
    remainders[i] = total == 0 ? 0 : scaled % total;
    given += shares[i];
  }
  // Four remainders, each below `total`, add up to less than four totals, so at most three points
  // are missing and the loop ends soon.
  while (total != 0 && given < 100) {
    std::size_t largest = 0;
    for (std::size_t i = 1; i < 4; ++i) {
      if (remainders[i] > remainders[largest]) {
        largest = i;
      }
    }
    shares[largest] += 1;
    // Clearing the remainder keeps a share from being raised twice.
    remainders[largest] = 0;
    given += 1;
  }
}

// The field indexes are looked up by name once, on the first call, and kept. VideoComputed works
// the same way on packets.
std::optional<bool> AudioComputed(const CallReport& report) {
  static const std::size_t sent = FindGrossField("ulAudioBytesSend").value();
  static const std::size_t received = FindGrossField("ulAudioBytesRecv").value();
  return AnyNonZero(report.Gross(sent), report.Gross(received));
}

std::optional<bool> VideoComputed(const CallReport& report) {
  static const std::size_t sent = FindGrossField("ulVideoPacketsSend").value();
  static const std::size_t received = FindGrossField("ulVideoPacketsRecv").value();
  return AnyNonZero(report.Gross(sent), report.Gross(received));
}

namespace {

// Decides what a histogram holds. The dump's counts are exact; without
// them, a word of 0 from a computation that ran proves there were no
// samples (a word with samples has a share of at least 25 % somewhere).
void ShareOut(const report::Histogram& histogram, const CallReport& report,
              HistogramView& view) {
  // Stays nullopt when the source lacks the totals. Comparing that with true or with false gives
  // "not equal" both times, so an undecided computation takes neither of those branches below.
  const std::optional<bool> computed = histogram.side == report::Side::kAudio
                                           ? AudioComputed(report)
                                           : VideoComputed(report);
  const char* notComputed = histogram.side == report::Side::kAudio
                                ? "not computed: no audio byte went either way"
                                : "not computed: no video packet went either way";
  uint32_t counts[4] = {};
  // Wider than the counts, so that a sum past 32 bits cannot wrap round and match the sample count
  // by accident.
  uint64_t sum = 0;
  bool countsKnown = view.samples.has_value();
  for (std::size_t i = 0; i < 4; ++i) {
    countsKnown = countsKnown && view.buckets[i].count.has_value();
    counts[i] = view.buckets[i].count.value_or(0);
    sum += counts[i];
  }
  // Counts that do not add up to the sample count are not used; the histogram then falls back on
  // the packed word. The left side also guards the dereference, being false when there is no
  // sample count.
  countsKnown = countsKnown && sum == *view.samples;
  // The half of the final computation that packs it never ran: the word
  // holds nothing, from a dump (whatever its working record counted) as
  // from a record.
  if (computed == false) {
    for (Bucket& bucket : view.buckets) {
      bucket.percent.reset();
    }
    view.state = HistogramState::kNoData;
    view.noData = notComputed;
    view.neverComputed = true;
    return;
  }
  if (countsKnown) {
    if (*view.samples == 0) {
      view.state = HistogramState::kNoData;
      view.noData = "no samples";
    } else {
      view.state = HistogramState::kData;
      view.exactShares = true;
      uint32_t shares[4];
      // The sample count equals the sum of the counts here, which is what ExactShares needs to
      // reach 100.
      ExactShares(counts, *view.samples, shares);
      for (std::size_t i = 0; i < 4; ++i) {
        view.buckets[i].share = shares[i];
      }
    }
    // A word that the computation left alone says nothing of its own.
    if (computed != true || view.word == 0u) {
      for (Bucket& bucket : view.buckets) {
        bucket.percent.reset();
      }
    }
    return;
  }
  if (!view.word) {
    return;  // kUnknown
  }
  if (*view.word == 0) {
    // The four zero bytes are no measured percentages, so they are dropped before the state is
    // decided. If it is unknown whether the computation ran, the state stays kUnknown.
    for (Bucket& bucket : view.buckets) {
      bucket.percent.reset();
    }
    if (computed == true) {
      view.state = HistogramState::kNoData;
      view.noData = "no samples";
      view.samples = 0u;
    } else if (computed == false) {
      view.state = HistogramState::kNoData;
      view.noData = notComputed;
      view.neverComputed = true;
    }
    return;
  }
  // A non-zero word without usable counts: its bytes are shown as they stand, exactShares stays
  // false, and the shares may add to a little under 100.
  view.state = HistogramState::kData;
  for (Bucket& bucket : view.buckets) {
    bucket.share = bucket.percent;
  }
}

}  // namespace

namespace {

// Where each histogram's fields lie in the field tables, found once.
struct HistogramFields {
  std::string labels[4];
  std::size_t word;
  std::optional<std::size_t> samples;
  std::optional<std::size_t> buckets[4];
  std::optional<std::size_t> copy;
};

// The table is built on the first call, and C++ makes that initialisation thread-safe. It is never
// freed, so the returned reference holds until the program ends. `id` is used as an index
// unchecked and must be below kHistogramCount.
const HistogramFields& FieldsOf(report::HistogramId id) {
  static const auto* const table = [] {
    auto* fields = new std::array<HistogramFields, report::kHistogramCount>();
    for (std::size_t i = 0; i < report::kHistogramCount; ++i) {
      const report::Histogram& histogram = report::kHistograms[i];
      HistogramFields& f = (*fields)[i];
      f.word = GrossIndex(histogram.word);
      f.samples = TempIndex(histogram.samples);
      for (std::size_t b = 0; b < 4; ++b) {
        f.buckets[b] = TempIndex(histogram.buckets[b]);
      }
      // A null pointer to member must not reach OffsetOf, which would apply it to an object;
      // `copy` stays empty instead.
      if (histogram.samplesCopy != nullptr) {
        f.copy = GrossIndex(histogram.samplesCopy);
      }
      uint32_t min = 0;
      for (std::size_t b = 0; b < 4; ++b) {
        const std::optional<uint32_t> max =
            b < 3 ? std::optional<uint32_t>(histogram.lastOfBucket[b]) : std::nullopt;
        f.labels[b] = RangeLabel(min, max);
        // Each bucket starts one above the last value of the one before: bounds of 3, 10 and 30
        // give "0-3", "4-10", "11-30" and ">=31".
        min = b < 3 ? histogram.lastOfBucket[b] + 1 : min;
      }
    }
    return fields;
  }();
  return (*table)[id];
}

}  // namespace

HistogramView ViewHistogram(const CallReport& report, report::HistogramId id) {
  const report::Histogram& histogram = report::kHistograms[id];
  const HistogramFields& fields = FieldsOf(id);
  HistogramView view;
  view.id = id;
  const std::size_t wordField = fields.word;
  view.name = kGrossFields[wordField].name;
  view.title = kHistogramTexts[id].title;
  view.unit = kHistogramTexts[id].unit;
  view.word = report.Gross(wordField);

  if (fields.samples) {
    view.samples = report.Temp(*fields.samples);
  }
  // Without the working record, the gross report's copy of the count, which
  // holds the count only while no gap time took its place.
  const bool copyHoldsCount =
      histogram.samplesCopy != nullptr &&
      histogram.samplesCopy != &_NewGrossReportStruct::ulInsideVideoSendBRSamples;
  // The working record's count wins when there is one. copyHoldsCount implies that samplesCopy is
  // set, so FieldsOf has filled `copy` and it can be dereferenced.
  if (!view.samples && copyHoldsCount) {
    view.samples = report.Gross(*fields.copy);
  }

  uint32_t min = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    Bucket& bucket = view.buckets[i];
    bucket.min = min;
    if (i < 3) {
      bucket.max = histogram.lastOfBucket[i];
      min = histogram.lastOfBucket[i] + 1;
    }
    bucket.label = fields.labels[i];
    if (view.word) {
      // The lowest bucket sits in the word's top byte: 0x5A0A0000 unpacks to 90, 10, 0 and 0.
      bucket.percent = *view.word >> (8 * (3 - i)) & 0xFFu;
    }
    if (fields.buckets[i]) {
      bucket.count = report.Temp(*fields.buckets[i]);
    }
  }
  // Has to come last: it judges the word, the sample count and the bucket counts filled in above,
  // and may clear the percentages again.
  ShareOut(histogram, report, view);
  return view;
}

HistogramViews ViewHistograms(const CallReport& report) {
  HistogramViews views;
  for (std::size_t id = 0; id < report::kHistogramCount; ++id) {
    // A view's position is its histogram's id, so callers can index the result by id.
    views[id] = ViewHistogram(report, static_cast<report::HistogramId>(id));
  }
  return views;
}

std::vector<NamedBit> AudioErrorBits(uint32_t word) {
  return NameBits("ulAudioErr", word);
}

std::vector<NamedBit> VideoErrorBits(uint32_t word) {
  return NameBits("ulVideoErr", word);
}

}  // namespace moxtrace::reading
