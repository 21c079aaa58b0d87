// The comparisons of a benchmark program: each case set against its floor
// or its rival, with the figures taken from one run of the program, so that
// a machine's load or clock affects both sides alike.
#ifndef MOXTRACE_BENCH_COMPARISON_H_
#define MOXTRACE_BENCH_COMPARISON_H_

#include <string>
#include <vector>

namespace moxtrace::bench {

struct Comparison {
  enum class Kind {
    kRatio,       // case / (sum of the others), at most `goal`
    kDifference,  // case - (sum of the others), at most `goal` ns
  };
  std::string label;
  // Benchmark names, as the table prints them (without "_median").
  std::string subject;
  std::vector<std::string> against;  // summed: a floor made of terms
  Kind kind = Kind::kRatio;
  double goal = 0;  // no goal when 0
};

// Runs the program's benchmarks and then prints each comparison from the
// medians of the run (or the single figures, with one repetition).
//
// By default each benchmark runs in 9 repetitions, interleaved at random
// with the others, so that a spell of load elsewhere on the machine falls on
// all cases rather than on one. MOXTRACE_BENCH_QUICK=1 runs everything once,
// as briefly as it can: the CI's check that the program works. Flags on the
// command line override either.
int RunComparisons(int argc, char** argv, const std::vector<Comparison>& comparisons);

// True under MOXTRACE_BENCH_QUICK=1: a program may then use smaller inputs.
bool QuickRun();

}  // namespace moxtrace::bench

#endif  // MOXTRACE_BENCH_COMPARISON_H_
