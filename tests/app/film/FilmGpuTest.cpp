// The film on lavapipe with validation on, over a real clip made by the ffmpeg command: the reader
// loops it with rising times, a frame drawn into a square picture shows the clip's middle, its
// three bars where covering the square puts them (the picture is kept for people to look at), and
// a frame drawn at its own size reaches the screen with its own 8-bit levels.

#include "render/RenderTarget.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/present/PresentRules.h"
#include "platform/video/VideoClip.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"
#include "tests/scenes/support/SceneRenderer.h"
#include "app/MolloFilm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

namespace zq::win {
namespace {

using namespace orv::vulkan;
using namespace orv::vulkan::test;

const std::string kBars = std::string(FILM_TEST_FILMS) + "/bars.mp4";

// Each pass goes on from the film's first frame, in an MP4 as in a transport stream.
TEST(FilmClip, LoopsWithTimesThatKeepRising) {
  for (const std::string& path : {kBars, std::string(FILM_TEST_FILMS) + "/bars.ts"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(orv::win::startMediaFoundation(nullptr));
    std::string why;
    MolloFilm::State state;
    state.reader = orv::win::openVideoClip(path, 1080, why);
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
}

// The film at `path` drawn by its pass into a picture of `size` on a fresh lavapipe device,
// validation on; the picture read back, or nothing after a failure the test has reported.
std::optional<zq::test::ScenePicture> drawnFilm(const std::string& path, orv::PixelSize size) {
    EXPECT_TRUE(loadVulkanForTests());
    MessageCapture capture;
    DeviceOptions options = lavapipeOptions(capture);
    options.shaderFolder = MOLLO_SHADER_FOLDER;
    std::string error;
    std::unique_ptr<VulkanDevice> device = VulkanDevice::create(options, error);
    EXPECT_TRUE(device) << error;
    if (!device)
        return std::nullopt;
    std::optional<zq::test::ScenePicture> drawn;
    {
        std::unique_ptr<MolloFilm> film = MolloFilm::make(*device, path, 1080, error);
        EXPECT_TRUE(film) << error;
        if (!film)
            return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (film->queuedFrames() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));

        std::unique_ptr<Frame> frame = device->createFrame();
        const std::shared_ptr<orv::RenderTarget> picture = film->add(*frame, size, 0.0);
        EXPECT_TRUE(picture);
        if (!picture)
            return std::nullopt;
        std::shared_ptr<ReadBack> read = frame->readBack(*picture);
        EXPECT_TRUE(frame->submit() && frame->wait() && read->ready);
        if (read->ready && read->width == size.width && read->height == size.height)
            drawn = zq::test::pictureOfHalves(read->width, read->height, read->bytes);
    }
    EXPECT_EQ(capture.validationErrors(), 0u);
    return drawn;
}

TEST(FilmClip, DrawsTheClipsMiddleIntoASquarePicture) {
    const std::optional<zq::test::ScenePicture> drawn = drawnFilm(kBars, {180, 180});
    ASSERT_TRUE(drawn);
    const zq::test::ScenePicture& p = *drawn;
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
}

// A film is made of the screen's own 8-bit levels: drawn at its own size and taken to the screen
// as the output pass takes it (to sRGB, then the sRGB curve), its pixels come back with their own
// levels. The one loss allowed is the half-float picture's rounding where a dark channel sits
// beside a bright one (sRGB red is P3 red less a fifth of P3 green): one level, on a handful of
// values. Noise on the film, or colours that do not come back, move far more.
TEST(FilmClip, AFilmAtItsOwnSizeReachesTheScreenWithItsOwnLevels) {
    const std::string ramp = std::string(FILM_TEST_FILMS) + "/ramp.mp4";
    std::string why;
    ASSERT_TRUE(orv::win::startMediaFoundation(&why)) << why;
    std::unique_ptr<orv::VideoClipReader> reader = orv::win::openVideoClip(ramp, 1080, why);
    ASSERT_TRUE(reader) << why;
    std::unique_ptr<orv::DecodedVideoFrame> first = reader->nextFrame();
    orv::FramePixels film;
    ASSERT_TRUE(first && first->copyPixels(film));

    const std::optional<zq::test::ScenePicture> drawn = drawnFilm(ramp, {film.width, film.height});
    ASSERT_TRUE(drawn);
    std::filesystem::create_directories(FILM_PICTURES);
    EXPECT_TRUE(zq::test::writeViewingPng(*drawn, std::string(FILM_PICTURES) + "/ramp-at-its-own-size.png"));
    const auto encode = [](double linear) {
        linear = std::clamp(linear, 0.0, 1.0);
        const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
        return int(std::lround(encoded * 255.0));
    };
    const size_t values = size_t(film.width) * film.height * 3;
    size_t moved = 0;
    int farthest = 0;
    std::vector<bool> seen(256);
    for (size_t pixel = 0; pixel < size_t(film.width) * film.height; ++pixel) {
        const float* p3 = &drawn->rgba[pixel * 4];
        for (int row = 0; row < 3; ++row) {
            double linear = 0;
            for (int column = 0; column < 3; ++column)
                linear += double(orv::vulkan::detail::kDisplayP3ToSrgb[row][column]) * p3[column];
            const int own = film.pixels[pixel * 4 + row];
            const int shown = encode(linear);
            moved += shown != own;
            farthest = std::max(farthest, std::abs(shown - own));
            seen[own] = true;
        }
    }
    EXPECT_LE(farthest, 1);
    EXPECT_LE(moved, values / 1000) << "of " << values << " values";
    EXPECT_GT(std::count(seen.begin(), seen.end(), true), 200) << "the ramp shows too few levels to tell";
}

} // namespace
} // namespace zq::win
