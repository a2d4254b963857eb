/*
 * Sets up the window, device and source pictures a presenter test needs, and brings read-backs,
 * screen shots and computed colours to 8-bit RGB so that they can be compared. A test calls
 * makeDevice before the other helpers, because they dereference the window or device it makes.
 * Pipelines are made on first use and kept in the fixture until TearDown, which releases
 * everything in dependency order.
 */
#include "tests/render/vulkan/present/support/PresentRig.h"

#include "render/EncodeScope.h"
#include "render/PixelFormat.h"
#include "render/RenderTarget.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/present/PresentRules.h"
#include "tests/platform/window/XvfbServer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orv::vulkan::test {

// ---- the rig

void PresentRig::SetUp() {
    // A failed assertion here skips the test body, but TearDown still runs, so it has to cope with
    // members that were never made.
    ASSERT_FALSE(orv::win::test::sharedXvfbDisplay().empty());
    ASSERT_TRUE(loadVulkanForTests());
}

void PresentRig::TearDown() {
    // Pipelines go before the device that made them, and the device before the window it presents
    // to. The errors are counted last so that those raised during destruction are included.
    patternPipeline.reset();
    stepsPipeline.reset();
    device.reset();
    window.reset();
    EXPECT_EQ(capture.validationErrors(), 0u);
}

void PresentRig::makeDevice(uint32_t width, uint32_t height) {
    window = std::make_unique<PresentWindow>(width, height);
    // A failed assertion leaves only this function; the calling test goes on unless it checks for
    // fatal failures.
    ASSERT_TRUE(window->ready());
    DeviceOptions options = lavapipeOptions(capture);
    // The options hold a plain pointer, so the window must outlive the device.
    options.window = window.get();
    options.shaderFolder = MOLLO_PRESENT_FIXTURES;
    std::string error;
    device = VulkanDevice::create(options, error);
    ASSERT_TRUE(device) << error;
}

PresenterOptions PresentRig::readable() {
    PresenterOptions options;
    options.framesInFlight = 2;
    options.presentWait = true;
    options.readableScreenImages = true;
    return options;
}

std::unique_ptr<VulkanPresenter> PresentRig::makePresenter(const PresenterOptions& options) {
    std::string why;
    auto presenter = VulkanPresenter::make(*device, *window, options, why);
    EXPECT_TRUE(presenter) << why;
    return presenter;
}

std::shared_ptr<orv::RenderTarget> PresentRig::makePicture(uint32_t width, uint32_t height) {
    orv::TextureDescription description;
    description.width = width;
    description.height = height;
    description.format = orv::PixelFormat::RGBA16Float;
    description.read = true;
    return device->createRenderTarget(description);
}

void PresentRig::fillPicture(Frame& frame, orv::RenderTarget& picture, const char* fragment,
                             std::array<float, 4> clear) {
    PassDescription description;
    description.name = "the test's picture";
    PassColorTarget target;
    target.target = &picture;
    target.load = orv::LoadAction::clear;
    target.clearColor = clear;
    description.colorAttachments.push_back(target);
    // The pass's clear load action does the filling, so nothing needs to be drawn.
    if (fragment == nullptr) {
        frame.addPass(std::move(description), {});
        return;
    }
    // "pr_steps" has its own pipeline, and every other name shares the second one: the first such
    // name used in a test decides what it draws.
    auto& pipeline = std::string(fragment) == "pr_steps" ? stepsPipeline : patternPipeline;
    if (!pipeline)
        pipeline = device->createPipeline("orvPresentVertex", fragment, orv::PixelFormat::RGBA16Float, false, false,
                                          false, false, 1);
    ASSERT_TRUE(pipeline);
    // The closure takes its own shared pointer, which keeps the pipeline alive for as long as the
    // frame holds the pass.
    frame.addPass(std::move(description), [pipeline = pipeline](orv::EncodeScope& scope) {
        scope.setPipeline(pipeline);
        scope.drawFullscreenTriangle();
    });
}

// ---- pictures

std::vector<uint8_t> rgbOf(const ReadBack& back) {
    std::vector<uint8_t> rgb(size_t(back.width) * back.height * 3);
    const bool bgra = back.format == orv::PixelFormat::BGRA8Unorm;
    for (size_t i = 0; i < size_t(back.width) * back.height; ++i) {
        const uint8_t* p = &back.bytes[i * 4];
        // BGRA bytes 10, 20, 30, 255 come out as 30, 20, 10; any other format is read as RGBA.
        // Rows are taken to be tightly packed.
        rgb[i * 3 + 0] = bgra ? p[2] : p[0];
        rgb[i * 3 + 1] = p[1];
        rgb[i * 3 + 2] = bgra ? p[0] : p[2];
    }
    return rgb;
}

std::vector<uint8_t> rootPicture(uint32_t& width, uint32_t& height) {
    // Stays 0 by 0 on each early return; the size is written only once all the pixels are known to
    // be there.
    width = height = 0;
    FILE* pipe = popen("xwd -root -silent | convert xwd:- -depth 8 ppm:-", "r");
    if (!pipe) return {};
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    pclose(pipe);
    // "P6", the width, the height and 255, each after white space or a comment line, one white
    // space, then the pixels.
    size_t at = 0;
    // Reads the next decimal number from the header and leaves the position just past its last
    // digit, or returns -1 when no digit follows.
    const auto number = [&]() -> long {
        for (;;) {
            while (at < bytes.size() && std::isspace(bytes[at])) ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
                continue;
            }
            break;
        }
        long value = 0;
        bool any = false;
        while (at < bytes.size() && std::isdigit(bytes[at])) {
            value = value * 10 + (bytes[at++] - '0');
            any = true;
        }
        return any ? value : -1;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return {};
    at = 2;
    const long w = number(), h = number(), maxValue = number();
    if (w <= 0 || h <= 0 || maxValue != 255) return {};
    // Skips exactly one white-space byte. Skipping more could swallow pixels whose values happen
    // to look like white space.
    const size_t start = at + 1;
    if (bytes.size() < start + size_t(w) * h * 3) return {};
    width = uint32_t(w);
    height = uint32_t(h);
    return std::vector<uint8_t>(bytes.begin() + start, bytes.begin() + start + size_t(w) * h * 3);
}

std::array<uint8_t, 3> expectedPixel(float r, float g, float b) {
    std::array<uint8_t, 3> out{};
    const float c[3] = {r, g, b};
    for (int row = 0; row < 3; ++row) {
        float v = 0;
        for (int k = 0; k < 3; ++k) v += detail::kDisplayP3ToSrgb[row][k] * c[k];
        // NaN is caught first because clamp would let it through, and it has no meaningful
        // rounding to a byte.
        v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        // The sRGB curve, linear near black and a power above: 0.5 becomes about 0.7354, which
        // times 255 rounds to 188.
        v = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
        out[row] = static_cast<uint8_t>(std::lround(v * 255.0f));
    }
    return out;
}

} // namespace orv::vulkan::test
