// A request for a kernel that is made already: through the render device (the recipe note, the
// kernel cache's lookup and the wrapper scenes hold) and straight from the compute device (the
// lookup and a shared-future copy), with no driver call (counted through the dispatch table). Its
// peer is the render side's request for a made pipeline.

#include "bench/RatioReporter.h"
#include "render/KernelPipeline.h"
#include "render/vulkan/compute/MakeComputeDevice.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanDispatch.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>

using namespace orv::vulkan;
using namespace orv::vulkan::detail;

namespace {

std::atomic<int64_t> driverCalls{0};
PFN_vkCreateComputePipelines forwardTo = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL countedCreate(VkDevice device, VkPipelineCache cache, uint32_t count,
                                             const VkComputePipelineCreateInfo* infos,
                                             const VkAllocationCallbacks* allocator, VkPipeline* pipelines) {
    ++driverCalls;
    return forwardTo(device, cache, count, infos, allocator, pipelines);
}

// The device with the compute device attached, made once for the whole run.
struct Bench {
    std::unique_ptr<VulkanDevice> device;
    std::unique_ptr<ComputeDevice> compute;

    Bench() {
        std::string why;
        if (!loadVulkan(why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return;
        }
        forwardTo = vk.CreateComputePipelines;
        vk.CreateComputePipelines = countedCreate;
        DeviceOptions options;
        options.allowCpuGraphics = true;
        options.shaderFolder = MOLLO_BENCH_SHADERS;
        std::string error;
        device = VulkanDevice::create(options, error);
        if (!device) {
            std::fprintf(stderr, "no device: %s\n", error.c_str());
            return;
        }
        compute = makeComputeDevice(*device, MOLLO_BENCH_SHADERS, error);
        if (compute)
            device->attachCompute(compute.get());
        else
            std::fprintf(stderr, "no compute device: %s\n", error.c_str());
    }
    ~Bench() {
        if (device)
            device->attachCompute(nullptr);
    }
};

Bench& bench() {
    static Bench made;
    return made;
}

void requestMadeKernel(benchmark::State& state) {
    Bench& b = bench();
    if (!b.compute || !b.device->createKernel("fx_plain")) {
        state.SkipWithError("no device or no kernel on this machine");
        return;
    }
    const int64_t before = driverCalls.load();
    for (auto _ : state) {
        std::shared_ptr<orv::KernelPipeline> kernel = b.device->createKernel("fx_plain");
        benchmark::DoNotOptimize(kernel.get());
    }
    if (driverCalls.load() != before)
        state.SkipWithError("a request for a made kernel reached the driver");
}
BENCHMARK(requestMadeKernel);

void requestMadeKernelOfTheComputeDevice(benchmark::State& state) {
    Bench& b = bench();
    if (!b.compute || !b.compute->kernel("fx_plain")) {
        state.SkipWithError("no device or no kernel on this machine");
        return;
    }
    for (auto _ : state) {
        std::shared_ptr<ComputePipeline> kernel = b.compute->kernel("fx_plain");
        benchmark::DoNotOptimize(kernel.get());
    }
}
BENCHMARK(requestMadeKernelOfTheComputeDevice);

void requestMadePipeline(benchmark::State& state) {
    Bench& b = bench();
    const auto request = [&] {
        return b.device->createPipeline("pl_half", "pl_solid", orv::PixelFormat::RGBA16Float, false, true, false,
                                        true, 1);
    };
    if (!b.device || !request()) {
        state.SkipWithError("no device or no pipeline on this machine");
        return;
    }
    for (auto _ : state) {
        std::shared_ptr<orv::Pipeline> pipeline = request();
        benchmark::DoNotOptimize(pipeline.get());
    }
}
BENCHMARK(requestMadePipeline);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    mollo::bench::RatioReporter reporter({
        {"request of a made kernel / of a made pipeline", "requestMadeKernel", "requestMadePipeline"},
        {"compute device's own request / of a made pipeline", "requestMadeKernelOfTheComputeDevice",
         "requestMadePipeline"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
