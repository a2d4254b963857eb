// Pipelines made by the render device draw: through dynamic rendering, through a classic render
// pass that reads its own target in place, and as tessellated patches with a factor buffer.

#include "render/RenderPipelineDescription.h"
#include "render/vulkan/pictures/FormatTraits.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/pictures/VulkanRenderTarget.h"
#include "tests/render/vulkan/support/PipelineTestDevice.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

using namespace orv::vulkan;
using namespace orv::vulkan::detail;
using orv::vulkan::test::colourBarrier;
using orv::vulkan::test::PipelineTestDevice;

namespace {

// Width and height of the targets in this file. pixelAt uses it as the row length too, so a
// picture of another size would be read at the wrong places.
constexpr uint32_t kSide = 64;

struct Rgba {
    int r, g, b, a;
};

// Rows lie packed at four bytes a pixel: (5, 5) is at 4 * (5 * 64 + 5) = 1300. Nothing checks the
// range, so the bytes must hold the whole picture, 16384 of them.
Rgba pixelAt(const std::vector<uint8_t>& bytes, uint32_t x, uint32_t y) {
    const uint8_t* p = bytes.data() + 4 * (y * kSide + x);
    return {p[0], p[1], p[2], p[3]};
}

// A difference of 1 is allowed because a fraction may round either way: 0.5 * 255 is 127.5, which
// can be stored as 127 or 128.
void expectPixel(const std::vector<uint8_t>& bytes, uint32_t x, uint32_t y, Rgba want) {
    const Rgba got = pixelAt(bytes, x, y);
    EXPECT_NEAR(got.r, want.r, 1) << "at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, 1) << "at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, 1) << "at " << x << "," << y;
    EXPECT_NEAR(got.a, want.a, 1) << "at " << x << "," << y;
}

// An unchecked downcast of a pipeline that must not be null. The reference does not keep the
// pipeline alive, so the shared pointer has to outlast it.
VulkanPipeline& vulkanOf(const std::shared_ptr<orv::Pipeline>& pipeline) {
    return static_cast<VulkanPipeline&>(*pipeline);
}

Picture& pictureOf(orv::RenderTarget& target) {
    return *static_cast<VulkanRenderTarget&>(target).picture;
}

// Read by the fragment function through binding 16. The alpha of 0 does not reach the target: the
// tests read back 128 or 255 there, so a 0 would stand out.
const float kPaint[4] = {1.0f, 0.5f, 0.25f, 0.0f};

std::span<const uint8_t> bytesOf(const void* data, size_t size) {
    return {static_cast<const uint8_t*>(data), size};
}

// Dynamic rendering into the whole target, cleared to opaque black first.
void beginRendering(VkCommandBuffer commands, orv::RenderTarget& target) {
    // The opaque black clear is what the tests look for where nothing was drawn, {0, 0, 0, 255}.
    Picture& picture = pictureOf(target);
    orv::vulkan::test::beginClearedRendering(commands, picture.image, picture.view, kSide, kSide,
                                             {{0.0f, 0.0f, 0.0f, 1.0f}});
}

} // namespace

