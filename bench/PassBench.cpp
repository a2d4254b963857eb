// Recording 10,000 draws whose state does not change between them: through the live pass encoder
// (each draw checks that it may be made and finds nothing to bind), and directly through the
// dispatch table (one draw command each), which is the floor the encoder can reach. Both record
// into the same begun rendering of an RGBA16Float target and are never submitted.

#include "bench/RatioReporter.h"
#include "render/Buffer.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/device/DeviceCore.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/device/VulkanDeviceImpl.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/pipelines/VulkanPipeline.h"
#include "render/vulkan/pictures/VulkanRenderTarget.h"
#include "render/vulkan/frames/FrameRecorder.h"
#include "render/vulkan/frames/PassInfo.h"
#include "render/vulkan/passes/VulkanEncodeScope.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace orv::vulkan;
using namespace orv::vulkan::detail;

namespace {

constexpr int kDraws = 10'000;
// One side length serves the target, the pass, the render area, the viewport and the scissor, so
// the encoder and the direct recording cover the same square.
constexpr uint32_t kSide = 256;

// The frame as the encoder sees it while it records: uploads go into one mapped block, kept
// references into a list; no barriers are asked for.
class BenchFrame final : public FrameRecorder {
public:
    // The block is 1 << 20 bytes, the same number `uploadBytes` checks against, so the two must
    // change together. Storage usage is needed because the direct recording binds the uniforms as
    // a storage buffer.
    explicit BenchFrame(VulkanContext& context) : context_(context) {
        makeBuffer(context, 1 << 20, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryKind::Upload, block_,
                   "The benchmark's uploads");
    }
    ~BenchFrame() override { destroyBuffer(context_, block_); }
    VulkanContext* context() override { return &context_; }
    // Places uploads one after another in the mapped block and starts again at zero when the next
    // one would run past the end. Starting again overwrites earlier uploads, which is acceptable
    // here because no recorded command is ever executed. One upload must itself fit in 1 << 20
    // bytes, since going back to zero is the only way room is made.
    bool uploadBytes(const void* bytes, uint64_t size, VkBuffer& buffer, uint64_t& offset) override {
        if (used_ + size > (1 << 20))
            used_ = 0;
        std::memcpy(static_cast<uint8_t*>(block_.block.mapped) + used_, bytes, size);
        buffer = block_.buffer;
        offset = used_;
        // Rounds up so that the next upload starts at a multiple of 256: 16 bytes at offset 0 give
        // (0 + 16 + 255) / 256 * 256 = 256.
        used_ = (used_ + size + 255) / 256 * 256;
        return true;
    }
    void declareUse(VkCommandBuffer, const std::vector<PictureUse>&, const std::vector<BufferUse>&,
                    const std::string&) override {}
    void keepAlive(std::shared_ptr<void> object) override { kept.push_back(std::move(object)); }
    // The callback is dropped without being called, as a recording that is not submitted never
    // finishes.
    void whenDone(std::function<void()>) override {}

    // Holds the references until the recorder itself is destroyed.
    std::vector<std::shared_ptr<void>> kept;

private:
    VulkanContext& context_;
    BufferAllocation block_;
    uint64_t used_ = 0;
};

// The device, the drawn objects and the one command buffer that both benchmarks share. `device` is
// declared first so that it is destroyed last, after the target, pipeline and buffer made from it.
struct Bench {
    std::unique_ptr<VulkanDevice> device;
    // Borrowed from the device's core, so it is usable only while `device` lives.
    VulkanContext* context = nullptr;
    std::shared_ptr<orv::RenderTarget> target;
    std::shared_ptr<orv::Pipeline> pipeline;
    std::shared_ptr<orv::Buffer> corners;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    PassInfo pass;
    const float paint[4] = {1.0f, 0.5f, 0.25f, 1.0f};

