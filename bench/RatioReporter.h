#pragma once
// The console report, plus the time of one benchmark over another's after all have run, so that
// each benchmark run states how the program compares with its peer measured in the same run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mollo::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Pairs of (ours, peer) benchmark names, with a label for each line.
    struct Pair {
        std::string label;
        std::string ours;
        std::string peer;
    };
    // Colours only on a terminal, so that logs read plainly.
    explicit RatioReporter(std::vector<Pair> pairs);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::vector<Pair> pairs_;
    std::map<std::string, double> times_; // real time per iteration, by benchmark name
};

} // namespace mollo::bench
