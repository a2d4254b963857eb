// Frames a second of the film path at 1080p on lavapipe: the film's reader thread decoding ahead,
// each due frame uploaded and drawn by the film pass into a 1920 by 1080 picture, one submitted and
// awaited frame at a time; beside the film reader alone (decode and copy) on the same film in the
// same run, which is the most the path could reach. Both compare the process's processor time:
// the work is on the reader's, the decoder's and the software graphics' threads.

#include "bench/RatioReporter.h"
#include "platform/windows/video/VideoClip.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/frames/Frame.h"
#include "windows/MolloFilm.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

const std::string kFilm = FILM_BENCH_FILM;

orv::vulkan::VulkanDevice* benchDevice() {
    static std::unique_ptr<orv::vulkan::VulkanDevice> device = [] {
        std::string why;
        if (!orv::vulkan::detail::loadVulkan(why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return std::unique_ptr<orv::vulkan::VulkanDevice>();
        }
        orv::vulkan::DeviceOptions options;
        options.allowCpuGraphics = true;
        options.shaderFolder = FILM_BENCH_SHADERS;
        std::unique_ptr<orv::vulkan::VulkanDevice> made = orv::vulkan::VulkanDevice::create(options, why);
        if (!made)
            std::fprintf(stderr, "no device: %s\n", why.c_str());
        return made;
    }();
    return device.get();
}

// One pass of the film (its 300 frames) through the film path: each turn takes the next frame, so
// every frame is taken, uploaded and drawn once.
void filmPath(benchmark::State& state) {
    orv::vulkan::VulkanDevice* device = benchDevice();
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<zq::win::MolloFilm> film = zq::win::MolloFilm::make(*device, kFilm, 1080, error);
        if (!film) {
            state.SkipWithError(("no film: " + error).c_str());
            return;
        }
        for (int i = 0; i < 300; ++i) {
            // Each turn shows a new film frame: the next one is waited for when the reader is
            // behind (that wait is the path's, too), then taken as due 1/30 s on.
            // Asleep while it waits, so that the process's processor time is the work's.
            while (film->queuedFrames() == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            std::unique_ptr<orv::vulkan::Frame> frame = device->createFrame();
            if (!film->add(*frame, {1920, 1080}, i / 30.0) || !frame->submit() || !frame->wait()) {
                state.SkipWithError("a frame failed");
                return;
            }
        }
        frames += 300;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void readerAlone(benchmark::State& state) {
    int64_t frames = 0;
    for (auto _ : state) {
        std::string why;
        auto reader = orv::win::openVideoClip(kFilm, 1080, why);
        if (!reader) {
            state.SkipWithError(("the film would not open: " + why).c_str());
            return;
        }
        orv::FramePixels pixels;
        while (auto frame = reader->nextFrame()) {
            frame->copyPixels(pixels);
            ++frames;
        }
        benchmark::DoNotOptimize(pixels.pixels.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

BENCHMARK(filmPath)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(readerAlone)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    std::printf("Film: 1920 by 1080, H.264, 300 frames at 30 a second, shown in a 1920 by 1080 picture\n");
    mollo::bench::RatioReporter reporter({
        {"film path / the film reader alone (time for the same frames)", "filmPath", "readerAlone"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
