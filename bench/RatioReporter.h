#pragma once
// The console report, plus the time of one benchmark over another's after all have run, so that
// each benchmark run states how the program compares with its peer measured in the same run.
//
// Wall time on a machine shared with other work flips ratios, so a pair compares what its two
// sides really cost: the processor time Google Benchmark measured (the timing thread's, or the
// process's for benchmarks marked MeasureProcessCPUTime, whose work runs on other threads), or,
// for benchmarks with manual time, the graphics timestamps they set. Wall time only where a pair
// asks for it (waiting is the work). `initialize` makes every run repeat each benchmark and
// interleave the repetitions in random order, so that both sides of a pair meet the same load;
// each pair prints the ratio of the minima and of the medians, and the machine's load.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mollo::bench {

// benchmark::Initialize with five interleaved repetitions unless the command line says otherwise
// (later flags win); false, after saying so, on an argument it does not know.
bool initialize(int argc, char** argv);

// The processor time of the calling thread, in seconds: for benchmarks with manual time that
// time a stretch of work on one thread.
double threadSeconds();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // What the two sides of a pair are compared by.
    enum class Basis {
        measured, // the time the benchmark set (manual: graphics timestamps), else its processor time
        wall,     // elapsed time: for work that is mostly waiting (another process, the display)
    };
    // Pairs of (ours, peer) benchmark names, with a label for each line.
    struct Pair {
        std::string label;
        std::string ours;
        std::string peer;
        Basis basis = Basis::measured;
    };
    // Colours only on a terminal, so that logs read plainly.
    explicit RatioReporter(std::vector<Pair> pairs);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    // One benchmark's repetitions, seconds per iteration.
    struct Times {
        std::vector<double> processor;
        std::vector<double> wall;
        bool manual = false; // the wall times are the ones the benchmark set itself
    };
private:
    // The ratio line of one pair, or empty when a side has no times.
    static std::string ratioLine(const Pair& pair, const Times& ours, const Times& peer);

    std::vector<Pair> pairs_;
    std::map<std::string, Times> times_; // by benchmark name
    std::string loadAtStart_;
};

} // namespace mollo::bench