TEST(PipelineDraw, DrawsThroughDynamicRendering) {
    PipelineTestDevice t;
    ASSERT_TRUE(t.ok());
    orv::RenderPipelineDescription request;
    request.vertexFunction = "pl_half";
    request.fragmentFunction = "pl_solid";
    request.colorFormats = {orv::PixelFormat::RGBA8Unorm};
    // The constant travels as raw bits, here those of 0.5f, 0x3F000000. It shows as alpha 128 in
    // the painted pixels; the tessellated pipelines, made without it, give 255.
    request.constants = {{5, true, std::bit_cast<uint32_t>(0.5f)}};
    auto pipeline = t.device->createDescribedPipeline(request);
    ASSERT_TRUE(pipeline);
    VulkanPipeline& made = vulkanOf(pipeline);
    EXPECT_EQ(made.name, "pl_half/pl_solid");
    ASSERT_EQ(made.bindings.size(), 1u);
    EXPECT_EQ(made.bindings[0].binding, 16u);

    auto target = t.target(kSide, kSide, orv::PixelFormat::RGBA8Unorm);
    ASSERT_TRUE(target);
    BufferAllocation paint = t.hostBuffer(bytesOf(kPaint, sizeof kPaint), sizeof kPaint);
    const VkDescriptorSet set = t.descriptorSet(made, {{16, paint.buffer}});
    // A null render pass asks for the variant that draws through dynamic rendering. The
    // read-in-place test passes a compatible pass in the same place.
    const VkPipeline variant = made.variant(0, 0, VK_NULL_HANDLE);
    ASSERT_NE(variant, VK_NULL_HANDLE);
    ASSERT_TRUE(t.run([&](VkCommandBuffer commands) {
        beginRendering(commands, *target);
        vk.CmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, variant);
        // The set was made for this pipeline's layout and must be bound with it before the draw,
        // or the fragment function has no paint to read.
        vk.CmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, made.pipelineLayout, 0, 1, &set, 0,
                                 nullptr);
        t.setDynamicState(commands, kSide, kSide);
        vk.CmdDraw(commands, 6, 1, 0, 0);
        vk.CmdEndRendering(commands);
    }));
    // The layout named here has to be the one the rendering left the picture in.
    const std::vector<uint8_t> pixels = t.readBack(*target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    // The paint times 255 gives 255, 127.5 and 63.75, read as 255, 128 and 64.
    expectPixel(pixels, 5, 5, {255, 128, 64, 128});
    expectPixel(pixels, 30, 60, {255, 128, 64, 128});
    // Column 30 is painted and column 34 is not: the draw covers the left half, whose edge is at
    // 32, and the right half keeps the clear colour.
    expectPixel(pixels, 34, 5, {0, 0, 0, 255});
    expectPixel(pixels, 60, 60, {0, 0, 0, 255});
    t.destroy(paint);
    EXPECT_EQ(t.capture.validationErrors(), 0u);
}

