// The glow's two shaders on lavapipe: the glow's own pipelines and targets, and its seven passes
// drawn by hand in the order and with the uniforms of its plan. A single bright pixel must spread
// into the half and eighth targets symmetrically about where it lies, keeping its light.

#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/pipelines/VulkanPipeline.h"
#include "render/vulkan/pictures/VulkanRenderTarget.h"
#include "scenes/framework/Glow.h"
#include "scenes/framework/GlowPlan.h"
#include "tests/render/vulkan/support/PipelineTestDevice.h"

#include <gtest/gtest.h>

#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

using namespace orv::vulkan::detail;
using orv::vulkan::test::colourBarrier;
using orv::vulkan::test::PipelineTestDevice;

namespace {

constexpr uint32_t kSide = 64;
constexpr float kBright = 64.0f;

Picture& pictureOf(orv::RenderTarget& target) { return *static_cast<VulkanRenderTarget&>(target).picture; }

// The red channel of an RGBA16Float read-back, row after row.
std::vector<float> redOf(const std::vector<uint8_t>& bytes)
{
    std::vector<float> red(bytes.size() / 8);
    for (size_t i = 0; i < red.size(); ++i) {
        uint16_t half;
        std::memcpy(&half, bytes.data() + 8 * i, 2);
        red[i] = _cvtsh_ss(half);
    }
    return red;
}

float sum(const std::vector<float>& v)
{
    float total = 0.0f;
    for (float x : v)
        total += x;
    return total;
}

// Draws the glow's passes as its plan lists them, each into its destination with the source read.
class HandDrawnGlow {
public:
    HandDrawnGlow(PipelineTestDevice& t, zq::Glow& glow, orv::RenderTarget& source) : t(t), glow(glow)
    {
        pictures[zq::GlowPicture::Source] = &source;
        pictures[zq::GlowPicture::Half] = glow.half.get();
        pictures[zq::GlowPicture::HalfTemp] = glow.halfTemp.get();
        pictures[zq::GlowPicture::Quarter] = glow.quarter.get();
        pictures[zq::GlowPicture::Eighth] = glow.eighth.get();
        pictures[zq::GlowPicture::EighthTemp] = glow.eighthTemp.get();
        const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8},
                                              {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 8}};
        VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        info.maxSets = 8;
        info.poolSizeCount = 2;
        info.pPoolSizes = sizes;
        EXPECT_EQ(vk.CreateDescriptorPool(t.context().device, &info, nullptr, &pool), VK_SUCCESS);
    }

    ~HandDrawnGlow()
    {
        for (auto& buffer : buffers)
            t.destroy(buffer);
        vk.DestroyDescriptorPool(t.context().device, pool, nullptr);
    }

    // Runs the steps from `first` to before `last`; the pictures stay readable by shaders after.
    void run(const std::array<zq::GlowStep, 7>& steps, size_t first, size_t last)
    {
        for (size_t i = first; i < last; ++i)
            ASSERT_TRUE(t.run([&](VkCommandBuffer commands) { record(commands, steps[i]); })) << steps[i].label;
    }

    // The red channel of a picture the passes left readable; the read-back leaves it a copy source.
    std::vector<float> read(zq::GlowPicture which)
    {
        Picture& picture = pictureOf(*pictures[which]);
        std::vector<float> red = redOf(t.readBack(*pictures[which], layoutOf(picture)));
        layouts[&picture] = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        return red;
    }

