// The place on lavapipe at 1280x720 and 1920x1080: one whole frame of each scene through the place
// (step, the scene's own passes, the scene pass and the dither pass, submitted and waited for),
// beside the same frame of a flat scene (one full-screen triangle of one colour a pixel, nothing
// computed) and of a scene that draws nothing, so the place's own clear and dither; and the remake
// of the place's pictures for a new size, beside the making of one picture of that size; and the
// seabed's bake of a whole height target, beside the flat frame.
//
// After a scene's measured frames, a few more are drawn with each pass timed on the graphics, and
// the run ends with where each scene's frame goes: its passes by label (passes sharing a label
// summed, and each listed), costliest first, as shares of the frame's passes. The timed frames
// are not in the ratios.
//
// Every scene of the catalogue is measured.

#include "bench/BenchDevice.h"
#include "bench/RatioReporter.h"
#include "render/FramePasses.h"
#include "render/RenderTarget.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/frames/Frame.h"
#include "scenes/framework/FullscreenScene.h"
#include "scenes/framework/SceneCatalogue.h"
#include "scenes/halcyra/seabed/RaysScene.h"
#include "platform/pictures/PictureDecoding.h"
#include "platform/pictures/ShellBundle.h"
#include "app/DeviceParts.h"
#include "app/MolloPlace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace orv::vulkan;