TEST(PipelineDraw, ReadInPlacePipelineDrawsThroughAClassicRenderPass) {
    PipelineTestDevice t;
    ASSERT_TRUE(t.ok());
    VulkanContext& context = t.context();
    // If the device had local read, the classic render pass would not be the way taken. The test
    // stops here rather than pass without trying it.
    ASSERT_TRUE(context.capabilities.readInPlaceByRenderPass) << "lavapipe was expected to lack local read";
    auto pipeline = t.device->createPipeline("pl_half", "pl_swap", orv::PixelFormat::RGBA8Unorm, false, false,
                                             false, false, 1);
    ASSERT_TRUE(pipeline);
    VulkanPipeline& made = vulkanOf(pipeline);
    // A mask with one bit for each colour target: 1 is target 0, the same bit the pass key sets in
    // inPlaceMask.
    EXPECT_EQ(made.readInPlaceTargets, 1u);

    // The pass of the draw loads and stores; the pipeline was made against the first pass of its shape.
    ReadInPlacePassKey key;
    key.colorFormats = {VK_FORMAT_R8G8B8A8_UNORM};
    // In Vulkan 0 is the load operation that keeps the contents. It matters here, since the shader
    // has to find the orange that was cleared into the picture before the pass began.
    key.colorLoads = {0};
    key.colorStores = {0};
    key.colorResolves = {false};
    key.inPlaceMask = 1;
    // Two handles come back: the first is begun and given to the framebuffer, the second is what
    // the pipeline is made against. Vulkan lets them differ in load and store operations as long
    // as formats and sample counts agree.
    VkRenderPass pass = VK_NULL_HANDLE, compatible = VK_NULL_HANDLE;
    ASSERT_TRUE(context.readInPlacePass(key, pass, compatible));
    const VkPipeline variant = made.variant(0, 0, compatible);
    ASSERT_NE(variant, VK_NULL_HANDLE);

    auto target = t.target(kSide, kSide, orv::PixelFormat::RGBA8Unorm);
    ASSERT_TRUE(target);
    Picture& picture = pictureOf(*target);
    // A picture must have been made for reading in place before its view can serve as an input
    // attachment.
    ASSERT_TRUE(picture.readInPlace);
    VkFramebufferCreateInfo framebufferInfo{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    framebufferInfo.renderPass = pass;
    framebufferInfo.attachmentCount = 1;
    framebufferInfo.pAttachments = &picture.view;
    framebufferInfo.width = kSide;
    framebufferInfo.height = kSide;
    framebufferInfo.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    ASSERT_EQ(vk.CreateFramebuffer(context.device, &framebufferInfo, nullptr, &framebuffer), VK_SUCCESS);
    // The view bound at 176 is also the framebuffer's sole attachment, so the shader reads the
    // very pixels it is about to replace.
    const VkDescriptorSet set = t.descriptorSet(made, {}, 176, picture.view);

    ASSERT_TRUE(t.run([&](VkCommandBuffer commands) {
        // Starting from an undefined layout lets the old contents go, which costs nothing because
        // the clear below writes the whole picture.
        colourBarrier(commands, picture.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        const VkClearColorValue orange{{1.0f, 0.5f, 0.0f, 1.0f}};
        const VkImageSubresourceRange whole{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        // Vulkan does not allow this clear inside a render pass, so it is recorded before the pass
        // begins.
        vk.CmdClearColorImage(commands, picture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &orange, 1, &whole);
        // The general layout, because the picture is written as a colour target and read as an
        // input attachment in the same pass.
        colourBarrier(commands, picture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL);
        VkRenderPassBeginInfo begin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
        begin.renderPass = pass;
        begin.framebuffer = framebuffer;
        begin.renderArea = {{0, 0}, {kSide, kSide}};
        vk.CmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
        vk.CmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, variant);
        vk.CmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, made.pipelineLayout, 0, 1, &set, 0,
                                 nullptr);
        t.setDynamicState(commands, kSide, kSide);
        vk.CmdDraw(commands, 6, 1, 0, 0);
        vk.CmdEndRenderPass(commands);
    }));
    const std::vector<uint8_t> pixels = t.readBack(*target, VK_IMAGE_LAYOUT_GENERAL);
    // Orange is {255, 128, 0} and 'pl_swap' exchanges red and blue, giving {0, 128, 255} on the
    // left. The right half was not drawn and is still orange, which shows that the pass loaded the
    // picture.
    expectPixel(pixels, 5, 5, {0, 128, 255, 255});
    expectPixel(pixels, 60, 60, {255, 128, 0, 255});
    vk.DestroyFramebuffer(context.device, framebuffer, nullptr);
    EXPECT_EQ(t.capture.validationErrors(), 0u);
}

namespace {

// Six half floats a patch: outer 0 to 3, inner 0 and 1.
struct PatchFactors {
    // Twelve bytes a patch with no padding, so patch 3 starts at byte 36.
    uint16_t halves[6];
};

// As a half float this is sign 0, exponent 15 less the bias of 15, and no fraction: 1.0.
constexpr uint16_t kHalfOne = 0x3C00;

// Draws four patches (patches 1 and 2 have factors of 0, so the tessellator drops them) and gives
// back what the evaluation stage received, eight floats a patch, -1 where it never ran.
std::vector<float> drawPatches(PipelineTestDevice& t, const std::shared_ptr<orv::Pipeline>& pipeline,
                               std::vector<uint8_t>* pixels) {
    // The echo slots follow the factors: for patch n, 8n to 8n + 3 are the outer ones and 8n + 4
    // is the first inner one.
    VulkanPipeline& made = vulkanOf(pipeline);
    PatchFactors factors[4] = {};
    // 0x5640 has exponent 21 and fraction 576, so it is 2^6 * (1 + 576 / 1024) = 100, above either
    // ceiling tested. 0x0001 is the smallest half above nought, which a decoder that ignores
    // subnormals would lose.
    factors[0] = {{0x5640 /* 100.0 */, 0x0001 /* 2^-24 */, kHalfOne, kHalfOne, kHalfOne, kHalfOne}};
    factors[3] = {{0x4200 /* 3 */, 0x4500 /* 5 */, 0x4700 /* 7 */, 0x4880 /* 9 */, 0x4980 /* 11 */,
                   0x4A80 /* 13 */}};
    static_assert(sizeof factors == 48);
    // The same -1 values are uploaded to the echo buffer. No factor given here is negative, so a
    // -1 read back means the evaluation stage did not write that slot.
    std::vector<float> echo(32, -1.0f);
    BufferAllocation factorBuffer = t.hostBuffer(bytesOf(factors, sizeof factors), sizeof factors);
    BufferAllocation echoBuffer = t.hostBuffer(bytesOf(echo.data(), 4 * echo.size()), 4 * echo.size());
    BufferAllocation paint = t.hostBuffer(bytesOf(kPaint, sizeof kPaint), sizeof kPaint);
    const VkDescriptorSet set =
        t.descriptorSet(made, {{0, echoBuffer.buffer}, {16, paint.buffer}, {212, factorBuffer.buffer}});
    auto target = t.target(kSide, kSide, orv::PixelFormat::RGBA8Unorm);
    const VkPipeline variant = made.variant(1, 0, VK_NULL_HANDLE); // the primitive kind is not looked at
    // An ASSERT cannot be used in a function that returns a value, so the failure is noted here
    // and the if below keeps the draw from using a missing variant or target.
    EXPECT_NE(variant, VK_NULL_HANDLE);
    if (target && variant != VK_NULL_HANDLE) {
        EXPECT_TRUE(t.run([&](VkCommandBuffer commands) {
            beginRendering(commands, *target);
            vk.CmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, variant);
            vk.CmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, made.pipelineLayout, 0, 1, &set, 0,
                                     nullptr);
            t.setDynamicState(commands, kSide, kSide);
            // Four vertices for four patches, so each patch has a single control point.
            vk.CmdDraw(commands, 4, 1, 0, 0);
            vk.CmdEndRendering(commands);
        }));
        if (pixels)
            *pixels = t.readBack(*target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        // Copied once the commands have run. If the draw was skipped, echo keeps its -1 values and
        // the caller's checks fail on them.
        std::memcpy(echo.data(), echoBuffer.block.mapped, 4 * echo.size());
    }
    t.destroy(factorBuffer);
    t.destroy(echoBuffer);
    t.destroy(paint);
    return echo;
}

} // namespace

