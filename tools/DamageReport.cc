// Wording of damage reports.
#include "tools/DamageReport.h"

#include <cstdarg>
#include <cstdio>

namespace moxtrace::tools {
namespace {

using Problem = ScanEvent::Problem;
using Resume = ScanEvent::Resume;

#if defined(__GNUC__)
// The compiler checks the arguments against the format here, so each number must have exactly the
// type its %llu names.
__attribute__((format(printf, 1, 2)))
#endif
std::string
Format(const char* format, ...) {
  // Longer text would be cut by vsnprintf but still terminated. The longest message, with three
  // 20-digit numbers, takes 116 characters and fits.
  char text[160];
  va_list args;
  va_start(args, format);
  // The analyzer loses track of va_start here now and then.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  (void)std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// uint64_t is unsigned long on some platforms and unsigned long long on others; the cast makes
// %llu right on both.
unsigned long long Wide(uint64_t n) { return static_cast<unsigned long long>(n); }

std::string WhatWasWrong(const ScanEvent& damage, uint64_t recordsBefore) {
  switch (damage.problem) {
    case Problem::kBadLength:
      return Format(
          "damaged record: length %llu is not a multiple of 8 from %llu to %llu",
          Wide(damage.length), Wide(trace::kMinRecordCipher),
          Wide(trace::kMaxRecordCipher));
    case Problem::kDoesNotDecipher:
      // The key is blamed only when nothing speaks for it: a record read before, or a whole one
      // found after the damage, shows that the key works.
      if (damage.offset == 0 && recordsBefore == 0 &&
          damage.resume != Resume::kNextRecord) {
        return "the first record does not decipher: the key is probably wrong";
      }
      return Format("damaged record of %llu bytes: it does not decipher",
                    Wide(damage.length));
    case Problem::kCutShort:
      if (damage.resume == Resume::kNextRecord) {
        return Format("torn record: %llu of its %llu bytes, then a whole record",
                      Wide(damage.size), Wide(damage.need));
      }
      // When even the length field is incomplete, `need` is the size of that field: 2 of 4 gives
      // "2 of its 4 length bytes". Both formats take the same two arguments.
      return Format(
          damage.need == kLengthFieldSize
              ? "truncated record: the file ends after %llu of its %llu length bytes"
              : "truncated record: the file ends after %llu of its %llu bytes",
          Wide(damage.size), Wide(damage.need));
  }
  // Reached only by a value outside the enumerators. Without a default case, compilers can warn
  // when a new one is not handled.
  return "damaged record";
}

std::string WhereReadingGoesOn(const ScanEvent& damage) {
  switch (damage.resume) {
    case Resume::kNextRecord:
      // Damage at offset 100 with a size of 36 gives "36 bytes skipped, reading goes on at offset
      // 136".
      return Format("; %llu bytes skipped, reading goes on at offset %llu",
                    Wide(damage.size), Wide(damage.offset + damage.size));
    case Resume::kEndOfStream:
      // A truncated record is all the stretch holds: nothing more to say.
      return damage.problem == Problem::kCutShort
                 ? std::string()
                 : Format("; no record in the %llu bytes to the end of the file",
                          Wide(damage.size));
    case Resume::kStopped:
      return "; reading of this file stops here (--strict)";
  }
  return {};
}

}  // namespace

std::string DescribeDamage(const ScanEvent& damage, uint64_t recordsBefore) {
  // The last part brings its own "; ", so the message also reads well when that part is empty.
  return Format("offset %llu: ", Wide(damage.offset)) +
         WhatWasWrong(damage, recordsBefore) + WhereReadingGoesOn(damage);
}

}  // namespace moxtrace::tools
