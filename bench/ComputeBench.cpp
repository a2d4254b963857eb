// A request for a kernel that is made already: through the render device (the recipe note, the
// kernel cache's lookup and the wrapper scenes hold) and straight from the compute device (the
// lookup and a shared-future copy), with no driver call (counted through the dispatch table). Its
// peer is the render side's request for a made pipeline.
//
// The processor's cost of a dispatch in a kernel pass: 10,000 dispatches of a kernel with a buffer,
// a picture it writes and one it samples, each checked against the kernel and the pass, with its
// barriers and a descriptor set of its own. Its floor is the bare commands of the same dispatches
// over one descriptor set written beforehand, recorded into the same kind of frame piece; beside it
// the same commands with a fresh set allocated and written for each dispatch, the driver's share.
// A kernel that only reads shows the dispatch's checks and set without the barriers a write needs.

#include "bench/RatioReporter.h"
#include "render/Buffer.h"
#include "render/KernelPipeline.h"
#include "render/RenderTarget.h"
#include "render/vulkan/compute/MakeComputeDevice.h"
#include "render/vulkan/compute/VulkanComputePipeline.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/device/ComputeScope.h"
#include "render/vulkan/device/DeviceCore.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/frames/FrameServices.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/pictures/PictureAccess.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

using namespace orv::vulkan;
using namespace orv::vulkan::detail;

namespace {

std::atomic<int64_t> driverCalls{0};
PFN_vkCreateComputePipelines forwardTo = nullptr;
// Dispatches recorded, so that a benchmark whose dispatches were refused says so.
int64_t dispatchesRecorded = 0;
PFN_vkCmdDispatch dispatchTo = nullptr;

VKAPI_ATTR void VKAPI_CALL countedDispatch(VkCommandBuffer commands, uint32_t x, uint32_t y, uint32_t z) {
    ++dispatchesRecorded;
    dispatchTo(commands, x, y, z);
}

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
        dispatchTo = vk.CmdDispatch;
        vk.CmdDispatch = countedDispatch;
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

constexpr int kDispatches = 10000;

// What both dispatch benchmarks dispatch over: the kernel, its buffer and its two pictures.
struct DispatchRig {
    std::shared_ptr<ComputePipeline> kernel;
    std::shared_ptr<orv::Buffer> values;
    std::shared_ptr<orv::RenderTarget> written;
    std::shared_ptr<orv::RenderTarget> source;
    ComputePassDescription pass;
    std::shared_ptr<ComputePipeline> reads; // the kernel that only reads
    ComputePassDescription readPass;
    VulkanContext* context = nullptr;
    VkDescriptorPool floorPool = VK_NULL_HANDLE;
    VkDescriptorSet floorSet = VK_NULL_HANDLE;
    VkDescriptorPool freshPool = VK_NULL_HANDLE; // room for a fresh set per dispatch

    ~DispatchRig() {
        for (VkDescriptorPool pool : {floorPool, freshPool})
            if (pool != VK_NULL_HANDLE)
                vk.DestroyDescriptorPool(context->device, pool, nullptr);
    }

    bool make(Bench& b) {
        if (!b.compute)
            return false;
        kernel = b.compute->kernel("fx_plain");
        values = b.compute->createStorageBuffer(nullptr, 64 * 64 * 4);
        orv::TextureDescription desc;
        desc.width = desc.height = 64;
        desc.format = orv::PixelFormat::RGBA16Float;
        desc.read = true;
        desc.kernelWrites = true;
        written = b.compute->createStorageTarget(desc);
        source = b.compute->createStorageTarget(desc);
        if (!kernel || !values || !written || !source)
            return false;
        pass.name = "dispatches";
        pass.buffersWritten = {values.get()};
        pass.targetsWritten = {written.get()};
        pass.reads = {source.get()};
        reads = b.compute->kernel("bx_kernel_reads");
        if (!reads)
            return false;
        readPass.name = "reading dispatches";
        readPass.reads = {written.get(), source.get()};
        return makeFloorSet(b);
    }