TEST(PipelineDraw, TessellatedPipelineDrawsPatchesWithAFactorBuffer) {
    PipelineTestDevice t;
    ASSERT_TRUE(t.ok());
    auto pipeline =
        t.device->createTessellationPipeline("pl_echo", "pl_solid", orv::PixelFormat::RGBA8Unorm, false, 64, false, 1);
    ASSERT_TRUE(pipeline) << ::testing::PrintToString(t.capture.engineTexts(2));
    VulkanPipeline& made = vulkanOf(pipeline);
    // The application names no vertex function of its own for the first stage: a built-in vertex
    // and control stage come first, and 'pl_echo' runs as the evaluation stage.
    EXPECT_EQ(made.vertexEntry, "orvTessellationPatchVertex");
    EXPECT_EQ(made.controlEntry, "orvTessellationFactors");
    EXPECT_EQ(made.evaluationEntry, "pl_echo");
    // The three bindings are 0 for the echo, 16 for the paint and 212 for the factors. The checks
    // index them in that order, so the list must stay ascending.
    ASSERT_EQ(made.bindings.size(), 3u);
    EXPECT_EQ(made.bindings[0].stages, uint32_t(VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT));
    EXPECT_EQ(made.bindings[2].binding, 212u);
    EXPECT_EQ(made.bindings[2].stages, uint32_t(VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT));

    std::vector<uint8_t> pixels;
    const std::vector<float> echo = drawPatches(t, pipeline, &pixels);
    // Patch 0: 100 held to the ceiling of 64, the smallest subnormal decoded exactly.
    EXPECT_EQ(echo[0], 64.0f);
    // 2^-24 is an ordinary float, so the comparison can be exact. A decoder that flushed
    // subnormals would give 0 here.
    EXPECT_EQ(echo[1], std::ldexp(1.0f, -24));
    EXPECT_EQ(echo[2], 1.0f);
    EXPECT_EQ(echo[4], 1.0f);
    // Patches 1 and 2 had factors of 0 and never reached the evaluation stage.
    for (int i = 8; i < 24; ++i)
        EXPECT_EQ(echo[i], -1.0f) << i;
    // Patch 3 from bytes 36 to 47.
    EXPECT_EQ(echo[24], 3.0f);
    // The stage sees the factors as they were given: 3 and 5 are not rounded to even numbers,
    // although the patch is cut fractional even.
    EXPECT_EQ(echo[25], 5.0f);
    EXPECT_EQ(echo[26], 7.0f);
    // Slot 28 is patch 3's first inner factor, the fifth half of its six, 0x4980.
    EXPECT_EQ(echo[28], 11.0f);

    // pixelAt reads without a range check, so a missing or short read-back must stop the test
    // here.
    ASSERT_EQ(pixels.size(), size_t{4} * kSide * kSide);
    expectPixel(pixels, 4, 4, {255, 128, 64, 255});   // patch 0's square
    expectPixel(pixels, 36, 4, {0, 0, 0, 255});       // patch 1, dropped
    expectPixel(pixels, 36, 36, {255, 128, 64, 255}); // patch 3's square
    expectPixel(pixels, 60, 60, {0, 0, 0, 255});      // outside patch 3's square

    // A second tessellated pipeline adds the built-ins again, and its own ceiling holds.
    auto lower =
        t.device->createTessellationPipeline("pl_echo", "pl_solid", orv::PixelFormat::RGBA8Unorm, false, 16, false, 1);
    ASSERT_TRUE(lower) << ::testing::PrintToString(t.capture.engineTexts(2));
    EXPECT_NE(lower.get(), pipeline.get());
    // The pixels are not wanted this time, so null is passed and the read-back is left out.
    const std::vector<float> lowered = drawPatches(t, lower, nullptr);
    // The same 100 is now held to 16, while patch 3's factor of 3 lies below both ceilings and
    // comes through unchanged.
    EXPECT_EQ(lowered[0], 16.0f);
    EXPECT_EQ(lowered[24], 3.0f);
    EXPECT_EQ(t.capture.validationErrors(), 0u);
}

