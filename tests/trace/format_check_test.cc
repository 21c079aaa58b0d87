// A host's format with a %n conversion, in any spelling of either C
// runtime, is refused before formatting; every other format goes through.
#include <gtest/gtest.h>

#include "trace/FormatCheck.h"

namespace moxtrace::trace {
namespace {

TEST(FormatCheck, FindsEveryCountConversionAndNothingElse) {
  const struct {
    const char* format;
    bool stores;
  } cases[] = {
      {"%n", true},
      {"count %d%n", true},
      {"%hn %hhn %ln %lln %jn %zn %tn", true},
      {"%I64n", true},
      {"%I32n", true},
      {"%-5n", true},
      {"%*n", true},
      {"%.3n", true},
      {"%1$n", true},  // a positional argument, as glibc reads it
      {"", false},
      {"no conversions", false},
      {"100%%n", false},
      {"%%%n", true},
      {"%d %s %I64d %ls %p", false},
      {"%", false},
      {"trailing %", false},
      {"%5%n", true},  // refused too: a runtime may read "%5%" as a percent sign
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(StoresCharacterCount(c.format), c.stores);
  }
}

}  // namespace
}  // namespace moxtrace::trace
