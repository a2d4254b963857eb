/*
 * Draws a pipeline once into a half-float picture off screen, and turns such pictures into numbers
 * and files that tests can compare. A uniform block goes into a buffer, one draw fills the target,
 * and the bytes read back are widened from halves to floats, four per pixel. From there pictures
 * are compared, averaged down, or taken through a colour matrix and the sRGB curve to bytes for a
 * PNG. Apart from the draw itself, these steps are plain functions that work on pictures in
 * memory.
 */
#include "tests/scenes/support/SceneRenderer.h"

#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/pipelines/VulkanPipeline.h"
#include "render/vulkan/pictures/VulkanRenderTarget.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace zq::test {

using namespace orv::vulkan;
using namespace orv::vulkan::detail;

namespace {

// Splits the half into its sign, 5 exponent bits and 10 mantissa bits, then rebuilds it as a float
// by exponent case, so no value is rounded.
float floatFromHalf(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1Fu;
    const uint32_t mantissa = h & 0x3FFu;
    // Zero and subnormals have no implicit leading one: the value is mantissa x 2^-24. Starting
    // from the signed zero keeps -0 negative.
    if (exponent == 0)
        return std::bit_cast<float>(sign) + (sign ? -1.0f : 1.0f) * std::ldexp(float(mantissa), -24);
    // Infinity (mantissa 0) and NaN stay what they are, so a test can still find them in the
    // picture.
    if (exponent == 31)
        return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
    // 112 is the difference of the exponent biases, 127 - 15: 0x3C00 has exponent 15, which
    // becomes 127, giving 1.0.
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

} // namespace

SceneRenderer::SceneRenderer() = default;

ScenePicture SceneRenderer::draw(const std::shared_ptr<orv::Pipeline>& pipeline, const void* block, size_t bytes,
                                 uint32_t width, uint32_t height) {
    ScenePicture picture;
    auto& made = static_cast<VulkanPipeline&>(*pipeline);
    auto target = device.target(width, height, orv::PixelFormat::RGBA16Float);
    // Without a target the caller gets an empty picture, with no pixels.
    if (!target)
        return picture;
    BufferAllocation uniforms =
        device.hostBuffer({static_cast<const uint8_t*>(block), bytes}, std::max<uint64_t>(bytes, 16));
    // Both stages read the block as their buffer 0, as a scope's uniforms are bound.
    std::vector<std::pair<uint32_t, VkBuffer>> buffers;
    // Only bindings the pipeline declares are given the buffer; both numbers share the one copy of
    // the block.
    for (const PipelineBinding& row : made.bindings)
        if (row.binding == 0 || row.binding == 16)
            buffers.push_back({row.binding, uniforms.buffer});
    const VkDescriptorSet set = device.descriptorSet(made, buffers);
    const VkPipeline variant = made.variant(0, 0, VK_NULL_HANDLE);
    Picture& image = *static_cast<VulkanRenderTarget&>(*target).picture;
    EXPECT_TRUE(device.run([&](VkCommandBuffer commands) {
        // Cleared to zero in all four channels, so a pixel the draw doesn't cover reads back as
        // zeros.
        orv::vulkan::test::beginClearedRendering(commands, image.image, image.view, width, height,
                                                 {{0.0f, 0.0f, 0.0f, 0.0f}});
        vk.CmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, variant);
        vk.CmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, made.pipelineLayout, 0, 1, &set, 0,
                                 nullptr);
        device.setDynamicState(commands, width, height);
        vk.CmdDraw(commands, 3, 1, 0, 0);
        vk.CmdEndRendering(commands);
    }));
    const std::vector<uint8_t> halves = device.readBack(*target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    device.destroy(uniforms);
    return pictureOfHalves(width, height, halves);
}

