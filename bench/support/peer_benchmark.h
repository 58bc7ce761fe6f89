// Benchmarks against a peer: our routine and what a user would run instead
// (cp, du, ls, unzip, a plain read of the file), timed in turn on the same
// data, each after its own untimed preparation. One line per comparison:
//
//   WHAT   OURS-MEDIAN   PEER-NAME   PEER-MEDIAN   RATIO
//
// The ratio is the median of the pairwise ratios (ours / peer of the same
// round), so a machine that speeds up or slows down during the run moves
// both sides alike. The order alternates every round (ours first, then the
// peer first) and one untimed round of each warms the caches first.
//
// Built on Google Benchmark: every comparison is one benchmark with manual
// time (--benchmark_filter picks them, --benchmark_out writes JSON with the
// counters ours_s, peer_s and ratio). Nothing but the results reaches
// standard output: the console output of the code under test is thrown
// away (descriptor 1 goes to /dev/null while the comparisons run).
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

// One side of a comparison.
struct Side {
    std::string name;                // "tree_copy", "cp -r --preserve=timestamps"
    std::function<bool()> prepare;   // untimed, before every timed run; may be empty
    std::function<bool()> run;       // the timed work; false when it failed
};

struct Comparison {
    std::string what;                // the case: "tree_copy, 2,000 files in 50 directories"
    Side ours;
    Side peer;
    int rounds = 11;                 // timed rounds (pairs); the median is reported
    // Extra figures shown after the ratio (a peak memory, bytes per frame),
    // asked once after the rounds; may be empty.
    std::function<std::string()> note;
};

// Registers a comparison; bench_main runs them in the order registered.
// Data that the sides share is best made in the first prepare (untimed).
void compare(Comparison c);

// Runs argv (no shell) with its standard output and error thrown away;
// true when it exited with status 0. For peers that are host tools.
bool run_quietly(const std::vector<std::string>& argv);

// Runs the registered comparisons and prints one line for each; the end of
// a benchmark program's main. Google Benchmark's own options apply
// (--benchmark_filter=REGEX, --benchmark_out=FILE). Status 1 when a
// comparison failed.
int bench_main(int argc, char** argv);

}  // namespace bench
