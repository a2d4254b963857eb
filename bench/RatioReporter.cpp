/*
 * Gathers the times of each benchmark's repetitions as they are reported and, after the last one,
 * prints how the two sides of each pair compare. ReportRuns files seconds per iteration under the
 * function's name, Finalize looks both names of a pair up there, and ratioLine picks which times
 * to compare and words the result. The machine's load is read at construction and again in
 * Finalize, so the reporter has to be made before the benchmarks run.
 */
#include "bench/RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace mollo::bench {

namespace {

std::string machineLoad() {
    std::ifstream file("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    if (!(file >> one >> five >> fifteen)) return "unknown";
    char text[96];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f on %u processors", one, five, fifteen,
                  std::thread::hardware_concurrency());
    return text;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // An even count averages the two middle values: 1, 2, 4, 9 gives 3. The list must not be
    // empty, or middle - 1 would wrap; ratioLine checks that first.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

bool initialize(int argc, char** argv) {
    std::vector<char*> arguments{argv[0]};
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaved = "--benchmark_enable_random_interleaving=true";
    arguments.push_back(repetitions.data());
    arguments.push_back(interleaved.data());
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    // Added after the count is taken, so the terminator is not counted as an argument.
    arguments.push_back(nullptr);
    // Initialize removes the flags it knows and lowers count, so whatever remains after the
    // program's name is unrecognized.
    benchmark::Initialize(&count, arguments.data());
    return !benchmark::ReportUnrecognizedArguments(count, arguments.data());
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

RatioReporter::RatioReporter(std::vector<Pair> pairs)
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), pairs_(std::move(pairs)),
      loadAtStart_(machineLoad()) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // Aggregate rows such as the mean arrive here too and would be counted as further
        // repetitions.
        if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred) continue;
        // The function name leaves out suffixes such as "/manual_time", so it matches the plain
        // names given in the pairs.
        Times& times = times_[run.run_name.function_name];
        // Both in seconds per iteration, whatever unit the benchmark prints in.
        times.processor.push_back(run.cpu_accumulated_time / static_cast<double>(run.iterations));
        // For a benchmark with manual time this holds the time it set, not the elapsed time.
        times.wall.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
        times.manual = run.run_name.time_type == "manual_time";
    }
    ConsoleReporter::ReportRuns(runs);
}

std::string RatioReporter::ratioLine(const Pair& pair, const Times& ours, const Times& peer) {
    const bool manual = pair.basis == Basis::measured && ours.manual && peer.manual;
    const bool wall = pair.basis == Basis::wall || manual;
    // A time set by hand and a processor time measure different things, so no ratio is formed; a
    // pair compared by wall time skips this check.
    if (pair.basis == Basis::measured && ours.manual != peer.manual)
        return pair.label + ": not compared (" + (ours.manual ? pair.ours : pair.peer) +
               " sets its own time, the other does not)";
    const std::vector<double>& a = wall ? ours.wall : ours.processor;
    const std::vector<double>& b = wall ? peer.wall : peer.processor;
    if (a.empty() || b.empty()) return {};
    const double minA = *std::min_element(a.begin(), a.end()), minB = *std::min_element(b.begin(), b.end());
    const double medianA = median(a), medianB = median(b);
    // A zero minimum would make the ratio infinite or meaningless.
    if (minA <= 0 || minB <= 0) return {};
    const char* basis = manual ? "time it set itself" : wall ? "wall time" : "processor time";
    char text[256];
    // Minima of 6 ms and 4 ms print as 1.500x; above 1, ours is the slower.
    std::snprintf(text, sizeof text, "%.3fx the %s (min), %.3fx (median) over %zu/%zu repetitions",
                  minA / minB, basis, medianA / medianB, a.size(), b.size());
    return pair.label + ": " + pair.ours + " takes " + text + " of " + pair.peer;
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    for (const Pair& pair : pairs_) {
        const auto ours = times_.find(pair.ours);
        const auto peer = times_.find(pair.peer);
        // A side is missing when a filter left it out or all its repetitions failed.
        if (ours == times_.end() || peer == times_.end()) continue;
        const std::string line = ratioLine(pair, ours->second, peer->second);
        if (!line.empty()) std::printf("%s\n", line.c_str());
    }
    std::printf("machine load (1, 5, 15 minutes): %s at the start, %s at the end\n", loadAtStart_.c_str(),
                machineLoad().c_str());
    std::fflush(stdout);
}

} // namespace mollo::bench
