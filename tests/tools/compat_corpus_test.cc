// The compatibility corpus: logs, rotated sets, dumps and raw gross reports
// that an earlier moxlog read, and what it wrote for each. Today's moxlog
// must write the same: the trace lines, the messages and the exit status
// byte for byte; the report's JSON and CSV may only gain fields and columns
// (after the old ones, which keep their names, places and values).
//
// The inputs (data/compat/inputs) never change. An expected output
// (data/compat/expected/<case>.{out,err,status}) changes only in a commit
// that says which behaviour changed and why; to write them anew from the
// moxlog just built:
//   MOXTRACE_COMPAT_REWRITE=1 build/release/tests/tools/bin/moxlog_test/moxlog_test
//     --gtest_filter='Cases/CompatCorpus.*'
// (one command line).
//
// moxlog.exe is held to the same files under Wine (moxlog_exe_test, the
// suite MoxlogExe), but for the cases that need a regular expression, which
// its --grep refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "tools/CsvCells.h"
#include "tools/MoxlogRun.h"
#include "tools/TestLogs.h"

namespace moxtrace::testing {
namespace {

namespace fs = std::filesystem;

// How an output is held to the one it was.
enum class Kept {
  kBytes,       // exactly
  kJsonFields,  // each line an object with at least the old fields, equal
  kCsvColumns,  // the old columns first, equal, new ones only after them
};

struct CompatCase {
  const char* name;
  std::vector<std::string> args;
  Kept kept = Kept::kBytes;
  const char* input = nullptr;  // standard input, from the corpus; else none
  bool regex = false;           // its --grep is a regular expression
};

std::vector<CompatCase> AllCases() {
  return {
      {"plain", {"decode", "audio_engine.log"}},
      {"plain_json", {"decode", "--json", "audio_engine.log"}},
      {"damaged", {"decode", "damaged.log"}},
      {"damaged_json", {"decode", "--json", "damaged.log"}},
      {"damaged_strict", {"decode", "--strict", "damaged.log"}},
      {"damaged_stdin", {"decode", "-"}, Kept::kBytes, "damaged.log"},
      {"several_files",
       {"decode", "--threads", "3", "audio_engine.log", "empty.log", "damaged.log",
        "missing.log", "audio_engine.log"}},
      {"filtered",
       {"decode", "--grep", "record [3-9]", "--since", "10:00:04", "--until", "10:00:08",
        "damaged.log"},
       Kept::kBytes,
       nullptr,
       /*regex=*/true},
      {"key_changed", {"decode", "key_changed.log"}},
      {"key_changed_json", {"decode", "--json", "key_changed.log"}},
      {"rotated", {"decode", "--rotated", "rotated/app.log"}},
      {"rotated_json", {"decode", "--rotated", "--json", "rotated/app.log"}},
      {"rotated_gap", {"decode", "--rotated", "gap/app.log"}},
      {"dump_decoded", {"decode", "report_calls.log"}},
      {"dump_json", {"report", "--json", "report_calls.log"}, Kept::kJsonFields},
      {"dump_csv", {"report", "--csv", "report_calls.log"}, Kept::kCsvColumns},
      {"records_json", {"report", "--record", "--json", "calls.rec"}, Kept::kJsonFields},
      {"records_csv", {"report", "--record", "--csv", "calls.rec"}, Kept::kCsvColumns},
      {"records_of_a_log",
       {"report", "--record", "--json", "damaged.log"},
       Kept::kJsonFields},
  };
}

const std::vector<CompatCase>& Cases() {
  static const std::vector<CompatCase> cases = [] {
    std::vector<CompatCase> all = AllCases();
#ifdef MOXLOG_GREP_FIXED_STRINGS
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const CompatCase& c) { return c.regex; }),
              all.end());
#endif
    return all;
  }();
  return cases;
}

// The case's name, for gtest's messages.
void PrintTo(const CompatCase& c, std::ostream* os) { *os << c.name; }

fs::path CorpusDir() { return fs::path(MOXTRACE_COMPAT_DATA); }