    // The floor's one set, written once with the same resources.
    bool makeFloorSet(Bench& b) {
        context = coreOf(*b.device).context;
        const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1},
                                              {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1},
                                              {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1},
                                              {VK_DESCRIPTOR_TYPE_SAMPLER, 1}};
        VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        info.maxSets = 1;
        info.poolSizeCount = 4;
        info.pPoolSizes = sizes;
        if (vk.CreateDescriptorPool(context->device, &info, nullptr, &floorPool) != VK_SUCCESS)
            return false;
        info.maxSets = kDispatches;
        VkDescriptorPoolSize many[4];
        for (int i = 0; i < 4; ++i)
            many[i] = {sizes[i].type, kDispatches};
        info.pPoolSizes = many;
        if (vk.CreateDescriptorPool(context->device, &info, nullptr, &freshPool) != VK_SUCCESS)
            return false;
        floorSet = allocateAndWrite(floorPool);
        return floorSet != VK_NULL_HANDLE;
    }

    // A set of the kernel's layout from `pool`, written with the rig's resources.
    VkDescriptorSet allocateAndWrite(VkDescriptorPool pool) {
        auto& made = static_cast<VulkanComputePipeline&>(*kernel);
        VkDescriptorSet set = VK_NULL_HANDLE;
        VkDescriptorSetAllocateInfo allocate{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        allocate.descriptorPool = pool;
        allocate.descriptorSetCount = 1;
        allocate.pSetLayouts = &made.setLayout;
        if (vk.AllocateDescriptorSets(context->device, &allocate, &set) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        const VkDescriptorBufferInfo buffer{bufferAccessOf(values.get())->vkBuffer(), 0, VK_WHOLE_SIZE};
        const VkDescriptorImageInfo target{VK_NULL_HANDLE, pictureOf(*written)->view, VK_IMAGE_LAYOUT_GENERAL};
        const VkDescriptorImageInfo read{VK_NULL_HANDLE, pictureOf(*source)->view, VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL};
        VkWriteDescriptorSet writes[3] = {};
        const VkDescriptorType types[3] = {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
                                           VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE};
        const uint32_t bindings[3] = {0, 32, 33};
        for (int i = 0; i < 3; ++i) {
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = set;
            writes[i].dstBinding = bindings[i];
            writes[i].descriptorCount = 1;
            writes[i].descriptorType = types[i];
        }
        writes[0].pBufferInfo = &buffer;
        writes[1].pImageInfo = &target;
        writes[2].pImageInfo = &read;
        vk.UpdateDescriptorSets(context->device, 3, writes, 0, nullptr);
        return set;
    }
};

DispatchRig& dispatchRig() {
    static DispatchRig rig;
    static const bool made = rig.make(bench());
    if (!made)
        rig.kernel.reset();
    return rig;
}

void perDispatch(benchmark::State& state, int64_t recordedBefore) {
    if (dispatchesRecorded - recordedBefore != int64_t(state.iterations()) * kDispatches)
        state.SkipWithError("dispatches were refused");
    state.counters["per dispatch"] =
        benchmark::Counter(double(state.iterations()) * kDispatches, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Times kDispatches dispatches recorded through the scope in one pass, after `bind` set the kernel
// and its resources.
void timeScopeDispatches(benchmark::State& state, const ComputePassDescription& pass,
                         const std::function<void(ComputeScope&)>& bind) {
    Bench& b = bench();
    if (!dispatchRig().kernel) {
        state.SkipWithError("no device or no kernel on this machine");
        return;
    }
    const int64_t recordedBefore = dispatchesRecorded;
    for (auto _ : state) {
        std::unique_ptr<Frame> frame = b.device->createFrame();
        double seconds = 0;
        b.compute->addPass(*frame, pass, [&](ComputeScope& scope) {
            bind(scope);
            const double start = mollo::bench::threadSeconds();
            for (int i = 0; i < kDispatches; ++i)
                scope.dispatchThreads({8, 8, 1});
            seconds = mollo::bench::threadSeconds() - start;
        });
        if (!frame->submit() || !frame->wait()) {
            state.SkipWithError("the frame failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    perDispatch(state, recordedBefore);
}

void dispatchesThroughTheScope(benchmark::State& state) {
    DispatchRig& rig = dispatchRig();
    timeScopeDispatches(state, rig.pass, [&](ComputeScope& scope) {
        scope.setPipeline(rig.kernel);
        scope.setBuffer(rig.values, 0);
        scope.setWritableTexture(*rig.written, 0);
        scope.setTexture(rig.source->readView(), 1);
    });
}
BENCHMARK(dispatchesThroughTheScope)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same with a kernel that only reads: no barrier after the first dispatch.
void readingDispatchesThroughTheScope(benchmark::State& state) {
    DispatchRig& rig = dispatchRig();
    timeScopeDispatches(state, rig.readPass, [&](ComputeScope& scope) {
        scope.setPipeline(rig.reads);
        scope.setBuffer(rig.values, 0);
        scope.setTexture(rig.written->readView(), 0);
        scope.setTexture(rig.source->readView(), 1);
    });
}
BENCHMARK(readingDispatchesThroughTheScope)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The bare commands of the dispatches, over the one set written beforehand or over a fresh set per
// dispatch (the driver's share of a descriptor set of its own).
void bareDispatches(benchmark::State& state, bool freshSets) {
    Bench& b = bench();
    DispatchRig& rig = dispatchRig();
    if (!rig.kernel) {
        state.SkipWithError("no device or no kernel on this machine");
        return;
    }
    auto& made = static_cast<VulkanComputePipeline&>(*rig.kernel);
    const uint32_t grid[4] = {8, 8, 1, 0};
    const int64_t recordedBefore = dispatchesRecorded;
    for (auto _ : state) {
        vk.ResetDescriptorPool(rig.context->device, rig.freshPool, 0);
        std::unique_ptr<Frame> frame = b.device->createFrame();
        double seconds = 0;
        addOutsideWork(*frame, [&](VkCommandBuffer commands, FrameRecorder&) {
            const double start = mollo::bench::threadSeconds();
            for (int i = 0; i < kDispatches; ++i) {
                const VkDescriptorSet set = freshSets ? rig.allocateAndWrite(rig.freshPool) : rig.floorSet;
                vk.CmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, made.layout, 0, 1, &set, 0, nullptr);
                vk.CmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, made.pipeline);
                vk.CmdPushConstants(commands, made.layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof grid, grid);
                vk.CmdDispatch(commands, 1, 1, 1);
            }
            seconds = mollo::bench::threadSeconds() - start;
            return true;
        });
        if (!frame->submit() || !frame->wait()) {
            state.SkipWithError("the frame failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    perDispatch(state, recordedBefore);
}

void bareDispatchCommands(benchmark::State& state) { bareDispatches(state, false); }
BENCHMARK(bareDispatchCommands)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void bareDispatchesWithFreshSets(benchmark::State& state) { bareDispatches(state, true); }
BENCHMARK(bareDispatchesWithFreshSets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    mollo::bench::RatioReporter reporter({
        {"request of a made kernel / of a made pipeline", "requestMadeKernel", "requestMadePipeline"},
        {"compute device's own request / of a made pipeline", "requestMadeKernelOfTheComputeDevice",
         "requestMadePipeline"},
        {"a checked dispatch / its bare commands", "dispatchesThroughTheScope", "bareDispatchCommands"},
        {"a checked dispatch / its bare commands with a fresh set", "dispatchesThroughTheScope",
         "bareDispatchesWithFreshSets"},
        {"a checked dispatch that needs no barrier / bare commands with a fresh set",
         "readingDispatchesThroughTheScope", "bareDispatchesWithFreshSets"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