namespace {

using mollo::bench::BenchDevice;

VulkanDevice* benchDevice() {
    static BenchDevice bench;
    static const bool tried = [] {
        std::string why;
        if (!detail::loadVulkan(why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return true;
        }
        DeviceOptions options;
        options.allowCpuGraphics = true;
        options.shaderFolder = MOLLO_BENCH_SHADERS;
        std::string error;
        bench.device = VulkanDevice::create(options, error);
        if (!bench.device) {
            std::fprintf(stderr, "no device: %s\n", error.c_str());
            return true;
        }
        // As at the program's start: scenes that keep storage buffers need the compute device.
        zq::win::attachDeviceParts(*bench.device, bench.parts, MOLLO_BENCH_SHADERS);
        return true;
    }();
    (void)tried;
    return bench.device.get();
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

// The floor the scenes are measured against: the full-screen scenes' triangle and block, one
// colour a pixel.
struct FlatBlock {
    float first[4];
};
class FlatScene final : public zq::FullscreenScene<FlatBlock> {
public:
    FlatScene() : FullscreenScene(kNoParameters, "benchFlatFragment") {}
    void advance(double) override {}
    void uniforms(FlatBlock* out, float width, float height) const override { *out = {{0, 0, width, height}}; }
};
std::unique_ptr<zq::Scene> makeFlat() {
    return std::make_unique<FlatScene>();
}
const zq::SceneInfo kFlat{"flat", "one full-screen triangle of one colour", 1, 0, {}};
const zq::SceneEntry kFlatRow{&kFlat, makeFlat, {}};

// The catalogue's scenes measured: every one this build makes.
std::vector<std::string> sceneIds() {
    std::vector<std::string> ids;
    for (const zq::SceneEntry* row : zq::allScenes())
        if (row->info && row->factory)
            ids.push_back(row->info->id);
    return ids;
}

const zq::SceneEntry* rowOf(const std::string& id) {
    if (id == "nothing")
        return &kNothingRow;
    if (id == "flat")
        return &kFlatRow;
    for (const zq::SceneEntry* row : zq::allScenes())
        if (row->info && id == row->info->id)
            return row;
    return nullptr;
}

// The program's bundle over the build's Resources folder, for scenes that read files.
orv::AppBundle* benchBundle() {
    static orv::win::ShellBundle bundle(MOLLO_RESOURCES_FOLDER,
                                        (std::filesystem::temp_directory_path() / "mollo-bench-caches").string(),
                                        orv::win::decodePictureFile);
    return &bundle;
}

std::unique_ptr<zq::win::MolloPlace> placeOf(benchmark::State& state, const std::string& id, orv::PixelSize size) {
    VulkanDevice* device = benchDevice();
    const zq::SceneEntry* row = rowOf(id);
    std::string error;
    std::unique_ptr<zq::win::MolloPlace> place =
        device && row ? zq::win::MolloPlace::make(*row, *device, benchBundle(), size, error) : nullptr;
    if (!place)
        state.SkipWithError(("no place for " + id + ": " + error).c_str());
    return place;
}

// Each benchmark's passes: seconds on the graphics by pass label, summed over its timed frames; a
// label's passes kept apart in the order they come in a frame.
struct PassSplit {
    std::map<std::string, std::vector<double>> seconds;
    int frames = 0;
};
std::map<std::string, PassSplit>& passSplits() {
    static std::map<std::string, PassSplit> splits;
    return splits;
}

// One frame of the place; with `split`, each pass timed into it. False when the frame failed.
bool drawFrame(zq::win::MolloPlace& place, orv::PixelSize size, double& now, std::string& error,
               PassSplit* split = nullptr) {
    now += 1.0 / 60.0;
    place.step(now, 1.0 / 60.0);
    std::unique_ptr<Frame> frame = benchDevice()->createFrame();
    if (split)
        frame->whenPiecesTimed([split](const std::vector<PieceTime>& pieces) {
            std::map<std::string, size_t> counts;
            for (const PieceTime& piece : pieces) {
                std::vector<double>& times = split->seconds[piece.name];
                const size_t k = counts[piece.name]++;
                if (times.size() <= k)
                    times.resize(k + 1, 0.0);
                times[k] += piece.seconds;
            }
            ++split->frames;
        });
    return place.add(*frame, size, error) && frame->submit() && frame->wait();
}

void placeFrame(benchmark::State& state, std::string id, orv::PixelSize size) {
    std::unique_ptr<zq::win::MolloPlace> place = placeOf(state, id, size);
    if (!place)
        return;
    double now = 0;
    std::string error;
    // The first frame also does what is done once: the scene's pictures, the driver's first build
    // of each pipeline, a world's start. It is not what a frame costs, and a costly scene measured
    // over a few frames would be measured mostly by it.
    if (!drawFrame(*place, size, now, error)) {
        state.SkipWithError(("the frame failed: " + error).c_str());
        return;
    }
    for (auto _ : state) {
        if (!drawFrame(*place, size, now, error)) {
            state.SkipWithError(("the frame failed: " + error).c_str());
            return;
        }
    }
    state.counters["gpu_ms"] = place->gpuReadings->lastSeconds * 1000.0;
    const std::string at = std::to_string(size.width) + "x" + std::to_string(size.height);
    PassSplit& split = passSplits()["place_" + id + "_" + at];
    for (int i = 0; i < 4; ++i)
        if (!drawFrame(*place, size, now, error, &split))
            return;
}

// Each scene's passes, costliest first, as shares of all its passes' time on the graphics; where a
// label names several passes, each one's milliseconds follow in the frame's order.
void printPassSplits() {
    for (const auto& [name, split] : passSplits()) {
        if (split.frames == 0)
            continue;
        std::vector<std::pair<double, std::string>> passes;
        double total = 0.0;
        for (const auto& [label, times] : split.seconds) {
            const double seconds = std::accumulate(times.begin(), times.end(), 0.0);
            passes.push_back({seconds, label});
            total += seconds;
        }
        if (total <= 0.0)
            continue;
        std::sort(passes.rbegin(), passes.rend());
        const double perFrame = 1000.0 / split.frames;
        std::printf("%s, passes on the graphics (%.2f ms a frame, %d frames):\n", name.c_str(), total * perFrame,
                    split.frames);
        for (const auto& [seconds, label] : passes) {
            const std::vector<double>& times = split.seconds.at(label);
            std::string each;
            for (size_t k = 0; times.size() > 1 && k < times.size(); ++k) {
                char text[32];
                std::snprintf(text, sizeof text, "%s%.1f", k == 0 ? " (passes: " : ", ", times[k] * perFrame);
                each += text;
            }
            std::printf("  %5.1f%%  %7.3f ms  %s%s\n", 100.0 * seconds / total, seconds * perFrame, label.c_str(),
                        each.empty() ? "" : (each + " ms)").c_str());
        }
    }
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

// The seabed's fine height target baked whole (1024 x 1024 samples of the ground), in a frame of
// its own, waited for.
void seabedBake(benchmark::State& state) {
    VulkanDevice* device = benchDevice();
    zq::RaysScene scene;
    orv::EffectSetup setup;
    setup.device = device;
    if (!device || !scene.make(setup)) {
        state.SkipWithError("no seabed scene");
        return;
    }
    for (auto _ : state) {
        scene.fineWindow.valid = false;
        if (!device->runPassesNow([&](orv::FramePasses& passes) {
                scene.bakeHeights(passes, *scene.fineHeights, scene.fineWindow, 0.0, 0.0);
            }) ||
            !scene.fineWindow.valid) {
            state.SkipWithError("the bake failed");
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    setenv("ZQ_SAME_START", "1", 1);
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    std::vector<mollo::bench::RatioReporter::Pair> pairs;
    const std::vector<std::string> scenes = sceneIds();
    for (const orv::PixelSize size : {orv::PixelSize{1280, 720}, orv::PixelSize{1920, 1080}}) {
        const std::string at = "_" + std::to_string(size.width) + "x" + std::to_string(size.height);
        std::vector<std::string> ids{"nothing", "flat"};
        ids.insert(ids.end(), scenes.begin(), scenes.end());
        for (const std::string& id : ids) {
            benchmark::RegisterBenchmark(("place_" + id + at).c_str(), placeFrame, id, size)
                ->MeasureProcessCPUTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
        }
        const std::string atSize = "at " + at.substr(1) + ": ";
        pairs.push_back({atSize + "a flat frame through the place / the place's own passes", "place_flat" + at,
                         "place_nothing" + at});
        for (const std::string& id : scenes)
            pairs.push_back({atSize + "a frame of " + id + " through the place / a flat frame", "place_" + id + at,
                             "place_flat" + at});
    }
    benchmark::RegisterBenchmark("remake_1280x720", remake)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("one_picture_1280x720", onePicture)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    pairs.push_back({"the place's remake for a new size / one picture of that size", "remake_1280x720",
                     "one_picture_1280x720"});
    benchmark::RegisterBenchmark("seabed_bake_1024", seabedBake)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    pairs.push_back({"the seabed's whole 1024x1024 height bake / a flat frame at 1280x720", "seabed_bake_1024",
                     "place_flat_1280x720"});
    mollo::bench::RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printPassSplits();
    benchmark::Shutdown();
    return 0;
}