// Every field of `old` is in `now`, with the same value; objects within are
// held to the same rule, and so are the elements of an array, which may
// only gain elements after the old ones; anything else must be equal.
void ExpectFieldsKept(const nlohmann::json& old, const nlohmann::json& now,
                      const std::string& where) {
  if (old.is_array()) {
    ASSERT_TRUE(now.is_array()) << where;
    ASSERT_GE(now.size(), old.size()) << where;
    for (std::size_t i = 0; i < old.size(); ++i) {
      ExpectFieldsKept(old[i], now[i], where + "[" + std::to_string(i) + "]");
    }
    return;
  }
  if (!old.is_object()) {
    EXPECT_EQ(now, old) << where;
    return;
  }
  ASSERT_TRUE(now.is_object()) << where;
  for (const auto& [key, value] : old.items()) {
    ASSERT_TRUE(now.contains(key)) << where << ": the field " << key << " is gone";
    std::string inner = where;
    inner.append(".").append(key);
    ExpectFieldsKept(value, now[key], inner);
  }
}

void ExpectKept(Kept kept, const std::string& old, const std::string& now) {
  if (kept == Kept::kBytes) {
    EXPECT_EQ(now, old);
    return;
  }
  const std::vector<std::string> oldLines = OutputLines(old);
  const std::vector<std::string> nowLines = OutputLines(now);
  ASSERT_EQ(nowLines.size(), oldLines.size()) << now;
  for (std::size_t i = 0; i < oldLines.size(); ++i) {
    const std::string where = "line " + std::to_string(i + 1);
    if (kept == Kept::kJsonFields) {
      ExpectFieldsKept(nlohmann::json::parse(oldLines[i]),
                       nlohmann::json::parse(nowLines[i]), where);
      continue;
    }
    const std::vector<std::string> oldCells = CsvCells(oldLines[i]);
    const std::vector<std::string> nowCells = CsvCells(nowLines[i]);
    ASSERT_GE(nowCells.size(), oldCells.size()) << where;
    for (std::size_t c = 0; c < oldCells.size(); ++c) {
      EXPECT_EQ(nowCells[c], oldCells[c]) << where << ", column " << c + 1;
    }
  }
}

class CompatCorpus : public ::testing::TestWithParam<CompatCase> {};

TEST_P(CompatCorpus, ReadsAsItAlwaysHas) {
  const CompatCase& c = GetParam();
  // The inputs are copied, so that nothing a run does can change them.
  TempDir dir;
  fs::copy(CorpusDir() / "inputs", dir / "inputs", fs::copy_options::recursive);
  ProgramSetup setup;
  setup.workDir = dir.path();
  setup.cwd = dir / "inputs";
  setup.logKey = kKeyHex;
  if (c.input != nullptr) {
    setup.input = (dir / "inputs" / c.input).string();
  }
  const ProgramResult result = RunMoxlog(c.args, setup);

  const fs::path expected = CorpusDir() / "expected" / c.name;
  const std::string status = std::to_string(result.status) + "\n";
#ifdef MOXLOG_EXE
  const char* rewrite = nullptr;  // the expected files are the Linux moxlog's only
#else
  const char* rewrite =
      std::getenv("MOXTRACE_COMPAT_REWRITE");  // NOLINT(concurrency-mt-unsafe)
#endif
  if (rewrite != nullptr && std::string(rewrite) == "1") {
    WriteFile(expected.string() + ".out", result.out);
    WriteFile(expected.string() + ".err", result.err);
    WriteFile(expected.string() + ".status", status);
    GTEST_SKIP() << "written anew";
  }
  ASSERT_TRUE(fs::exists(expected.string() + ".status")) << expected;
  EXPECT_EQ(status, ReadFile(expected.string() + ".status"));
  EXPECT_EQ(result.err, ReadFile(expected.string() + ".err"));
  ExpectKept(c.kept, ReadFile(expected.string() + ".out"), result.out);
}

#ifndef MOXTRACE_COMPAT_SUITE
#define MOXTRACE_COMPAT_SUITE Cases
#endif
INSTANTIATE_TEST_SUITE_P(MOXTRACE_COMPAT_SUITE, CompatCorpus,
                         ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CompatCase>& each) {
                           return std::string(each.param.name);
                         });

}  // namespace
}  // namespace moxtrace::testing
