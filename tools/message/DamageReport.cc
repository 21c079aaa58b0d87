// Wording of damage reports.
#include "tools/message/DamageReport.h"

#include <cstring>

#include "tools/message/FormatText.h"

namespace moxtrace::tools {
namespace {

using Problem = ScanEvent::Problem;
using Resume = ScanEvent::Resume;

// A variadic call does not convert its arguments to match the format, and uint64_t is unsigned
// long on some platforms, so each number for %llu is cast first.
unsigned long long Wide(uint64_t n) { return static_cast<unsigned long long>(n); }

std::string WhatWasWrong(const ScanEvent& damage, uint64_t recordsBefore) {
  if (damage.problem != Problem::kWrongKey && damage.records > 0) {
    // Another key's records, then damage: both are said.
    ScanEvent rest = damage;
    rest.records = 0;
    return FormatText("%llu more %s not deciphering under this key, then ",
                      Wide(damage.records), damage.records == 1 ? "record" : "records") +
           WhatWasWrong(rest, recordsBefore);
  }
  switch (damage.problem) {
    case Problem::kWrongKey:
      if (damage.resume == Resume::kFraming && damage.offset == 0 && recordsBefore == 0) {
        // The words of a file of which no record deciphers, which scripts know.
        return FormatText(
            "the first record does not decipher: the key is probably wrong (%llu records "
            "in a row frame but do not decipher)",
            Wide(damage.records));
      }
      if (damage.resume == Resume::kFraming) {
        return FormatText(
            "%llu records in a row frame but do not decipher: the key is probably wrong "
            "for this file from this offset",
            Wide(damage.records));
      }
      return FormatText("%llu more %s not deciphering under this key",
                        Wide(damage.records), damage.records == 1 ? "record" : "records");
    case Problem::kBadLength:
      return FormatText(
          "damaged record: length %llu is not a multiple of 8 from %llu to %llu",
          Wide(damage.length), Wide(trace::kMinRecordCipher),
          Wide(trace::kMaxRecordCipher));
    case Problem::kDoesNotDecipher:
      if (damage.offset == 0 && recordsBefore == 0 &&
          damage.resume != Resume::kNextRecord) {
        return "the first record does not decipher: the key is probably wrong";
      }
      return FormatText("damaged record of %llu bytes: it does not decipher",
                        Wide(damage.length));
    case Problem::kCutShort:
      if (damage.resume == Resume::kNextRecord) {
        return FormatText("torn record: %llu of its %llu bytes, then a whole record",
                          Wide(damage.size), Wide(damage.need));
      }
      return FormatText(
          damage.need == kLengthFieldSize
              ? "truncated record: the file ends after %llu of its %llu length bytes"
              : "truncated record: the file ends after %llu of its %llu bytes",
          Wide(damage.size), Wide(damage.need));
  }
  return "damaged record";
}

std::string WhereReadingGoesOn(const ScanEvent& damage) {
  switch (damage.resume) {
    case Resume::kNextRecord:
      return FormatText("; %llu bytes skipped, reading goes on at offset %llu",
                        Wide(damage.size), Wide(damage.offset + damage.size));
    case Resume::kEndOfStream:
      // A truncated record is all the stretch holds: nothing more to say.
      return damage.problem == Problem::kCutShort
                 ? std::string()
                 : FormatText("; no record in the %llu bytes to the end of the file",
                              Wide(damage.size));
    case Resume::kStopped:
      return "; reading of this file stops here (--strict)";
    case Resume::kFraming:
      return FormatText(
          "; reading goes on at offset %llu by the records' lengths, for those that "
          "decipher",
          Wide(damage.offset + damage.size));
  }
  return {};
}

}  // namespace

// The second part brings its own leading semicolon, or is empty for a record cut short by the end
// of the file, so the pieces join without separators.
std::string DescribeDamage(const ScanEvent& damage, uint64_t recordsBefore) {
  return FormatText("offset %llu: ", Wide(damage.offset)) +
         WhatWasWrong(damage, recordsBefore) + WhereReadingGoesOn(damage);
}

// `failure.error` must hold an errno value; strerror's text is copied into the result at once,
// since a later call may overwrite it.
std::string DescribeReadError(const ScanEvent& failure) {
  return FormatText("cannot read at offset %llu: %s",
                    static_cast<unsigned long long>(failure.offset),
                    std::strerror(failure.error));
}

}  // namespace moxtrace::tools
