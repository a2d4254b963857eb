#include "bench/RatioReporter.h"

#include <cstdio>
#include <unistd.h>

namespace mollo::bench {

RatioReporter::RatioReporter(std::vector<Pair> pairs)
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), pairs_(std::move(pairs)) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs)
        if (run.run_type == Run::RT_Iteration && run.iterations > 0)
            times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    for (const Pair& pair : pairs_) {
        const auto ours = times_.find(pair.ours);
        const auto peer = times_.find(pair.peer);
        if (ours == times_.end() || peer == times_.end() || ours->second <= 0)
            continue;
        std::printf("%s: %s takes %.3fx the time of %s (%.2fx as fast)\n", pair.label.c_str(), pair.ours.c_str(),
                    ours->second / peer->second, pair.peer.c_str(), peer->second / ours->second);
    }
    std::fflush(stdout);
}

} // namespace mollo::bench
