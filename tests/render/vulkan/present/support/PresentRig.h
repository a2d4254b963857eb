#pragma once
// What the presenter tests stand on: an X server of their own with one 1920x1080 screen, a window
// at its top-left corner (PresentWindow.h), a device on the software graphics made for that window (validation on;
// a validation error fails the test), and pictures to hand the presenter.

#include "render/PixelSize.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/present/VulkanPresenter.h"
#include "tests/render/vulkan/present/support/PresentWindow.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::vulkan::test {

class PresentRig : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the device for a window of the size; the window is made first.
    void makeDevice(uint32_t width, uint32_t height);
    std::unique_ptr<VulkanPresenter> makePresenter(const PresenterOptions& options);
    std::unique_ptr<VulkanPresenter> makePresenter() { return makePresenter(readable()); }
    static PresenterOptions readable();

    // A sampled RGBA16Float target of the size.
    std::shared_ptr<orv::RenderTarget> makePicture(uint32_t width, uint32_t height);
    // Adds a pass to the frame that fills the picture with the fragment function (pr_pattern,
    // pr_steps), or clears it to the colour when none is named.
    void fillPicture(Frame& frame, orv::RenderTarget& picture, const char* fragment, std::array<float, 4> clear = {});

    // The engine's own texts of that severity.
    std::vector<std::string> texts(uint8_t severity) const { return capture.engineTexts(severity); }

    MessageCapture capture;
    std::unique_ptr<PresentWindow> window;
    std::unique_ptr<VulkanDevice> device;
    std::shared_ptr<orv::Pipeline> patternPipeline;
    std::shared_ptr<orv::Pipeline> stepsPipeline;
};

// Three bytes (red, green, blue) a pixel from a BGRA8 or RGBA8 read-back, rows top first.
std::vector<uint8_t> rgbOf(const ReadBack& back);

// The root window as `xwd` shows it, converted to three bytes a pixel; empty when it cannot be had.
std::vector<uint8_t> rootPicture(uint32_t& width, uint32_t& height);

// The output pass's arithmetic on the processor: linear Display P3 to an 8-bit sRGB channel.
std::array<uint8_t, 3> expectedPixel(float r, float g, float b);

} // namespace orv::vulkan::test
