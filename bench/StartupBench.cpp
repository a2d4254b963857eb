// The program's cold start on lavapipe, in an X server the benchmark starts: from the process's
// start to the first picture on the screen, beside `vulkaninfo --summary` (a process that opens the
// same Vulkan loader and driver and describes them) in the same run. Both are wall time: a start is
// waiting for the work to be done. Cold: each start has an empty per-user folder (no pipelines
// file) and the driver keeps no shader cache of its own on disk, so every shader is compiled as on
// a machine's first run.
//
// The steps of each start are printed as counters, in seconds from the process's start: the log's
// first line (the process up and in its main), the device ("graphics: " with the card's name),
// the presenter (its "graphics: " line), the scene made ("made in"), and the first picture (the
// middle of the screen changed from what the window showed when the scene was made).

#include "bench/ProgramBench.h"
#include "bench/RatioReporter.h"
#include "tests/platform/window/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

orv::win::test::XvfbServer* server = nullptr;
std::filesystem::path folder;

using mollo::bench::readAll;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void startToFirstPicture(benchmark::State& state) {
    const std::filesystem::path log = folder / "log.txt";
    const std::filesystem::path data = folder / "data";
    std::vector<double> device, presenter, made, picture, up;
    for (auto _ : state) {
        std::filesystem::remove_all(data);
        std::filesystem::remove(log);
        const Clock::time_point start = Clock::now();
        const pid_t child = mollo::bench::spawnProgram({MOLLO_BENCH_PROGRAM, "--scene", "juliajellies"},
                                  {"ORV_ALLOW_CPU_GRAPHICS=1", "DISPLAY=" + server->display(), "ZQ_LOG=" + log.string(),
                                   "XDG_DATA_HOME=" + data.string()},
                                  false);
        if (child < 0) {
            state.SkipWithError("the program would not start");
            return;
        }
        std::optional<double> firstLine, deviceAt, presenterAt, madeAt, pictureAt;
        std::vector<uint32_t> before;
        while (!pictureAt && since(start) < 120) {
            const std::string text = readAll(log);
            const double now = since(start);
            if (!firstLine && !text.empty()) firstLine = now;
            const size_t graphics = text.find("\ngraphics: ");
            if (!deviceAt && graphics != std::string::npos) deviceAt = now;
            if (!presenterAt && graphics != std::string::npos &&
                text.find("\ngraphics: ", graphics + 1) != std::string::npos)
                presenterAt = now;
            if (!madeAt && text.find(" made in ") != std::string::npos) {
                madeAt = now;
                before = orv::win::test::screenPixels(server->display(), 928, 508, 64, 64);
            }
            if (madeAt && orv::win::test::screenPixels(server->display(), 928, 508, 64, 64) != before)
                pictureAt = since(start);
            if (!madeAt) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!pictureAt || !firstLine || !deviceAt || !presenterAt) {
            state.SkipWithError(("no picture was shown; the log:\n" + readAll(log)).c_str());
            return;
        }
        state.SetIterationTime(*pictureAt);
        up.push_back(*firstLine);
        device.push_back(*deviceAt);
        presenter.push_back(*presenterAt);
        made.push_back(*madeAt);
        picture.push_back(*pictureAt);
    }
    const auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return v.empty() ? 0 : sum / double(v.size());
    };
    state.counters["s_up"] = mean(up);
    state.counters["s_device"] = mean(device);
    state.counters["s_presenter"] = mean(presenter);
    state.counters["s_made"] = mean(made);
    state.counters["s_picture"] = mean(picture);
}
BENCHMARK(startToFirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void vulkaninfoSummary(benchmark::State& state) {
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const pid_t child = mollo::bench::spawnProgram({"/usr/bin/vulkaninfo", "--summary"}, {"DISPLAY=" + server->display()}, true);
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("vulkaninfo --summary failed");
            return;
        }
        state.SetIterationTime(since(start));
    }
}
BENCHMARK(vulkaninfoSummary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Mesa's own cache of compiled shaders would make every start after the first a warm one.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    if (!mollo::bench::initialize(argc, argv)) return 1;
    mollo::bench::ProgramBenchPlace place;
    if (!place.open("startup_bench")) return 1;
    server = &place.server;
    folder = place.folder;
    mollo::bench::RatioReporter reporter({
        {"start to the first picture / vulkaninfo --summary (wall time)", "startToFirstPicture", "vulkaninfoSummary"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