private:
    void record(VkCommandBuffer commands, const zq::GlowStep& step)
    {
        orv::RenderTarget& source = *pictures[step.source];
        orv::RenderTarget& destination = *pictures[step.destination];
        const orv::PixelSize from{source.size().width, source.size().height};
        const orv::PixelSize to{destination.size().width, destination.size().height};
        const zq::GlowUniforms uniforms = zq::glowUniforms(from, to, step.directionX, step.directionY, step.radius, step.extra);
        buffers.push_back(t.hostBuffer({reinterpret_cast<const uint8_t*>(&uniforms), sizeof uniforms},
                                       sizeof uniforms));

        auto& pipeline = static_cast<VulkanPipeline&>(step.shader == zq::GlowShader::Halve ? *glow.halve : *glow.blur);
        VkDescriptorSetAllocateInfo allocate{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        allocate.descriptorPool = pool;
        allocate.descriptorSetCount = 1;
        allocate.pSetLayouts = &pipeline.setLayout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        ASSERT_EQ(vk.AllocateDescriptorSets(t.context().device, &allocate, &set), VK_SUCCESS);
        const VkDescriptorBufferInfo bufferInfo{buffers.back().buffer, 0, VK_WHOLE_SIZE};
        const VkDescriptorImageInfo imageInfo{VK_NULL_HANDLE, pictureOf(source).view,
                                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        VkWriteDescriptorSet writes[2] = {{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET},
                                          {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET}};
        writes[0].dstSet = set;
        writes[0].dstBinding = 16;
        writes[0].descriptorCount = 1;
        writes[0].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        writes[0].pBufferInfo = &bufferInfo;
        writes[1].dstSet = set;
        writes[1].dstBinding = 96;
        writes[1].descriptorCount = 1;
        writes[1].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        writes[1].pImageInfo = &imageInfo;
        vk.UpdateDescriptorSets(t.context().device, 2, writes, 0, nullptr);

        Picture& in = pictureOf(source);
        Picture& out = pictureOf(destination);
        colourBarrier(commands, in.image, layoutOf(in), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        layouts[&in] = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        colourBarrier(commands, out.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);

        VkRenderingAttachmentInfo colour{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        colour.imageView = out.view;
        colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        colour.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
        rendering.renderArea = {{0, 0}, {to.width, to.height}};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &colour;
        vk.CmdBeginRendering(commands, &rendering);
        const VkPipeline variant = pipeline.variant(0, 0, VK_NULL_HANDLE);
        ASSERT_NE(variant, VK_NULL_HANDLE);
        vk.CmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, variant);
        vk.CmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.pipelineLayout, 0, 1, &set, 0,
                                 nullptr);
        t.setDynamicState(commands, to.width, to.height);
        vk.CmdDraw(commands, 3, 1, 0, 0);
        vk.CmdEndRendering(commands);
        colourBarrier(commands, out.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        layouts[&out] = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    }

    VkImageLayout layoutOf(Picture& p)
    {
        auto found = layouts.find(&p);
        return found == layouts.end() ? VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL : found->second;
    }

    PipelineTestDevice& t;
    zq::Glow& glow;
    std::map<zq::GlowPicture, orv::RenderTarget*> pictures;
    std::map<Picture*, VkImageLayout> layouts;
    std::vector<BufferAllocation> buffers;
    VkDescriptorPool pool = VK_NULL_HANDLE;
};

// A black RGBA16Float source with one pixel of `kBright` red, left in TRANSFER_DST layout.
void fillSource(PipelineTestDevice& t, orv::RenderTarget& source, uint32_t x, uint32_t y)
{
    std::vector<uint16_t> halves(size_t{kSide} * kSide * 4, 0);
    halves[(size_t{y} * kSide + x) * 4] = _cvtss_sh(kBright, 0);
    BufferAllocation staging = t.hostBuffer({reinterpret_cast<const uint8_t*>(halves.data()), halves.size() * 2},
                                            halves.size() * 2);
    Picture& picture = pictureOf(source);
    ASSERT_TRUE(t.run([&](VkCommandBuffer commands) {
        colourBarrier(commands, picture.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {kSide, kSide, 1};
        vk.CmdCopyBufferToImage(commands, staging.buffer, picture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                                &copy);
    }));
    t.destroy(staging);
}

// Light at (x + dx, y + dy) equals light at the mirrored places, and falls off from the centre.
void expectSymmetricAbout(const std::vector<float>& red, uint32_t side, int cx, int cy, int reach, const char* what)
{
    auto at = [&](int x, int y) { return red[size_t(y) * side + size_t(x)]; };
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const float here = at(cx + dx, cy + dy);
            EXPECT_NEAR(here, at(cx - dx, cy + dy), 1e-3f * kBright) << what << " at " << dx << "," << dy;
            EXPECT_NEAR(here, at(cx + dx, cy - dy), 1e-3f * kBright) << what << " at " << dx << "," << dy;
            EXPECT_NEAR(here, at(cx + dy, cy + dx), 1e-3f * kBright) << what << " at " << dx << "," << dy;
        }
    EXPECT_GT(at(cx, cy), at(cx + 1, cy)) << what;
    EXPECT_GT(at(cx + 1, cy), 0.0f) << what << ": the light spread";
}

TEST(GlowShaders, ABrightPixelSpreadsSymmetricallyAndKeepsItsLight)
{
    PipelineTestDevice t;
    ASSERT_TRUE(t.ok());
    zq::Glow glow;
    ASSERT_TRUE(glow.make(*t.device));
    ASSERT_TRUE(glow.resize(*t.device, kSide, kSide));
    std::shared_ptr<orv::RenderTarget> source = t.target(kSide, kSide, orv::PixelFormat::RGBA16Float);
    ASSERT_TRUE(source);
    // At (32, 32) the pixel lands whole on (16, 16) of the half, (8, 8) of the quarter and (4, 4)
    // of the eighth.
    fillSource(t, *source, 32, 32);

    // Near radius 10 is 5 at half size; wide radius 16 is 2 at an eighth.
    const auto steps = zq::glowSteps(10.0f, 16.0f, 0.0f);
    HandDrawnGlow draw(t, glow, *source);
    draw.run(steps, 0, 3);
    const std::vector<float> halved = draw.read(zq::GlowPicture::Half);
    const std::vector<float> eighthBefore = draw.read(zq::GlowPicture::Eighth);
    // Each halving takes the mean of four pixels.
    EXPECT_NEAR(halved[16 * 32 + 16], kBright / 4, 1e-3f);
    EXPECT_NEAR(sum(halved), kBright / 4, 1e-3f);
    EXPECT_NEAR(eighthBefore[4 * 8 + 4], kBright / 64, 1e-4f);
    EXPECT_NEAR(sum(eighthBefore), kBright / 64, 1e-4f);

    draw.run(steps, 3, 7);
    const std::vector<float> near = draw.read(zq::GlowPicture::Half);
    const std::vector<float> wide = draw.read(zq::GlowPicture::Eighth);
    expectSymmetricAbout(near, 32, 16, 16, 5, "near glow");
    expectSymmetricAbout(wide, 8, 4, 4, 2, "wide glow");
    // The blur moves light about without adding or losing it (within the halves' rounding).
    EXPECT_NEAR(sum(near), sum(halved), 0.03f * sum(halved));
    EXPECT_NEAR(sum(wide), sum(eighthBefore), 0.03f * sum(eighthBefore));
    EXPECT_EQ(t.capture.validationErrors(), 0u);
}

TEST(GlowShaders, TheFirstHalvingLeavesOutLightBelowItsExtra)
{
    PipelineTestDevice t;
    ASSERT_TRUE(t.ok());
    zq::Glow glow;
    ASSERT_TRUE(glow.make(*t.device));
    ASSERT_TRUE(glow.resize(*t.device, kSide, kSide));
    std::shared_ptr<orv::RenderTarget> source = t.target(kSide, kSide, orv::PixelFormat::RGBA16Float);
    ASSERT_TRUE(source);
    fillSource(t, *source, 10, 20);
    const auto steps = zq::glowSteps(0.0f, 0.0f, 6.0f);
    HandDrawnGlow draw(t, glow, *source);
    draw.run(steps, 0, 1);
    const std::vector<float> halved = draw.read(zq::GlowPicture::Half);
    EXPECT_NEAR(halved[10 * 32 + 5], kBright / 4 - 6.0f, 1e-3f);
    EXPECT_NEAR(sum(halved), kBright / 4 - 6.0f, 1e-3f);
    EXPECT_EQ(t.capture.validationErrors(), 0u);
}

} // namespace
