// The making of every scene's place on lavapipe at 1280x720, side by side, on a fresh device each
// time with the parts the program attaches at start-up (the compute device for the scenes that keep
// storage buffers) and the program's bundle over the build's Resources folder: cold (no kept
// pipelines) beside warm (the pipelines file a first making of the same scene kept, handed to the
// new device as the program hands it the file it read at start). The driver's own shader cache is
// off, so only the kept pipelines make the difference. Each scene's cold making is also set beside
// the seabed's, whose making is the one a user waited for longest.
//
// And each scene cold up to its first frame shown: the making, then one frame through the place
// (step, the scene's passes, the scene pass and the dither pass) submitted and waited for. That is
// what a user who switches to the scene waits for. Lavapipe builds a pipeline's code at its first
// draw, not when the pipeline is made, so most scenes' making leaves their shaders to the first
// frame, where the seabed's making draws its passes once (unseen) so that its first frames do not
// wait; the first frames set the seabed beside its peers on the same footing.

#include "app/MolloPlace.h"
#include "bench/BenchDevice.h"
#include "bench/RatioReporter.h"
#include "platform/pictures/PictureDecoding.h"
#include "platform/pictures/ShellBundle.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/frames/Frame.h"
#include "scenes/framework/SceneCatalogue.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

orv::AppBundle* benchBundle() {
    static orv::win::ShellBundle bundle(MOLLO_RESOURCES_FOLDER,
                                        (std::filesystem::temp_directory_path() / "mollo-bench-caches").string(),
                                        orv::win::decodePictureFile);
    return &bundle;
}

using mollo::bench::BenchDevice;

constexpr orv::PixelSize kSize{1280, 720};

std::unique_ptr<BenchDevice> freshDevice(const std::vector<uint8_t>& kept, std::string& error) {
    DeviceOptions options;
    options.allowCpuGraphics = true;
    options.shaderFolder = MOLLO_SHADER_FOLDER;
    options.keptPipelines = {kept.data(), kept.size()};
    auto made = std::make_unique<BenchDevice>();
    made->device = VulkanDevice::create(options, error);
    if (!made->device)
        return nullptr;
    zq::win::attachDeviceParts(*made->device, made->parts, MOLLO_SHADER_FOLDER);
    return made;
}

std::unique_ptr<zq::win::MolloPlace> placeOf(const zq::SceneEntry& row, VulkanDevice& device, std::string& error) {
    return zq::win::MolloPlace::make(row, device, benchBundle(), kSize, error);
}

// The pipelines file after one making of the scene, made once per scene.
const std::vector<uint8_t>* keptFileOf(const std::string& id, std::string& error) {
    static std::map<std::string, std::vector<uint8_t>> files;
    auto found = files.find(id);
    if (found != files.end())
        return &found->second;
    std::unique_ptr<BenchDevice> bench = freshDevice({}, error);
    if (!bench)
        return nullptr;
    std::unique_ptr<zq::win::MolloPlace> place = placeOf(*rowOf(id), *bench->device, error);
    if (!place)
        return nullptr;
    place.reset();
    return &files.emplace(id, bench->device->pipelineCacheFile(0)).first->second;
}

// How far a measured making goes.
enum class Until { made, firstFrame };

void making(benchmark::State& state, std::string id, bool warm, Until until) {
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
        std::unique_ptr<BenchDevice> bench = freshDevice(*kept, error);
        if (!bench || (warm && !bench->device->keptPipelines().used)) {
            state.SkipWithError(("the device did not take the pipelines: " + error).c_str());
            return;
        }
        state.ResumeTiming();
        std::unique_ptr<zq::win::MolloPlace> place = placeOf(*row, *bench->device, error);
        if (place && until == Until::firstFrame) {
            place->step(1.0 / 60.0, 1.0 / 60.0);
            std::unique_ptr<Frame> frame = bench->device->createFrame();
            if (!place->add(*frame, kSize, error) || !frame->submit() || !frame->wait()) {
                state.SkipWithError(("the first frame failed: " + error).c_str());
                return;
            }
        }
        state.PauseTiming();
        if (!place) {
            state.SkipWithError(("no place for " + id + ": " + error).c_str());
            return;
        }
        place.reset();
        bench.reset();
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
    std::vector<std::string> ids;
    for (const zq::SceneEntry* row : zq::allScenes())
        if (row->info && row->factory)
            ids.push_back(row->info->id);
    // Each scene's pipelines file, made first: the process's own first-use costs land here rather
    // than in the first scene's cold making.
    for (const std::string& id : ids) {
        std::string error;
        if (!keptFileOf(id, error))
            std::fprintf(stderr, "no pipelines file for %s: %s\n", id.c_str(), error.c_str());
    }
    std::vector<mollo::bench::RatioReporter::Pair> pairs;
    for (const std::string& id : ids) {
        const std::string cold = "making_" + id + "_cold";
        const std::string warm = "making_" + id + "_warm";
        const std::string shown = "shown_" + id + "_cold";
        benchmark::RegisterBenchmark(cold.c_str(), making, id, false, Until::made)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(warm.c_str(), making, id, true, Until::made)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(shown.c_str(), making, id, false, Until::firstFrame)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        pairs.push_back({"making " + id + " with its kept pipelines / without", warm, cold});
    }
    for (const std::string& id : ids)
        if (id != "seabed") {
            pairs.push_back({"making seabed / making " + id + " (cold)", "making_seabed_cold", "making_" + id + "_cold"});
            pairs.push_back({"making seabed / making " + id + " (cold, waited)", "making_seabed_cold",
                             "making_" + id + "_cold", mollo::bench::RatioReporter::Basis::wall});
            pairs.push_back({"seabed / " + id + " to the first frame shown (cold, waited)", "shown_seabed_cold",
                             "shown_" + id + "_cold", mollo::bench::RatioReporter::Basis::wall});
        }
    mollo::bench::RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
