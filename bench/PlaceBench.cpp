// The place on lavapipe at 1280x720: one whole frame of each full-screen scene through the place
// (step, the scene pass and the dither pass, submitted and waited for), beside the same frame of a
// scene that draws nothing, so the place's own clear and dither; and the remake of the place's pictures for a new size,
// beside the making of one picture of that size.

#include "bench/RatioReporter.h"
#include "render/RenderTarget.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/frames/Frame.h"
#include "scenes/framework/SceneCatalogue.h"
#include "windows/MolloPlace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace orv::vulkan;

namespace {

VulkanDevice* benchDevice() {
    static std::unique_ptr<VulkanDevice> device = [] {
        std::string why;
        if (!detail::loadVulkan(why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return std::unique_ptr<VulkanDevice>();
        }
        DeviceOptions options;
        options.allowCpuGraphics = true;
        options.shaderFolder = MOLLO_SHADER_FOLDER;
        std::string error;
        std::unique_ptr<VulkanDevice> made = VulkanDevice::create(options, error);
        if (!made)
            std::fprintf(stderr, "no device: %s\n", error.c_str());
        return made;
    }();
    return device.get();
}

// A scene that draws nothing: the frame holds only the place's own work.
constexpr zq::SceneParameter kNoParameters[1] = {{"unused", 0, 1, 0, 0, -1}};
class NothingScene final : public zq::Scene {
public:
    NothingScene() : Scene(kNoParameters) {}
    bool make(const orv::EffectSetup&) override { return true; }
    void advance(double) override {}
    void drawFinal(const orv::FinalDraw&) override {}
};
std::unique_ptr<zq::Scene> makeNothing() {
    return std::make_unique<NothingScene>();
}
const zq::SceneInfo kNothing{"nothing", "draws nothing", 0, 0, {}};
const zq::SceneEntry kNothingRow{&kNothing, makeNothing, {}};

const zq::SceneEntry* rowOf(const std::string& id) {
    if (id == "nothing")
        return &kNothingRow;
    for (const zq::SceneEntry* row : zq::allScenes())
        if (row->info && id == row->info->id)
            return row;
    return nullptr;
}

std::unique_ptr<zq::win::MolloPlace> placeOf(benchmark::State& state, const std::string& id, orv::PixelSize size) {
    VulkanDevice* device = benchDevice();
    const zq::SceneEntry* row = rowOf(id);
    std::string error;
    std::unique_ptr<zq::win::MolloPlace> place =
        device && row ? zq::win::MolloPlace::make(*row, *device, nullptr, size, error) : nullptr;
    if (!place)
        state.SkipWithError(("no place for " + id + ": " + error).c_str());
    return place;
}

void placeFrame(benchmark::State& state, std::string id) {
    const orv::PixelSize size{1280, 720};
    std::unique_ptr<zq::win::MolloPlace> place = placeOf(state, id, size);
    if (!place)
        return;
    double now = 0;
    for (auto _ : state) {
        now += 1.0 / 60.0;
        place->step(now, 1.0 / 60.0);
        std::unique_ptr<Frame> frame = benchDevice()->createFrame();
        std::string error;
        if (!place->add(*frame, size, error) || !frame->submit() || !frame->wait()) {
            state.SkipWithError(("the frame failed: " + error).c_str());
            return;
        }
    }
    state.counters["gpu_ms"] = place->gpuReadings->lastSeconds * 1000.0;
}

void remake(benchmark::State& state) {
    std::unique_ptr<zq::win::MolloPlace> place = placeOf(state, "ink", {1280, 720});
    if (!place)
        return;
    bool other = false;
    for (auto _ : state) {
        other = !other;
        std::string error;
        if (!place->remakePictures({1280, other ? 719u : 720u}, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

void onePicture(benchmark::State& state) {
    VulkanDevice* device = benchDevice();
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    orv::TextureDescription desc;
    desc.width = 1280;
    desc.height = 720;
    desc.format = orv::PixelFormat::RGBA16Float;
    for (auto _ : state)
        benchmark::DoNotOptimize(device->createRenderTarget(desc));
}

} // namespace

int main(int argc, char** argv) {
    setenv("ZQ_SAME_START", "1", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::vector<mollo::bench::RatioReporter::Pair> pairs;
    for (const char* id : {"nothing", "juliajellies", "nautilus", "mandala", "flower", "ink"}) {
        const std::string name = std::string("place_") + id + "_1280x720";
        benchmark::RegisterBenchmark(name.c_str(), placeFrame, std::string(id))
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
        if (std::string_view(id) != "nothing")
            pairs.push_back({std::string("a frame of ") + id + " through the place / the place's own passes", name,
                             "place_nothing_1280x720"});
    }
    benchmark::RegisterBenchmark("remake_1280x720", remake)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("one_picture_1280x720", onePicture)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    pairs.push_back({"the place's remake for a new size / one picture of that size", "remake_1280x720",
                     "one_picture_1280x720"});
    mollo::bench::RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
