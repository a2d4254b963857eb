// The program's memory over scene switches, on lavapipe in an X server the benchmark starts: the
// resident size (VmRSS) once the first scene is made and drawing, beside the size once every scene
// has been made in turn, one round, and again after a second round. Each scene is left with the
// Right key once it is made and has drawn a moment. The first round grows by what the program
// keeps for the next request (each pipeline the device made, with the driver's compiled code,
// and the pipeline cache's data); the second round should add next to nothing.
//
// The sizes are reported as counters in MB; the time is the rounds' wall time.

#include "bench/ProgramBench.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScenes = 17;

orv::win::test::XvfbServer* server = nullptr;
std::filesystem::path folder;

using mollo::bench::readAll;

double residentMegabytes(pid_t pid) {
    const std::string status = readAll("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : double(std::strtol(status.c_str() + at + 6, nullptr, 10)) / 1024.0;
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The next scene, by the Right key to the program's window.
bool nextScene(pid_t pid) {
    const std::string display = "DISPLAY=" + server->display() + " ";
    const std::string window = "$(" + display + "xdotool search --pid " + std::to_string(pid) +
                               " --class OrvaneWindow | head -n 1)";
    const std::string command = display + "xdotool windowfocus --sync " + window + " key Right >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

void residentOverRounds(benchmark::State& state) {
    const std::filesystem::path log = folder / "log.txt";
    const std::filesystem::path data = folder / "data";
    for (auto _ : state) {
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data / "Mollo");
        std::ofstream(data / "Mollo" / "settings.txt") << "window=40,40,360,280@96\n";
        std::filesystem::remove(log);
        const Clock::time_point start = Clock::now();
        const pid_t child = mollo::bench::spawnProgram(
            {MOLLO_BENCH_PROGRAM, "--scene", "linkedrings"},
            {"ORV_ALLOW_CPU_GRAPHICS=1", "DISPLAY=" + server->display(), "ZQ_LOG=" + log.string(),
             "XDG_DATA_HOME=" + data.string()},
            false);
        if (child < 0) {
            state.SkipWithError("the program would not start");
            return;
        }
        std::vector<double> sizes; // after 1, kScenes and 2 kScenes makings
        size_t ended = 0;
        std::string failure;
        while (ended < 2 * kScenes) {
            const std::string text = readAll(log);
            if (text.find("restart: ") != std::string::npos) {
                failure = "the program restarted; the log:\n" + text;
                break;
            }
            const size_t now = countOf(text, " made in ") + countOf(text, " could not be made ");
            if (now == ended) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            ended = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(500)); // a few pictures of it
            if (ended == 1 || ended % kScenes == 0) sizes.push_back(residentMegabytes(child));
            if (ended < 2 * kScenes && !nextScene(child)) {
                failure = "xdotool could not reach the window";
                break;
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!failure.empty() || sizes.size() != 3) {
            state.SkipWithError(failure.empty() ? "the rounds did not end" : failure.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["MB_one_scene"] = sizes[0];
        state.counters["MB_one_round"] = sizes[1];
        state.counters["MB_two_rounds"] = sizes[2];
        state.counters["one_round_over_one_scene"] = sizes[1] / sizes[0];
        state.counters["two_rounds_over_one"] = sizes[2] / sizes[1];
    }
}
BENCHMARK(residentOverRounds)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

} // namespace

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv)) return 1;
    mollo::bench::ProgramBenchPlace place;
    if (!place.open("scene_rounds_bench")) return 1;
    server = &place.server;
    folder = place.folder;
    mollo::bench::RatioReporter reporter({});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
