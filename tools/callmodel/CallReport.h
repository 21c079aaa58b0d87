// One call's report as a reader has it, from a dump in the report module's
// log or from a 212-byte gross report: the records with the fields that the
// source held, and the seventeen histograms unpacked.
#ifndef MOXTRACE_TOOLS_CALLMODEL_CALLREPORT_H_
#define MOXTRACE_TOOLS_CALLMODEL_CALLREPORT_H_

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MoxTrace.h"
#include "report/Histograms.h"
#include "tools/callmodel/ReportFields.h"

namespace moxtrace::reading {

inline constexpr std::size_t kGrossRecordSize = sizeof(_NewGrossReportStruct);

enum class Origin : uint8_t { kDump, kRecord };

// FNV-1a, 64 bits: small, fixed for all time, and enough to tell the calls
// of a fleet apart (a row's key adds the file and the offset).
inline constexpr uint64_t kSourceHashSeed = 0xcbf29ce484222325u;
inline uint64_t HashSourceBytes(uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  return hash;
}

struct CallReport {
  Origin origin = Origin::kRecord;
  std::string file;     // as named by the reader's caller; may be empty
  uint64_t offset = 0;  // of the dump's first record, or of the 212 bytes
  std::string time;     // "HH:MM:SS.mmm" of the dump's first row; empty if unknown

  // Values, valid where the matching bit is set; everything else is zero.
  _NewGrossReportStruct gross{};
  _NeedTempDataStruct temp{};
  int32_t flags[kFlagCount] = {};
  std::bitset<kGrossFieldCount> hasGross;
  std::bitset<kTempFieldCount> hasTemp;
  std::bitset<kFlagCount> hasFlag;

  // Dump rows (1 to 204) that were not there, or did not parse.
  std::vector<int> missingRows;
  std::vector<int> unreadableRows;

  // A hash of the source's bytes (the dump's trace lines, or the record's
  // 212 bytes): equal sources give equal hashes, in every run and for every
  // copy of the call.
  uint64_t sourceHash = kSourceHashSeed;

  std::optional<uint32_t> Gross(std::size_t field) const;
  std::optional<uint32_t> Temp(std::size_t field) const;
  std::optional<int32_t> Flag(std::size_t flag) const;
};

// The report of a raw gross report, `kGrossRecordSize` little-endian bytes:
// every gross-report field and nothing else.
CallReport ReadGrossRecord(const unsigned char* bytes);
CallReport ReadGrossRecord(const _NewGrossReportStruct& record);

struct Bucket {
  uint32_t min = 0;
  std::optional<uint32_t> max;  // nullopt for the open top bucket
  std::string label;            // "0-3", "3", ">=31"
  // The byte of the gross report's word; nullopt where the word holds no
  // samples or was never computed.
  std::optional<uint32_t> percent;
  std::optional<uint32_t> count;  // from the working record, when known
  // The share to show: from the exact counts where the dump holds them
  // (whole percentages that add to 100, see ExactShares), else the word's
  // byte, which was cut down on its own.
  std::optional<uint32_t> share;
};

// Whether a histogram holds anything to show.
enum class HistogramState : uint8_t {
  kUnknown,  // the source does not hold it (a dump cut short)
  kNoData,   // it holds no samples, or was never computed: see noData
  kData,
};

struct HistogramView {
  report::HistogramId id{};
  const char* name = "";   // the gross-report word's field name
  const char* title = "";  // for people: "Video receive loss"
  const char* unit = "";   // of the sample values: "%", "ms", "fps", ...
  std::optional<uint32_t> word;
  // The number of samples, where the source holds it: the working record of
  // a dump, or the gross report's copy of the count. A raw record's copy for
  // the inside send bit rate holds the longest video gap instead when one
  // was reported, so that one count is unknown from a record.
  std::optional<uint32_t> samples;
  Bucket buckets[4];
  HistogramState state = HistogramState::kUnknown;
  const char* noData = "";  // why, with kNoData
  // With kNoData: the half of the final computation that packs it never
  // ran, so a raw record cannot hold it.
  bool neverComputed = false;
  bool exactShares = false;  // shares from the dump's counts
};

// Shares of four counts as whole percentages that add to 100: each share is
// cut down, then the ones with the largest remainders (the lower bucket on a
// tie) are raised by one until the four add to 100. All 0 when `total` is 0.
void ExactShares(const uint32_t counts[4], uint32_t total, uint32_t shares[4]);

// Whether the final computation ran for audio (some audio byte either way)
// and for video (some video packet either way); nullopt where the source
// does not hold the totals that decide it.
std::optional<bool> AudioComputed(const CallReport& report);
std::optional<bool> VideoComputed(const CallReport& report);

HistogramView ViewHistogram(const CallReport& report, report::HistogramId id);

// All seventeen, for the outputs that look at each more than once.
using HistogramViews = std::array<HistogramView, report::kHistogramCount>;
HistogramViews ViewHistograms(const CallReport& report);

// The named bits of an error word, most significant first, as the dump
// labels them; bits outside these stay in the word and are not named.
struct NamedBit {
  std::string_view name;
  uint32_t mask;
  bool set;
};
std::vector<NamedBit> AudioErrorBits(uint32_t word);
std::vector<NamedBit> VideoErrorBits(uint32_t word);

}  // namespace moxtrace::reading

#endif  // MOXTRACE_TOOLS_CALLMODEL_CALLREPORT_H_
