#include "tests/render/vulkan/present/support/PresentRig.h"

#include "render/EncodeScope.h"
#include "render/PixelFormat.h"
#include "render/RenderTarget.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/present/PresentRules.h"
#include "tests/platform/windows/window/XvfbServer.h"

#include <xcb/xcb.h>

#include <vulkan/vulkan_xcb.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orv::vulkan::test {

// ---- the window

PresentWindow::PresentWindow(uint32_t width, uint32_t height) : width_(width), height_(height) {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return;
    const xcb_screen_t* screen = screens.data;
    const uint32_t window = xcb_generate_id(connection_);
    // Placed by nobody but itself: there is no window manager on the tests' server.
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, uint16_t(width),
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, window);
    window_ = window;
    sync();
}

PresentWindow::~PresentWindow() {
    if (window_) xcb_destroy_window(connection_, window_);
    if (connection_) {
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }
}

void PresentWindow::sync() {
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void PresentWindow::resize(uint32_t width, uint32_t height) {
    const uint32_t values[] = {width, height};
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    width_ = width;
    height_ = height;
    sync();
}

void PresentWindow::setMapped(bool mapped) {
    if (mapped)
        xcb_map_window(connection_, window_);
    else
        xcb_unmap_window(connection_, window_);
    mapped_ = mapped;
    sync();
}

PixelSize PresentWindow::drawableSize() {
    if (forced_) return *forced_;
    if (!mapped_) return {0, 0};
    return {width_, height_};
}

std::vector<std::string> PresentWindow::requiredInstanceExtensions() {
    return {VK_KHR_SURFACE_EXTENSION_NAME, VK_KHR_XCB_SURFACE_EXTENSION_NAME};
}

VkSurfaceKHR PresentWindow::createSurface(VkInstance instance, std::string& why) {
    auto create = reinterpret_cast<PFN_vkCreateXcbSurfaceKHR>(
        detail::vk.GetInstanceProcAddr(instance, "vkCreateXcbSurfaceKHR"));
    VkXcbSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR};
    info.connection = connection_;
    info.window = window_;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (!create || create(instance, &info, nullptr, &surface) != VK_SUCCESS) {
        why = "no xcb surface";
        return VK_NULL_HANDLE;
    }
    ++surfacesMade;
    return surface;
}

// ---- the rig

void PresentRig::SetUp() {
    ASSERT_FALSE(orv::win::test::sharedXvfbDisplay().empty());
    ASSERT_TRUE(loadVulkanForTests());
}

void PresentRig::TearDown() {
    patternPipeline.reset();
    stepsPipeline.reset();
    device.reset();
    window.reset();
    EXPECT_EQ(capture.validationErrors(), 0u);
}

void PresentRig::makeDevice(uint32_t width, uint32_t height) {
    window = std::make_unique<PresentWindow>(width, height);
    ASSERT_TRUE(window->ready());
    DeviceOptions options = lavapipeOptions(capture);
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
    if (fragment == nullptr) {
        frame.addPass(std::move(description), {});
        return;
    }
    auto& pipeline = std::string(fragment) == "pr_steps" ? stepsPipeline : patternPipeline;
    if (!pipeline)
        pipeline = device->createPipeline("orvPresentVertex", fragment, orv::PixelFormat::RGBA16Float, false, false,
                                          false, false, 1);
    ASSERT_TRUE(pipeline);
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
        rgb[i * 3 + 0] = bgra ? p[2] : p[0];
        rgb[i * 3 + 1] = p[1];
        rgb[i * 3 + 2] = bgra ? p[0] : p[2];
    }
    return rgb;
}

std::vector<uint8_t> rootPicture(uint32_t& width, uint32_t& height) {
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
        v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        v = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
        out[row] = static_cast<uint8_t>(std::lround(v * 255.0f));
    }
    return out;
}

} // namespace orv::vulkan::test
