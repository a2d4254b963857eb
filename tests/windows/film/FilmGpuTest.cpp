// The film on lavapipe with validation on, over a real clip made by the ffmpeg command: the reader
// loops it with rising times, and a frame drawn into a square picture shows the clip's middle,
// its three bars where covering the square puts them (the picture is kept for people to look at).

#include "render/RenderTarget.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/frames/Frame.h"
#include "platform/windows/video/VideoClip.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"
#include "tests/scenes/support/SceneRenderer.h"
#include "windows/MolloFilm.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

namespace zq::win {
namespace {

using namespace orv::vulkan;
using namespace orv::vulkan::test;

const std::string kBars = std::string(FILM_TEST_FILMS) + "/bars.mp4";

TEST(FilmClip, LoopsWithTimesThatKeepRising) {
    ASSERT_TRUE(orv::win::startMediaFoundation(nullptr));
    std::string why;
    MolloFilm::State state;
    state.reader = orv::win::openVideoClip(kBars, 1080, why);
    ASSERT_TRUE(state.reader) << why;
    std::thread reader([&] { readFrames(state); });

    // Three passes of ten frames at a twenty-fifth of a second: one even step throughout.
    std::vector<double> times;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (times.size() < 30 && std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(state.mutex);
            while (!state.queue.empty()) {
                const MolloFilm::QueuedFrame& f = state.queue.front();
                EXPECT_EQ(f.width, 320u);
                EXPECT_EQ(f.height, 180u);
                times.push_back(f.time);
                state.queue.pop_front();
            }
        }
        state.wake.notify_one();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    {
        std::lock_guard lock(state.mutex);
        state.stop = true;
    }
    state.wake.notify_all();
    reader.join();
    ASSERT_GE(times.size(), 30u);
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i], 0.04 * double(i), 1e-6) << "frame " << i;
}

TEST(FilmClip, DrawsTheClipsMiddleIntoASquarePicture) {
    ASSERT_TRUE(loadVulkanForTests());
    MessageCapture capture;
    DeviceOptions options = lavapipeOptions(capture);
    options.shaderFolder = MOLLO_SHADER_FOLDER;
    std::string error;
    std::unique_ptr<VulkanDevice> device = VulkanDevice::create(options, error);
    ASSERT_TRUE(device) << error;
    {
        std::unique_ptr<MolloFilm> film = MolloFilm::make(*device, kBars, 1080, error);
        ASSERT_TRUE(film) << error;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (film->queuedFrames() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));

        std::unique_ptr<Frame> frame = device->createFrame();
        ASSERT_TRUE(frame);
        const std::shared_ptr<orv::RenderTarget> picture = film->add(*frame, {180, 180}, 0.0);
        ASSERT_TRUE(picture);
        std::shared_ptr<ReadBack> read = frame->readBack(*picture);
        ASSERT_TRUE(frame->submit());
        ASSERT_TRUE(frame->wait());
        ASSERT_TRUE(read->ready);
        ASSERT_EQ(read->width, 180u);

        const zq::test::ScenePicture p = zq::test::pictureOfHalves(read->width, read->height, read->bytes);
        std::filesystem::create_directories(FILM_PICTURES);
        EXPECT_TRUE(zq::test::writeViewingPng(p, std::string(FILM_PICTURES) + "/bars-in-a-square.png"));

        // The square shows the film's middle 56.25%: the green bar (the film's middle third) spans
        // about 0.20 to 0.80 of it, red and blue the edges. In Display P3, pure sRGB red keeps a
        // little green and blue, and so on.
        const auto at = [&](double x, int c) { return p.rgba[(size_t(90) * p.width + size_t(x * p.width)) * 4 + c]; };
        struct Probe {
            double x;
            int strongest;
        };
        for (const Probe probe : {Probe{0.08, 0}, Probe{0.30, 1}, Probe{0.50, 1}, Probe{0.70, 1}, Probe{0.92, 2}}) {
            SCOPED_TRACE(probe.x);
            const int c = probe.strongest;
            EXPECT_GT(at(probe.x, c), 0.6f);
            for (int other = 0; other < 3; ++other) {
                if (other != c) {
                    EXPECT_LT(at(probe.x, other), 0.25f);
                }
            }
        }
        for (float v : p.rgba) {
            ASSERT_TRUE(std::isfinite(v));
        }
        film.reset();
    }
    EXPECT_EQ(capture.validationErrors(), 0u);
}

} // namespace
} // namespace zq::win