ScenePicture pictureOfHalves(uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes) {
    ScenePicture picture;
    picture.width = width;
    picture.height = height;
    // The length follows the bytes, two per channel, not width and height.
    picture.rgba.resize(bytes.size() / 2);
    for (size_t i = 0; i < picture.rgba.size(); ++i) {
        uint16_t h;
        std::memcpy(&h, bytes.data() + 2 * i, 2);
        picture.rgba[i] = floatFromHalf(h);
    }
    return picture;
}

// The share of pixels, 0 to 1, whose largest red, green or blue difference is above the tolerance;
// alpha is ignored. With 3 of 12 pixels over it, the result is 0.25.
double differing(const ScenePicture& a, const ScenePicture& b, float tolerance) {
    size_t count = 0;
    const size_t pixels = std::min(a.rgba.size(), b.rgba.size()) / 4;
    for (size_t i = 0; i < pixels; ++i) {
        float most = 0.0f;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(a.rgba[4 * i + c] - b.rgba[4 * i + c]));
        count += most > tolerance;
    }
    return pixels ? double(count) / double(pixels) : 0.0;
}

// Averages each factor x factor square into one pixel. The factor must not be 0, and a remainder
// at the right or bottom is dropped: 101 columns by 2 give 50, and column 100 is not read.
ScenePicture reduced(const ScenePicture& large, uint32_t factor) {
    ScenePicture small{large.width / factor, large.height / factor, {}};
    small.rgba.assign(size_t{4} * small.width * small.height, 0.0f);
    const float share = 1.0f / float(factor * factor);
    for (uint32_t y = 0; y < small.height * factor; ++y)
        for (uint32_t x = 0; x < small.width * factor; ++x)
            for (int c = 0; c < 4; ++c)
                small.rgba[4 * (size_t{y / factor} * small.width + x / factor) + c] +=
                    share * large.rgba[4 * (size_t{y} * large.width + x) + c];
    return small;
}

std::vector<float> viewingValues(const ScenePicture& picture) {
    // Display P3 to sRGB primaries (both D65), then the sRGB curve.
    static const float m[9] = {1.2249f, -0.2247f, 0.0f, -0.0420f, 1.0419f, 0.0f, -0.0197f, -0.0786f, 1.0979f};
    std::vector<float> values(size_t{picture.width} * picture.height * 3);
    for (size_t i = 0; i < size_t{picture.width} * picture.height; ++i) {
        const float* p = &picture.rgba[4 * i];
        for (int c = 0; c < 3; ++c) {
            float v = m[3 * c] * p[0] + m[3 * c + 1] * p[1] + m[3 * c + 2] * p[2];
            // Clamping would let a NaN through, so anything not finite is shown as full 1.0.
            v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
            // Linear 0.5 takes the power branch and gives about 0.735, which is byte 188.
            values[3 * i + c] = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
        }
    }
    return values;
}

std::vector<uint8_t> viewingBytes(const ScenePicture& picture) {
    const std::vector<float> values = viewingValues(picture);
    std::vector<uint8_t> bytes(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        bytes[i] = uint8_t(std::lround(values[i] * 255.0f));
    return bytes;
}

bool writeViewingPng(const ScenePicture& picture, const std::string& path) {
    return writeRgbPng({picture.width, picture.height, viewingBytes(picture)}, path);
}

bool writeRgbPng(const RgbBytes& picture, const std::string& path) {
    return stbi_write_png(path.c_str(), int(picture.width), int(picture.height), 3, picture.rgb.data(),
                          int(picture.width) * 3) != 0;
}

bool readRgbPng(const std::string& path, RgbBytes& picture) {
    int width = 0, height = 0, channels = 0;
    // The last argument makes stb deliver three channels whatever the file holds, which the size
    // of the copy below relies on.
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (!pixels)
        return false;
    picture.width = uint32_t(width);
    picture.height = uint32_t(height);
    picture.rgb.assign(pixels, pixels + size_t(width) * size_t(height) * 3);
    stbi_image_free(pixels);
    return true;
}

} // namespace zq::test
