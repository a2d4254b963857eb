// One of the program's scenes, drawn on lavapipe with validation on, put in the window while it
// lies behind the simulated desktop's icons on the tests' X server; the screen is kept as
// <build>/tests/platform/artefacts/scene-behind-icons.png for people to look at.

#include "platform/window/Win32Window.h"
#include "platform/window/XcbDisplayServer.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/frames/Frame.h"
#include "scenes/framework/SceneCatalogue.h"
#include "tests/platform/desktop/SimDesktop.h"
#include "tests/platform/window/XvfbServer.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"
#include "tests/scenes/support/SceneRenderer.h"
#include "app/MolloPlace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace orv::win::test {
namespace {

using namespace orv::vulkan;
using namespace orv::vulkan::test;

constexpr uint32_t kWidth = 1920, kHeight = 1080;

// The read-back picture (linear Display P3, four halves a pixel) as the screen shows it: sRGB
// primaries and curve, eight bits a channel.
std::vector<uint32_t> screenPixels(const ReadBack& read) {
    static const float m[9] = {1.2249f, -0.2247f, 0.0f, -0.0420f, 1.0419f, 0.0f, -0.0197f, -0.0786f, 1.0979f};
    const zq::test::ScenePicture picture = zq::test::pictureOfHalves(read.width, read.height, read.bytes);
    std::vector<uint32_t> pixels(size_t(read.width) * read.height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const float* p = &picture.rgba[4 * i];
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            float v = m[3 * c] * p[0] + m[3 * c + 1] * p[1] + m[3 * c + 2] * p[2];
            v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
            v = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
            out = (out << 8) | uint32_t(std::lround(v * 255.0f));
        }
        pixels[i] = out;
    }
    return pixels;
}

TEST(SceneBehindIcons, AProgramSceneShowsBetweenTheSimulatedIcons) {
    // The scene's frame, headless.
    ASSERT_TRUE(loadVulkanForTests());
    MessageCapture capture;
    DeviceOptions options = lavapipeOptions(capture);
    options.shaderFolder = MOLLO_SHADER_FOLDER;
    std::string error;
    std::unique_ptr<VulkanDevice> device = VulkanDevice::create(options, error);
    ASSERT_TRUE(device) << error;
    const zq::SceneEntry* row = nullptr;
    for (const zq::SceneEntry* r : zq::allScenes())
        if (r->info && std::string_view(r->info->id) == "nautilus") row = r;
    ASSERT_NE(row, nullptr);
    std::unique_ptr<zq::win::MolloPlace> place = zq::win::MolloPlace::make(*row, *device, nullptr, {kWidth, kHeight}, error);
    ASSERT_NE(place, nullptr) << error;
    place->step(0.0, 1.0 / 60.0);
    place->step(2.0, 0.25);
    std::unique_ptr<Frame> frame = device->createFrame();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(place->add(*frame, {kWidth, kHeight}, error)) << error;
    std::shared_ptr<ReadBack> read = frame->readBack(*place->finalPicture);
    ASSERT_TRUE(frame->submit());
    ASSERT_TRUE(frame->wait());
    ASSERT_TRUE(read->ready);
    const std::vector<uint32_t> scene = screenPixels(*read);

    // The window behind the icons, showing it.
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "desktop", "--eager"}));
    std::shared_ptr<detail::XcbDisplayServer> display = detail::XcbDisplayServer::open(nullptr, error);
    ASSERT_TRUE(display) << error;
    WindowOptions windowOptions;
    std::unique_ptr<Win32Window> window = Win32Window::create(display, windowOptions, error);
    ASSERT_TRUE(window) << error;
    window->liveWallpaperHooks.showController = [] {}; // the panel would stand over the picture
    ASSERT_TRUE(window->setLiveWallpaper(true, error, 0)) << error;
    window->collectEvents();
    window->display().putImage(window->window, kWidth, kHeight, scene);
    window->waitForInput(200);
    window->collectEvents();
    const std::vector<uint32_t> shot = screenshot({0, 0, int32_t(kWidth), int32_t(kHeight)});
    ASSERT_EQ(shot.size(), scene.size());
    EXPECT_TRUE(keepPicture(shot, int(kWidth), int(kHeight), std::string(MOLLO_ARTEFACTS) + "/scene-behind-icons.png"));

    // Icons in front, the scene everywhere else; and a scene, not one colour.
    const auto at = [&](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kWidth + size_t(x)]; };
    EXPECT_EQ(at(shot, 30, 30), 0xF0F0F0u) << "an icon's tile";
    size_t same = 0, checked = 0;
    for (int y = 0; y < int(kHeight); y += 37)
        for (int x = 200; x < int(kWidth); x += 41, ++checked) same += at(shot, x, y) == at(scene, x, y);
    EXPECT_EQ(same, checked) << "right of the icons the screen is the scene";
    std::vector<uint32_t> distinct(scene.begin(), scene.end());
    std::sort(distinct.begin(), distinct.end());
    EXPECT_GT(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 1000);
    EXPECT_EQ(capture.validationErrors(), 0u);
}

} // namespace
} // namespace orv::win::test
