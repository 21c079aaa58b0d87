// Runs the benchmarks and sets the figures of one run side by side.
#include "bench/Comparison.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

namespace moxtrace::bench {
namespace {

// Keeps the time per iteration of every run it shows, in nanoseconds: the
// median where there are repetitions, else the one figure.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // In colour only on a terminal, so that a saved run reads plainly.
  CollectingReporter()
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  // Stores the figures, then hands every run, skipped ones included, to the console reporter, so
  // the filtering here does not change what is printed.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        continue;
      }
      const bool median =
          run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // Other aggregates share the median's run name, which carries no aggregate suffix, so
      // without this skip they would compete for the same entry.
      if (run.run_type == Run::RT_Aggregate && !median) {
        continue;
      }
      // The multiplier is the number of units in a second, so the division gives seconds: 2.5 ms
      // becomes 2.5 / 1000 * 1e9 = 2,500,000 ns.
      const double ns = run.GetAdjustedRealTime() /
                        benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      Figure& figure = figures_[run.run_name.str()];
      // A median replaces whatever is stored, and a single figure never replaces a median. Without
      // a median the last single figure stays.
      if (median || !figure.median) {
        figure.ns = ns;
        figure.median = median;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Negative when the benchmark did not run.
  double Nanoseconds(const std::string& name) const {
    const auto it = figures_.find(name);
    return it == figures_.end() ? -1 : it->second.ns;
  }

 private:
  struct Figure {
    double ns = 0;
    bool median = false;
  };
  std::map<std::string, Figure> figures_;
};

std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      const std::size_t colon = line.find(':');
      // The + 2 steps over the colon and the space after it.
      return colon == std::string::npos ? line : line.substr(colon + 2);
    }
  }
  return "unknown processor";
}

void PrintMachine() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  int usable = 0;
  // If the call fails, the count stays 0 and is printed as such.
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    usable = CPU_COUNT(&allowed);
  }
  std::printf("\nMachine: %s, %ld CPUs online, this run allowed on %d\n",
              CpuModel().c_str(), sysconf(_SC_NPROCESSORS_ONLN), usable);
}

void PrintComparisons(const CollectingReporter& figures,
                      const std::vector<Comparison>& comparisons) {
  std::printf("\n| Comparison | Case (ns) | Floor or rival (ns) | Result | Goal |\n");
  std::printf("|---|---|---|---|---|\n");
  for (const Comparison& c : comparisons) {
    const double subject = figures.Nanoseconds(c.subject);
    double against = 0;
    bool complete = subject >= 0;
    for (const std::string& term : c.against) {
      const double ns = figures.Nanoseconds(term);
      // A missing term adds -1 to the sum, but complete then stays false, so the row is printed as
      // not run and the sum goes unused.
      complete = complete && ns >= 0;
      against += ns;
    }
    if (!complete) {
      std::printf("| %s | not run | | | |\n", c.label.c_str());
      continue;
    }
    const bool ratio = c.kind == Comparison::Kind::kRatio;
    // With a subject of 105 ns against terms of 60 and 40 ns, the ratio is 1.050x and the
    // difference +5.00 ns.
    const double result = ratio ? subject / against : subject - against;
    std::string goal = "—";
    if (c.goal > 0) {
      char text[64];
      (void)std::snprintf(text, sizeof text, ratio ? "≤ %.2fx: %s" : "≤ +%.2f ns: %s",
                          c.goal, result <= c.goal ? "met" : "missed");
      goal = text;
    }
    std::printf(ratio ? "| %s | %.2f | %.2f | %.3fx | %s |\n"
                      : "| %s | %.2f | %.2f | %+.2f ns | %s |\n",
                c.label.c_str(), subject, against, result, goal.c_str());
  }
}

}  // namespace

bool QuickRun() {
  const char* quick = std::getenv("MOXTRACE_BENCH_QUICK");
  return quick != nullptr && std::strcmp(quick, "1") == 0;
}

int RunComparisons(int argc, char** argv, const std::vector<Comparison>& comparisons) {
  // Defaults first, so that the command line's flags win.
  std::vector<char*> args{argv[0]};
  std::string repetitions = "--benchmark_repetitions=9";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string minTime = "--benchmark_min_time=0.2";
  std::string aggregatesOnly = "--benchmark_display_aggregates_only=true";
  if (QuickRun()) {
    repetitions = "--benchmark_repetitions=1";
    minTime = "--benchmark_min_time=0.001";
  }
  // The pointers are taken after the quick-run assignments, which could move a string's buffer.
  // The strings must outlive args, which holds no copies.
  for (std::string* flag : {&repetitions, &interleave, &minTime, &aggregatesOnly}) {
    args.push_back(flag->data());
  }
  for (int i = 1; i < argc; ++i) {
    args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  // Initialize removes the flags it knows and lowers count, so whatever is left after the program
  // name is unknown, and the program ends before any benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
    return 2;
  }
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintMachine();
  PrintComparisons(reporter, comparisons);
  // Missed goals and cases that did not run show in the table alone; the exit status is 0 all the
  // same.
  return 0;
}

}  // namespace moxtrace::bench