TEST(PipelineDraw, TessellationCeilingsAgainstTheGraphics) {
    PipelineTestDevice t;
    ASSERT_TRUE(t.ok());
    // The second refusal names the graphics, which differs from machine to machine, so the
    // expected sentence is put together from this name.
    const std::string graphics = t.context().capabilities.summary.name;
    // The expected sentences spell out 64, so the test stops if the device reports another limit.
    ASSERT_EQ(t.context().capabilities.summary.maxTessellationLevel, 64u);
    EXPECT_TRUE(
        t.device->createTessellationPipeline("pl_echo", "pl_solid", orv::PixelFormat::RGBA8Unorm, false, 64, false, 1));
    t.capture.clear();
    // 65 is odd and also above 64, and the one sentence it gives is about oddness, so that check
    // comes first. 66 is even, passes it and is stopped by the limit of the graphics.
    EXPECT_FALSE(
        t.device->createTessellationPipeline("pl_echo", "pl_solid", orv::PixelFormat::RGBA8Unorm, false, 65, false, 1));
    EXPECT_FALSE(
        t.device->createTessellationPipeline("pl_echo", "pl_solid", orv::PixelFormat::RGBA8Unorm, false, 66, false, 1));
    EXPECT_EQ(t.capture.engineTexts(2),
              (std::vector<std::string>{
                  "The render pipeline 'pl_echo/pl_solid' cannot be made: its ceiling, 65, is not an even number above "
                  "nought, which a pipeline cut fractional even must have (the Metal framework refuses an odd one "
                  "too).  This is a fault in the program.",
                  "The render pipeline 'pl_echo/pl_solid' cannot be made: it may cut a patch's side into 66, and " +
                      graphics + " cuts into at most 64.",
              }));
}
