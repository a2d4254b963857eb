// Pictures of any scene drawn through the place at chosen times, for people to look at while
// working on a scene: place_stills with STILL_SCENE=<id>, STILL_W, STILL_H, STILL_PREFIX and
// STILL_TIMES=<seconds>,... writes <prefix>-<seconds>.png for each time (the scene picture, before
// the dither), stepping the place by 1/60 s from its start. ZQ_SAME_START or ZQ_START_SEED choose
// the start as in the program.

#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/frames/Frame.h"
#include "scenes/framework/SceneCatalogue.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"
#include "tests/scenes/support/SceneRenderer.h"
#include "windows/MolloPlace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace orv::vulkan;
using namespace orv::vulkan::test;

std::string setting(const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    return value ? value : otherwise;
}

TEST(PlaceStills, Write) {
    const std::string id = setting("STILL_SCENE", "");
    if (id.empty())
        GTEST_SKIP() << "STILL_SCENE unset";
    const orv::PixelSize size{uint32_t(std::stoul(setting("STILL_W", "640"))),
                              uint32_t(std::stoul(setting("STILL_H", "360")))};
    const std::string prefix = setting("STILL_PREFIX", "/tmp/still");
    const std::string times = setting("STILL_TIMES", "0");

    ASSERT_TRUE(loadVulkanForTests());
    MessageCapture capture;
    DeviceOptions options = lavapipeOptions(capture);
    options.shaderFolder = MOLLO_SHADER_FOLDER;
    std::string error;
    std::unique_ptr<VulkanDevice> device = VulkanDevice::create(options, error);
    ASSERT_TRUE(device) << error;
    const zq::SceneEntry* row = nullptr;
    for (const zq::SceneEntry* r : zq::allScenes())
        if (r->info && id == r->info->id)
            row = r;
    ASSERT_NE(row, nullptr) << id;
    std::unique_ptr<zq::win::MolloPlace> place = zq::win::MolloPlace::make(*row, *device, nullptr, size, error);
    ASSERT_NE(place, nullptr) << error;

    double at = 0.0;
    size_t from = 0;
    while (from < times.size()) {
        size_t comma = times.find(',', from);
        if (comma == std::string::npos)
            comma = times.size();
        const std::string t = times.substr(from, comma - from);
        from = comma + 1;
        const double until = std::atof(t.c_str());
        // Every step is drawn, as the program would, so per-frame buffers turn over as they do there.
        do {
            const double dt = std::min(1.0 / 60.0, std::max(0.0, until - at));
            place->step(at, dt);
            at += dt;
            std::unique_ptr<Frame> frame = device->createFrame();
            ASSERT_TRUE(place->add(*frame, size, error)) << error;
            std::shared_ptr<ReadBack> picture = frame->readBack(*place->scenePicture);
            ASSERT_TRUE(frame->submit());
            ASSERT_TRUE(frame->wait());
            if (at >= until - 1e-9) {
                ASSERT_TRUE(picture->ready);
                const zq::test::ScenePicture seen = zq::test::pictureOfHalves(picture->width, picture->height,
                                                                              picture->bytes);
                ASSERT_TRUE(zq::test::writeViewingPng(seen, prefix + "-" + t + ".png"));
            }
        } while (at < until - 1e-9);
    }
    EXPECT_EQ(capture.validationErrors(), 0u);
}

} // namespace
