// The making of each full-screen scene's place on lavapipe at 1280x720, on a fresh device each
// time: cold (no kept pipelines) beside warm (the pipelines file a first making of the same scene
// kept, handed to the new device as the program hands it the file it read at start). The driver's
// own shader cache is off, so only the kept pipelines make the difference.

#include "bench/RatioReporter.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "scenes/framework/SceneCatalogue.h"
#include "app/MolloPlace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace orv::vulkan;

namespace {

const zq::SceneEntry* rowOf(const std::string& id) {
    for (const zq::SceneEntry* row : zq::allScenes())
        if (row->info && id == row->info->id)
            return row;
    return nullptr;
}

std::unique_ptr<VulkanDevice> freshDevice(const std::vector<uint8_t>& kept, std::string& error) {
    DeviceOptions options;
    options.allowCpuGraphics = true;
    options.shaderFolder = MOLLO_SHADER_FOLDER;
    options.keptPipelines = {kept.data(), kept.size()};
    return VulkanDevice::create(options, error);
}

// The pipelines file after one making of the scene, made once per scene.
const std::vector<uint8_t>* keptFileOf(const std::string& id, std::string& error) {
    static std::map<std::string, std::vector<uint8_t>> files;
    auto found = files.find(id);
    if (found != files.end())
        return &found->second;
    std::unique_ptr<VulkanDevice> device = freshDevice({}, error);
    if (!device)
        return nullptr;
    std::unique_ptr<zq::win::MolloPlace> place = zq::win::MolloPlace::make(*rowOf(id), *device, nullptr, {1280, 720}, error);
    if (!place)
        return nullptr;
    place.reset();
    return &files.emplace(id, device->pipelineCacheFile(0)).first->second;
}

void making(benchmark::State& state, std::string id, bool warm) {
    const zq::SceneEntry* row = rowOf(id);
    std::string error;
    static const std::vector<uint8_t> none;
    const std::vector<uint8_t>* kept = !row ? nullptr : warm ? keptFileOf(id, error) : &none;
    if (!kept) {
        state.SkipWithError(("no pipelines file for " + id + ": " + error).c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<VulkanDevice> device = freshDevice(*kept, error);
        if (!device || (warm && !device->keptPipelines().used)) {
            state.SkipWithError(("the device did not take the pipelines: " + error).c_str());
            return;
        }
        state.ResumeTiming();
        std::unique_ptr<zq::win::MolloPlace> place = zq::win::MolloPlace::make(*row, *device, nullptr, {1280, 720}, error);
        state.PauseTiming();
        if (!place) {
            state.SkipWithError(("no place for " + id + ": " + error).c_str());
            return;
        }
        place.reset();
        device.reset();
        state.ResumeTiming();
    }
    state.counters["kept_bytes"] = double(kept->size());
}

} // namespace

int main(int argc, char** argv) {
    setenv("ZQ_SAME_START", "1", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    setenv("MESA_DISK_CACHE_SINGLE_FILE", "0", 1);
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    std::string why;
    if (!detail::loadVulkan(why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    // Each scene's pipelines file, made first: the process's own first-use costs land here rather
    // than in the first scene's cold making.
    constexpr const char* kScenes[] = {"juliajellies", "nautilus", "mandala", "flower", "ink"};
    for (const char* id : kScenes) {
        std::string error;
        if (!keptFileOf(id, error))
            std::fprintf(stderr, "no pipelines file for %s: %s\n", id, error.c_str());
    }
    std::vector<mollo::bench::RatioReporter::Pair> pairs;
    for (const char* id : kScenes) {
        const std::string cold = std::string("making_") + id + "_cold";
        const std::string warm = std::string("making_") + id + "_warm";
        benchmark::RegisterBenchmark(cold.c_str(), making, std::string(id), false)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark(warm.c_str(), making, std::string(id), true)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        pairs.push_back({std::string("making ") + id + " with its kept pipelines / without", warm, cold});
    }
    mollo::bench::RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
