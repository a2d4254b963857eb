// The carousel zoom's make on lavapipe: the generated carousel, its horse, the bulb and all eight
// riders read, fitted and uploaded, beside the same make over a folder that holds the carousel
// alone, so the ratio is what the riders add. The pipelines and the kernel are made once before
// either is timed (the device keeps them), so both measure the models, patches and uploads. The
// first also reports, as counters, the levels and output patches of the first frame at 1280x720
// and 1920x1080 (encoded through a door that only records).

#include "bench/RatioReporter.h"
#include "platform/pictures/PictureDecoding.h"
#include "platform/pictures/ShellBundle.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "scenes/quellis/carouselzoom/CarouselZoomScene.h"
#include "tests/scenes/framework/RecordingDoor.h"
#include "app/DeviceParts.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace orv::vulkan;

namespace {

namespace fs = std::filesystem;

VulkanDevice* benchDevice() {
    static std::unique_ptr<VulkanDevice> device = [] {
        std::string why;
        if (!detail::loadVulkan(why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return std::unique_ptr<VulkanDevice>();
        }
        DeviceOptions options;
        options.allowCpuGraphics = true;
        options.shaderFolder = MOLLO_BENCH_SHADERS;
        std::string error;
        std::unique_ptr<VulkanDevice> made = VulkanDevice::create(options, error);
        if (!made) {
            std::fprintf(stderr, "no device: %s\n", error.c_str());
            return made;
        }
        static zq::win::DeviceParts parts;
        zq::win::attachDeviceParts(*made, parts, MOLLO_BENCH_SHADERS);
        return made;
    }();
    return device.get();
}

// A resources folder with the generated carousel and no rider.
std::string carouselAlone() {
    static const std::string folder = [] {
        const fs::path path = fs::temp_directory_path() / ("carouselzoom-bench-" + std::to_string(::getpid()));
        fs::create_directories(path / "quellis");
        fs::copy_file(fs::path(MOLLO_RESOURCES_FOLDER) / "quellis" / "carousel.zqm2", path / "quellis" / "carousel.zqm2",
                      fs::copy_options::overwrite_existing);
        return path.string();
    }();
    return folder;
}

// The lines make writes go nowhere while it is timed.
struct QuietErrors {
    QuietErrors() : kept(::dup(2)) {
        const int none = ::open("/dev/null", O_WRONLY);
        ::dup2(none, 2);
        ::close(none);
    }
    ~QuietErrors() {
        std::fflush(stderr);
        ::dup2(kept, 2);
        ::close(kept);
    }
    int kept;
};

void make(benchmark::State& state, std::string resources) {
    VulkanDevice* device = benchDevice();
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    orv::win::ShellBundle bundle(resources, (fs::temp_directory_path() / "mollo-bench-caches").string(),
                                 orv::win::decodePictureFile);
    orv::EffectSetup setup;
    setup.device = device;
    setup.bundle = &bundle;
    setup.size = {1280, 720};
    QuietErrors quiet;
    size_t ranges = 0;
    for (auto _ : state) {
        zq::CarouselZoomScene scene;
        if (!scene.make(setup)) {
            state.SkipWithError("make failed");
            return;
        }
        ranges = scene.riderRanges.size();
    }
    state.counters["figures"] = double(ranges);
}

// The first frame's levels and output patches at a size.
void countFrame(benchmark::State& state, zq::CarouselZoomScene& scene, orv::PixelSize size, const char* name) {
    zq::test::RecordingDoor door;
    orv::FrameEncoder encoder;
    encoder.size = size;
    encoder.passes = &door;
    scene.encode(encoder);
    door.runDone();
    state.counters[std::string("levels_") + name] = double(scene.levelsDrawn);
    state.counters[std::string("patches_") + name] = double(scene.path.totalPatches());
}

void frameCounts(benchmark::State& state) {
    VulkanDevice* device = benchDevice();
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    orv::win::ShellBundle bundle(MOLLO_RESOURCES_FOLDER, (fs::temp_directory_path() / "mollo-bench-caches").string(),
                                 orv::win::decodePictureFile);
    orv::EffectSetup setup;
    setup.device = device;
    setup.bundle = &bundle;
    zq::CarouselZoomScene scene;
    {
        QuietErrors quiet;
        if (!scene.make(setup)) {
            state.SkipWithError("make failed");
            return;
        }
    }
    for (auto _ : state)
        countFrame(state, scene, {1280, 720}, "720");
    countFrame(state, scene, {1920, 1080}, "1080");
}

} // namespace

int main(int argc, char** argv) {
    setenv("ZQ_SAME_START", "1", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("make_eight_riders", make, std::string(MOLLO_RESOURCES_FOLDER))
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("make_carousel_alone", make, carouselAlone())->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark("first_frame_encode", frameCounts)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    mollo::bench::RatioReporter reporter(
        {{"the carousel zoom's make with eight riders / with the carousel alone", "make_eight_riders",
          "make_carousel_alone"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(carouselAlone());
    return 0;
}