    // Builds everything in order of need and returns false at the first part that is missing.
    // `loadVulkan` comes first because the later steps call through the dispatch table, and
    // `context` is set before `pool`, which the destructor relies on.
    bool make() {
        std::string why;
        if (!loadVulkan(why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return false;
        }
        DeviceOptions options;
        options.allowCpuGraphics = true;
        options.shaderFolder = MOLLO_BENCH_SHADERS;
        device = VulkanDevice::create(options, why);
        if (!device) {
            std::fprintf(stderr, "no device: %s\n", why.c_str());
            return false;
        }
        context = coreOf(*device).context;
        orv::TextureDescription desc;
        desc.width = desc.height = kSide;
        desc.format = orv::PixelFormat::RGBA16Float;
        target = device->createRenderTarget(desc);
        // The colour format here has to agree with the target's and with `pass.colorFormats`,
        // because the pipeline is used inside a rendering of that target.
        pipeline = device->createPipeline("ps_corners", "ps_paint", orv::PixelFormat::RGBA16Float, false, false,
                                          false, false, 1);
        // Read as pairs, these are six points, one for each vertex of a draw: two triangles that
        // fill the square from (-1, -1) to (0, 0).
        const float corner[12] = {-1, -1, 0, -1, -1, 0, -1, 0, 0, -1, 0, 0};
        corners = device->createBuffer(corner, sizeof corner);
        if (!target || !pipeline || !corners)
            return false;
        VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        // Each round begins the same command buffer again without an explicit reset. Vulkan allows
        // that implicit reset only for a pool made with this flag.
        poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        poolInfo.queueFamilyIndex = context->queueFamily;
        vk.CreateCommandPool(context->device, &poolInfo, nullptr, &pool);
        VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        allocate.commandPool = pool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        vk.AllocateCommandBuffers(context->device, &allocate, &commands);
        // A plain pointer into the target, so `target` must outlive `pass`.
        Picture* picture = static_cast<VulkanRenderTarget&>(*target).picture;
        pass.name = "bench";
        pass.colorPictures = {picture};
        pass.colorFormats = {orv::PixelFormat::RGBA16Float};
        pass.resolvePictures = {nullptr};
        pass.width = pass.height = kSide;
        return true;
    }

    // Discards the previous round's recording and leaves a rendering open, ready for draws. No
    // viewport, pipeline or binding survives from the round before, so each caller sets its own
    // state afterwards and then calls `end`.
    void begin() {
        VkCommandBufferBeginInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vk.BeginCommandBuffer(commands, &info);
        VkRenderingAttachmentInfo colour{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        colour.imageView = pass.colorPictures[0]->view;
        colour.imageLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
        colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
        rendering.renderArea = {{0, 0}, {kSide, kSide}};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &colour;
        vk.CmdBeginRendering(commands, &rendering);
    }

    void end() {
        vk.CmdEndRendering(commands);
        vk.EndCommandBuffer(commands);
    }

    // Destroying the pool also frees `commands`. This body runs before the members are destroyed,
    // so the context is still there, and a pool that is not null means `make` had already set it.
    ~Bench() {
        if (pool != VK_NULL_HANDLE)
            vk.DestroyCommandPool(context->device, pool, nullptr);
    }
};

// Makes the shared objects on the first call. A failure is kept as null and not tried again, so
// both benchmarks skip themselves.
Bench* bench() {
    static std::unique_ptr<Bench> made = [] {
        auto b = std::make_unique<Bench>();
        return b->make() ? std::move(b) : nullptr;
    }();
    return made.get();
}

void drawsThroughTheEncoder(benchmark::State& state) {
    Bench* b = bench();
    if (!b) {
        state.SkipWithError("no device or no pipeline on this machine");
        return;
    }
    FrameSupport& support = static_cast<VulkanDeviceImpl&>(*b->device);
    for (auto _ : state) {
        // A new recorder each round starts with an empty block and no kept references; making and
        // destroying it counts in the round's time.
        BenchFrame recorder(*b->context);
        std::vector<VkDescriptorPool> pools;
        std::vector<std::string> texts;
        PassFrame frame{recorder, support, pools, texts, {}};
        b->begin();
        {
            // The inner scope destroys the encoder while the rendering is still open, before `end`
            // closes it.
            VulkanEncodeScope encoder(frame, *b->context, b->commands, b->pass);
            // All state is set once ahead of the loop, so the 10,000 draws differ in nothing.
            encoder.applyDefaults();
            encoder.setPipeline(b->pipeline);
            encoder.setVertexBuffer(b->corners, 1);
            encoder.setUniforms(b->paint, sizeof b->paint);
            for (int i = 0; i < kDraws; ++i)
                encoder.drawTriangles(6, 0);
        }
        b->end();
        // Returning the descriptor pools is housekeeping between rounds and is kept out of the
        // measured time.
        state.PauseTiming();
        for (VkDescriptorPool pool : pools)
            support.giveDescriptorPool(pool);
        state.ResumeTiming();
    }
    // A rate is draws divided by seconds, and inverting it gives seconds for one draw: 100 rounds
    // are 1,000,000 draws, and 0.05 s for them gives 0.00000005, or 50 ns.
    state.counters["ns a draw"] =
        benchmark::Counter(double(kDraws) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(drawsThroughTheEncoder)->Unit(benchmark::kMicrosecond);

// Prepares the pipeline variant, the uniforms and the descriptor set once, outside the measured
// loop, so a round holds only the begin, four state commands, the draws and the end.
void drawsRecordedDirectly(benchmark::State& state) {
    Bench* b = bench();
    if (!b) {
        state.SkipWithError("no device or no pipeline on this machine");
        return;
    }
    auto& made = static_cast<VulkanPipeline&>(*b->pipeline);
    const VkPipeline variant = made.variant(0, 0, VK_NULL_HANDLE);
    FrameSupport& support = static_cast<VulkanDeviceImpl&>(*b->device);
    BenchFrame recorder(*b->context);
    VkBuffer uniforms = VK_NULL_HANDLE;
    uint64_t offset = 0;
    recorder.uploadBytes(b->paint, sizeof b->paint, uniforms, offset);
    const VkDescriptorPool pool = support.takeDescriptorPool();
    VkDescriptorSetAllocateInfo allocate{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    allocate.descriptorPool = pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &made.setLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    vk.AllocateDescriptorSets(b->context->device, &allocate, &set);
    BufferAccess* access = bufferAccessOf(b->corners.get());
    const VkDescriptorBufferInfo infos[2] = {{access->vkBuffer(), access->offset(), access->size()},
                                             {uniforms, offset, sizeof b->paint}};
    VkWriteDescriptorSet writes[2] = {{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET}, {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET}};
    writes[0].dstSet = writes[1].dstSet = set;
    // Binding 1 takes the corners, the same number the encoder's `setVertexBuffer` is given, and
    // binding 16 takes the paint.
    writes[0].dstBinding = 1;
    writes[1].dstBinding = 16;
    writes[0].descriptorCount = writes[1].descriptorCount = 1;
    writes[0].descriptorType = writes[1].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    writes[0].pBufferInfo = &infos[0];
    writes[1].pBufferInfo = &infos[1];
    // The set is written before any recording binds it, because changing an ordinary set
    // afterwards would invalidate the commands that use it.
    vk.UpdateDescriptorSets(b->context->device, 2, writes, 0, nullptr);
    // The negative height turns y upwards: clip y of -1 lands on row 256 and +1 on row 0.
    const VkViewport viewport{0, float(kSide), float(kSide), -float(kSide), 0, 1};
    const VkRect2D scissor{{0, 0}, {kSide, kSide}};
    for (auto _ : state) {
        b->begin();
        vk.CmdSetViewport(b->commands, 0, 1, &viewport);
        vk.CmdSetScissor(b->commands, 0, 1, &scissor);
        vk.CmdBindPipeline(b->commands, VK_PIPELINE_BIND_POINT_GRAPHICS, variant);
        vk.CmdBindDescriptorSets(b->commands, VK_PIPELINE_BIND_POINT_GRAPHICS, made.pipelineLayout, 0, 1, &set, 0,
                                 nullptr);
        for (int i = 0; i < kDraws; ++i)
            vk.CmdDraw(b->commands, 6, 1, 0, 0);
        b->end();
    }
    // The pool goes back only after the last round, since every round binds the set allocated from
    // it.
    support.giveDescriptorPool(pool);
    state.counters["ns a draw"] =
        benchmark::Counter(double(kDraws) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(drawsRecordedDirectly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    // The last two texts must match the registered function names; the first is measured against
    // the second.
    mollo::bench::RatioReporter reporter({
        {"10,000 unchanged draws through the encoder / recorded directly", "drawsThroughTheEncoder",
         "drawsRecordedDirectly"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
