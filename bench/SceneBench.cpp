// The full-screen scenes' time on the graphics (lavapipe), measured with timestamps around
// one full-screen draw into an RGBA16Float target, at 1280x720 and 1920x1080. Each is set beside a
// flat full-screen pass of the same size in the same run: the same triangle and block, one colour.

#include "bench/RatioReporter.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/device/DeviceCore.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/pictures/VulkanRenderTarget.h"
#include "render/vulkan/pipelines/VulkanPipeline.h"
#include "scenes/halcyra/combjellies/CombJelliesScene.h"
#include "scenes/halcyra/juliajellies/JuliaJelliesScene.h"
#include "scenes/halcyra/nautilus/NautilusScene.h"
#include "scenes/halcyra/seaangels/SeaAngelsScene.h"
#include "scenes/quellis/flower/FlowerScene.h"
#include "scenes/quellis/ink/InkScene.h"
#include "scenes/quellis/mandala/SandMandalaScene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace orv::vulkan;
using namespace orv::vulkan::detail;

namespace {

// Times one full-screen draw for a set of scenes and two plain passes, and sets each against the
// one-colour pass of its size. The benchmarks share the device made here on first use; a failure
// is kept as null, so later benchmarks skip instead of trying again. A scene or plain pass hands
// its pipeline and block to measure, which builds a Drawing, draws once unmeasured, then reports
// the seconds between two timestamps for each further draw. main registers the cases at both sizes
// before it runs them.
VulkanDevice* benchDevice() {
    static std::unique_ptr<VulkanDevice> device = [] {
        std::string why;
        if (!loadVulkan(why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return std::unique_ptr<VulkanDevice>();
        }
        DeviceOptions options;
        // lavapipe is a software device that runs on the CPU, so such devices have to be allowed
        // here.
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

// Everything one measured draw needs, made once per benchmark.
class Drawing {
public:
    // Sets ok only when the pieces that draw uses are there, so the caller must test ok before
    // drawing. The context and the pipeline are held by reference and must outlive this object.
    // The parameter hides the member named pipeline, hence this-> in the body.
    Drawing(VulkanDevice& device, const std::shared_ptr<orv::Pipeline>& pipeline, const void* block, size_t bytes,
            uint32_t width, uint32_t height)
        : context(*coreOf(device).context), pipeline(static_cast<VulkanPipeline&>(*pipeline)), width(width),
          height(height) {
        orv::TextureDescription desc;
        desc.width = width;
        desc.height = height;
        desc.format = orv::PixelFormat::RGBA16Float;
        target = device.createRenderTarget(desc);
        // The buffer has at least 16 bytes: a block of 4 gets 16, one of 200 gets 200. No buffer
        // is made when the target failed.
        ok = target && makeBuffer(context, std::max<size_t>(bytes, 16), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                                  MemoryKind::Upload, uniforms, "The bench's block");
        if (!ok)
            return;
        std::memcpy(uniforms.block.mapped, block, bytes);
        const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 4};
        VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        // One set is enough: it is written once here and then bound unchanged by every draw.
        poolInfo.maxSets = 1;
        poolInfo.poolSizeCount = 1;
        poolInfo.pPoolSizes = &size;
        vk.CreateDescriptorPool(context.device, &poolInfo, nullptr, &pool);
        VkDescriptorSetAllocateInfo allocate{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        allocate.descriptorPool = pool;
        allocate.descriptorSetCount = 1;
        allocate.pSetLayouts = &this->pipeline.setLayout;
        vk.AllocateDescriptorSets(context.device, &allocate, &set);
        // Both stages read the block as their buffer 0 (bindings 0 and 16), as a scope's uniforms
        // are bound.
        const VkDescriptorBufferInfo info{uniforms.buffer, 0, VK_WHOLE_SIZE};
        // Only bindings that the pipeline lists are written, since Vulkan does not allow a write
        // to a binding its set layout lacks. A pipeline that lists both 0 and 16 gets two writes,
        // both naming the same buffer.
        for (const PipelineBinding& row : this->pipeline.bindings) {
            if (row.binding != 0 && row.binding != 16)
                continue;
            VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
            write.dstSet = set;
            write.dstBinding = row.binding;
            write.descriptorCount = 1;
            write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            write.pBufferInfo = &info;
            vk.UpdateDescriptorSets(context.device, 1, &write, 0, nullptr);
        }
        VkQueryPoolCreateInfo queryInfo{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
        queryInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
        queryInfo.queryCount = 2;
        vk.CreateQueryPool(context.device, &queryInfo, nullptr, &queries);
        variant = this->pipeline.variant(0, 0, VK_NULL_HANDLE);
        // The calls above are judged by the handles they leave: a failed allocation leaves set
        // null, which turns ok false again.
        ok = variant != VK_NULL_HANDLE && queries != VK_NULL_HANDLE && set != VK_NULL_HANDLE;
    }

    // The constructor can return early, so each handle is tested first. The descriptor set needs
    // no call of its own because destroying its pool frees it.
    ~Drawing() {
        if (queries != VK_NULL_HANDLE)
            vk.DestroyQueryPool(context.device, queries, nullptr);
        if (pool != VK_NULL_HANDLE)
            vk.DestroyDescriptorPool(context.device, pool, nullptr);
        if (uniforms.buffer != VK_NULL_HANDLE)
            destroyBuffer(context, uniforms);
    }

    // Seconds the graphics took for the draw, or a negative number when it did not run.
    double draw() {
        Picture& picture = *static_cast<VulkanRenderTarget&>(*target).picture;
        const bool ran = submitOnce(context, [&](VkCommandBuffer commands) {
            // Queries have to be reset before they are written again, and a reset is not allowed
            // inside rendering, so it comes first.
            vk.CmdResetQueryPool(commands, queries, 0, 2);
            // The wait on all earlier commands keeps this draw from overlapping the previous one
            // on the same image. An undefined old layout lets the driver drop the old pixels,
            // which costs nothing here because the triangle covers the whole target.
            VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
            barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            barrier.dstStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
            barrier.dstAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = picture.image;
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
            dependency.imageMemoryBarrierCount = 1;
            dependency.pImageMemoryBarriers = &barrier;
            vk.CmdPipelineBarrier2(commands, &dependency);
            VkRenderingAttachmentInfo colour{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
            colour.imageView = picture.view;
            colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            // With no load and no clear, the measured time holds no work for pixels that the draw
            // overwrites anyway.
            colour.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
            colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
            rendering.renderArea = {{0, 0}, {width, height}};
            rendering.layerCount = 1;
            rendering.colorAttachmentCount = 1;
            rendering.pColorAttachments = &colour;
            // The span runs from here to the stamp after rendering ends, so it takes in the start
            // and end of rendering as well as the draw. Bottom of pipe makes the second stamp wait
            // until the commands before it have finished.
            vk.CmdWriteTimestamp2(commands, VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, queries, 0);
            vk.CmdBeginRendering(commands, &rendering);
            vk.CmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, variant);
            vk.CmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.pipelineLayout, 0, 1, &set,
                                     0, nullptr);
            setDynamicState(commands);
            vk.CmdDraw(commands, 3, 1, 0, 0);
            vk.CmdEndRendering(commands);
            vk.CmdWriteTimestamp2(commands, VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT, queries, 1);
        }, "A bench draw");
        uint64_t stamps[2] = {};
        // The order of the tests matters: with the wait flag the read blocks until both stamps are
        // available, and after a failed submission they would never be.
        if (!ran || vk.GetQueryPoolResults(context.device, queries, 0, 2, sizeof stamps, stamps, sizeof(uint64_t),
                                           VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT) != VK_SUCCESS)
            return -1.0;
        // Ticks times nanoseconds per tick, then to seconds: at a period of 1 ns, 5,000,000 ticks
        // give 0.005 s. The integers are subtracted first, since a large stamp would lose its low
        // digits as a double.
        return double(stamps[1] - stamps[0]) * double(context.properties.limits.timestampPeriod) * 1e-9;
    }

    bool ok = false;

private:
    // Vulkan wants each state that a pipeline declares dynamic to be set before the draw, and a
    // new recording inherits none of it, so everything is set again for each draw.
    void setDynamicState(VkCommandBuffer commands) {
        // The result is called untested, so the device must offer these commands under their core
        // names, as Vulkan 1.3 does.
        auto get = [&](const char* name) { return vk.GetDeviceProcAddr(context.device, name); };
        const VkViewport viewport{0, 0, float(width), float(height), 0, 1};
        const VkRect2D scissor{{0, 0}, {width, height}};
        vk.CmdSetViewport(commands, 0, 1, &viewport);
        vk.CmdSetScissor(commands, 0, 1, &scissor);
        // With culling off, the winding of the triangle does not matter.
        vk.CmdSetCullMode(commands, VK_CULL_MODE_NONE);
        reinterpret_cast<PFN_vkCmdSetFrontFace>(get("vkCmdSetFrontFace"))(commands, VK_FRONT_FACE_COUNTER_CLOCKWISE);
        // The draw has a colour attachment only, so the depth and stencil tests are off. The
        // operations, masks, bias and reference set below have no effect on the pixels while they
        // are.
        reinterpret_cast<PFN_vkCmdSetDepthTestEnable>(get("vkCmdSetDepthTestEnable"))(commands, VK_FALSE);
        reinterpret_cast<PFN_vkCmdSetDepthWriteEnable>(get("vkCmdSetDepthWriteEnable"))(commands, VK_FALSE);
        reinterpret_cast<PFN_vkCmdSetDepthCompareOp>(get("vkCmdSetDepthCompareOp"))(commands, VK_COMPARE_OP_ALWAYS);
        reinterpret_cast<PFN_vkCmdSetDepthBiasEnable>(get("vkCmdSetDepthBiasEnable"))(commands, VK_FALSE);
        vk.CmdSetDepthBias(commands, 0, 0, 0);
        reinterpret_cast<PFN_vkCmdSetStencilTestEnable>(get("vkCmdSetStencilTestEnable"))(commands, VK_FALSE);
        reinterpret_cast<PFN_vkCmdSetStencilOp>(get("vkCmdSetStencilOp"))(
            commands, VK_STENCIL_FACE_FRONT_AND_BACK, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP,
            VK_COMPARE_OP_ALWAYS);
        reinterpret_cast<PFN_vkCmdSetStencilCompareMask>(get("vkCmdSetStencilCompareMask"))(
            commands, VK_STENCIL_FACE_FRONT_AND_BACK, 0xff);
        reinterpret_cast<PFN_vkCmdSetStencilWriteMask>(get("vkCmdSetStencilWriteMask"))(
            commands, VK_STENCIL_FACE_FRONT_AND_BACK, 0xff);
        vk.CmdSetStencilReference(commands, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
    }

    VulkanContext& context;
    VulkanPipeline& pipeline;
    uint32_t width;
    uint32_t height;
    std::shared_ptr<orv::RenderTarget> target;
    BufferAllocation uniforms;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkQueryPool queries = VK_NULL_HANDLE;
    VkPipeline variant = VK_NULL_HANDLE;
};

// A null device or pipeline ends as a skipped benchmark, so callers may pass a null pipeline
// untested. The block is copied while the Drawing is built and is not read afterwards.
void measure(benchmark::State& state, const std::shared_ptr<orv::Pipeline>& pipeline, const void* block,
             size_t bytes) {
    VulkanDevice* device = benchDevice();
    if (!device || !pipeline) {
        state.SkipWithError("no device or no pipeline");
        return;
    }
    const uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
    Drawing drawing(*device, pipeline, block, bytes, width, height);
    if (!drawing.ok) {
        state.SkipWithError("the drawing could not be set up");
        return;
    }
    drawing.draw(); // the first draw compiles the pipeline's code on lavapipe
    for (auto _ : state) {
        const double seconds = drawing.draw();
        // A negative time marks a draw that did not run. It must not be reported as a time, and
        // the function has to leave the loop after SkipWithError.
        if (seconds < 0.0) {
            state.SkipWithError("a draw did not run");
            return;
        }
        // The time between the stamps stands in for the library's own clock, which is why main
        // registers with UseManualTime.
        state.SetIterationTime(seconds);
    }
}

// The scene at the fixed start, a few seconds on.
template <typename S>
void scene(benchmark::State& state) {
    VulkanDevice* device = benchDevice();
    S made;
    orv::EffectSetup setup;
    setup.device = device;
    // The device is tested first, so make is not called without one.
    if (!device || !made.make(setup)) {
        state.SkipWithError("the scene could not be made");
        return;
    }
    orv::FrameInput input;
    // Twenty steps of 0.25 s bring the scene 5 s on before its block is taken; the steps
    // themselves are not timed.
    input.dt = 0.25;
    for (int i = 0; i < 20; ++i)
        made.step(input);
    // The block depends on the target's size. It is copied by its sizeof, so it has to be a plain
    // value, and it must live until measure returns.
    const auto bytes = zq::fullscreenBytes(made, float(state.range(0)), float(state.range(1)));
    measure(state, made.drawnPipeline(), &bytes, sizeof bytes);
}

// A full-screen pass of the bench's own fragment function, its block the size.
void plain(benchmark::State& state, const char* fragment) {
    VulkanDevice* device = benchDevice();
    std::shared_ptr<orv::Pipeline> pipeline;
    if (device)
        pipeline = device->createPipeline("zqFullscreenVertex", fragment, orv::PixelFormat::RGBA16Float, false, false,
                                          false, false, 1);
    // Four floats make 16 bytes, just the smallest buffer that Drawing creates.
    const float block[4] = {float(state.range(0)), float(state.range(1)), 0.0f, 0.0f};
    measure(state, pipeline, block, sizeof block);
}

void flat(benchmark::State& state) {
    plain(state, "benchFlatFragment");
}

// A yardstick for the ratios: a plain 128-iteration Julia set.
void julia128(benchmark::State& state) {
    plain(state, "benchJulia128Fragment");
}

} // namespace

int main(int argc, char** argv) {
    // This has to come before the first scene is made, which happens inside the benchmark
    // functions run below. The last argument replaces a value already in the environment.
    setenv("ZQ_SAME_START", "1", 1);
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    struct Measured {
        const char* id;
        void (*run)(benchmark::State&);
    };
    const Measured measured[] = {{"flat", &flat},
                                 {"julia128", &julia128},
                                 {"juliajellies", &scene<zq::JuliaJelliesScene>},
                                 {"nautilus", &scene<zq::NautilusScene>},
                                 {"mandala", &scene<zq::SandMandalaScene>},
                                 {"flower", &scene<zq::FlowerScene>},
                                 {"ink", &scene<zq::InkScene>},
                                 {"combjellies", &scene<zq::CombJelliesScene>},
                                 {"seaangels", &scene<zq::SeaAngelsScene>}};
    // One name per size: the report pairs benchmarks by name.
    std::vector<mollo::bench::RatioReporter::Pair> pairs;
    for (auto [width, height] : {std::pair<int, int>{1280, 720}, {1920, 1080}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        for (const Measured& m : measured) {
            // The Args come back as range(0) and range(1), width first. The size is in the name as
            // well, as in ink_1920x1080.
            benchmark::RegisterBenchmark((std::string(m.id) + "_" + size).c_str(), m.run)
                ->Args({width, height})
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
            // The flat pass is what the others are divided by, so it gets no pair. string_view
            // compares the text, where two char pointers would be compared by address.
            if (std::string_view(m.id) != "flat")
                pairs.push_back({std::string(m.id) + " at " + size + " / a flat pass", std::string(m.id) + "_" + size,
                                 "flat_" + size});
        }
    }
    mollo::bench::RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
