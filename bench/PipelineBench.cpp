// A request for a render pipeline whose key is made already: the key's construction, the recipe
// mark, the cache's lookup and a copy of the shared pointer, and no driver call (counted through
// the dispatch table). Its peers: the plain way (the key built into a new string and found in a
// std::unordered_map under a shared lock, the pointer copied), the key built alone, and the same
// request from four threads at once, whose processor time per request against one thread's is
// what sharing the cache costs.

#include "bench/RatioReporter.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/pipelines/PipelineRequests.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanDispatch.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

using namespace orv::vulkan;
using namespace orv::vulkan::detail;

namespace {

std::atomic<int64_t> driverCalls{0};
PFN_vkCreateGraphicsPipelines forwardTo = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL countedCreate(VkDevice device, VkPipelineCache cache, uint32_t count,
                                             const VkGraphicsPipelineCreateInfo* infos,
                                             const VkAllocationCallbacks* allocator, VkPipeline* pipelines) {
    ++driverCalls;
    return forwardTo(device, cache, count, infos, allocator, pipelines);
}

VulkanDevice* benchDevice() {
    static std::unique_ptr<VulkanDevice> device = [] {
        std::string why;
        if (!loadVulkan(why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return std::unique_ptr<VulkanDevice>();
        }
        forwardTo = vk.CreateGraphicsPipelines;
        vk.CreateGraphicsPipelines = countedCreate;
        DeviceOptions options;
        options.allowCpuGraphics = true;
        options.shaderFolder = MOLLO_BENCH_SHADERS;
        std::string error;
        std::unique_ptr<VulkanDevice> made = VulkanDevice::create(options, error);
        if (!made)
            std::fprintf(stderr, "no device: %s\n", error.c_str());
        return made;
    }();
    return device.get();
}

std::shared_ptr<orv::Pipeline> request(VulkanDevice& device) {
    return device.createPipeline("pl_half", "pl_solid", orv::PixelFormat::RGBA16Float, false, true, false, true, 1);
}

void requestMadePipeline(benchmark::State& state) {
    VulkanDevice* device = benchDevice();
    if (!device || !request(*device)) {
        state.SkipWithError("no device or no pipeline on this machine");
        return;
    }
    const int64_t before = driverCalls.load();
    for (auto _ : state) {
        std::shared_ptr<orv::Pipeline> pipeline = request(*device);
        benchmark::DoNotOptimize(pipeline.get());
    }
    state.counters["driver calls"] = static_cast<double>(driverCalls.load() - before);
    if (driverCalls.load() != before)
        state.SkipWithError("a request for a made pipeline reached the driver");
}
BENCHMARK(requestMadePipeline);

// The same from four threads at once: they share the snapshot and the pipeline's reference count.
void requestMadePipelineFromFourThreads(benchmark::State& state) {
    requestMadePipeline(state);
}
BENCHMARK(requestMadePipelineFromFourThreads)->Threads(4)->UseRealTime();

void buildKeyAlone(benchmark::State& state) {
    const orv::PipelineDescription description =
        singleTargetDescription(orv::PixelFormat::RGBA16Float, false, true, false, true, 1);
    for (auto _ : state) {
        std::string key = pipelineKey("pl_half", "pl_solid", description);
        benchmark::DoNotOptimize(key.data());
    }
}
BENCHMARK(buildKeyAlone);

// The plain way: the key built, then found in a map under a shared lock, and the pointer copied.
void buildKeyAndFind(benchmark::State& state) {
    VulkanDevice* device = benchDevice();
    std::shared_ptr<orv::Pipeline> made = device ? request(*device) : nullptr;
    if (!made) {
        state.SkipWithError("no device or no pipeline on this machine");
        return;
    }
    std::shared_mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<orv::Pipeline>> map;
    const orv::PipelineDescription description =
        singleTargetDescription(orv::PixelFormat::RGBA16Float, false, true, false, true, 1);
    for (uint32_t samples = 2; samples < 66; ++samples) {
        orv::PipelineDescription other = description;
        other.samples = samples;
        map.emplace(pipelineKey("pl_half", "pl_solid", other), made);
    }
    map.emplace(pipelineKey("pl_half", "pl_solid", description), made);
    for (auto _ : state) {
        const orv::PipelineDescription d =
            singleTargetDescription(orv::PixelFormat::RGBA16Float, false, true, false, true, 1);
        const std::string key = pipelineKey("pl_half", "pl_solid", d);
        std::shared_ptr<orv::Pipeline> found;
        {
            std::shared_lock lock(mutex);
            found = map.find(key)->second;
        }
        benchmark::DoNotOptimize(found.get());
    }
}
BENCHMARK(buildKeyAndFind);

// The floor of any request that hands out a shared owner: a copy of one shared pointer (and its
// release) from one thread, and from four at once on the same count.
void copySharedPointer(benchmark::State& state) {
    static const std::shared_ptr<int> shared = std::make_shared<int>(1);
    for (auto _ : state) {
        std::shared_ptr<int> copy = shared;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(copySharedPointer);
void copySharedPointerFromFourThreads(benchmark::State& state) {
    copySharedPointer(state);
}
BENCHMARK(copySharedPointerFromFourThreads)->Threads(4)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    mollo::bench::RatioReporter reporter({
        {"request of a made pipeline / the plain key-build-and-find", "requestMadePipeline", "buildKeyAndFind"},
        {"request of a made pipeline / its key alone", "requestMadePipeline", "buildKeyAlone"},
        {"four threads' processor time per request / one thread's (the cost of sharing)",
         "requestMadePipelineFromFourThreads", "requestMadePipeline"},
        {"four threads copying one shared pointer / one thread (the same count's floor)",
         "copySharedPointerFromFourThreads", "copySharedPointer"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
