// The height bake on lavapipe, from the program's own Shaders folder: both targets, read back,
// hold the ground function's height at the cell each texel keeps, over negative cells too, after
// a whole bake, after the making and after a move that bakes strips wrapping around the target;
// the coarse trace the full trace starts from, and the outer half of the rays' outlines.
#include "render/FramePasses.h"
#include "render/RenderTarget.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/frames/FrameImpl.h"
#include "scenes/halcyra/seabed/RaysScene.h"
#include "scenes/halcyra/seabed/SeabedGround.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"

#include <immintrin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv::vulkan;
using namespace orv::vulkan::test;

int64_t floorModulo(int64_t a, int64_t b)
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

class SeabedBakeOnLavapipe : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A whole bake and a frame of every pass at 1280 x 720 take seconds on lavapipe, far more
        // on a busy machine: the frames are waited for up to five minutes, not the program's ten
        // seconds, as the scene pictures' are.
        keptAttempts = orv::vulkan::detail::frameWaiting().attempts;
        orv::vulkan::detail::frameWaiting().attempts = 300;
        ASSERT_TRUE(loadVulkanForTests());
        DeviceOptions options = lavapipeOptions(capture);
        options.shaderFolder = MOLLO_SHADER_FOLDER;
        std::string error;
        device = VulkanDevice::create(options, error);
        ASSERT_TRUE(device) << error;
        orv::EffectSetup setup;
        setup.device = device.get();
        ASSERT_TRUE(scene.make(setup));
        madeWhole = scene.fineWindow.valid && scene.coarseWindow.valid && scene.finePending == 0 &&
                    scene.coarsePending == 0 && scene.fineUnbounded == 0 && scene.coarseUnbounded == 0;
        madeFine = scene.fineWindow;
        madeCoarse = scene.coarseWindow;
        // The bakes here start from whole targets.
        scene.fineWindow.valid = scene.coarseWindow.valid = false;
    }
    void TearDown() override
    {
        orv::vulkan::detail::frameWaiting().attempts = keptAttempts;
        EXPECT_EQ(capture.validationErrors(), 0u);
        if (HasFailure())
            for (const DeviceMessage& m : capture.messages())
                std::cout << m.text << "\n";
    }

    // Bakes both windows around (x, z) in one frame and reads both targets back.
    void bakeAndRead(double x, double z, std::vector<float>& fine, std::vector<float>& coarse)
    {
        // Each bake in a frame of its own: a whole target is a million samples of the ground.
        ASSERT_TRUE(device->runPassesNow([&](orv::FramePasses& passes) {
            scene.bakeHeights(passes, *scene.fineHeights, scene.fineWindow, x, z);
        }));
        ASSERT_TRUE(device->runPassesNow([&](orv::FramePasses& passes) {
            scene.bakeHeights(passes, *scene.coarseHeights, scene.coarseWindow, x, z);
        }));
        ASSERT_NO_FATAL_FAILURE(readBoth(fine, coarse));
        EXPECT_TRUE(scene.fineWindow.valid && scene.coarseWindow.valid);
    }

    // Both height targets as they are.
    void readBoth(std::vector<float>& fine, std::vector<float>& coarse)
    {
        std::shared_ptr<orv::PixelsBack> backs[2];
        ASSERT_TRUE(device->runPassesNow([&](orv::FramePasses& passes) {
            backs[0] = passes.readBack(*scene.fineHeights, {});
            backs[1] = passes.readBack(*scene.coarseHeights, {});
        }));
        std::vector<float>* out[2] = {&fine, &coarse};
        for (int k = 0; k < 2; ++k) {
            ASSERT_TRUE(backs[k] && backs[k]->ready);
            ASSERT_EQ(backs[k]->format, orv::PixelFormat::RGBA32Float);
            ASSERT_EQ(backs[k]->pixels.size(), size_t{1024} * 1024 * 16);
            out[k]->resize(size_t{1024} * 1024 * 4);
            std::memcpy(out[k]->data(), backs[k]->pixels.data(), backs[k]->pixels.size());
        }
    }

    // Every third texel of every third row against the ground at the cell it keeps; the share
    // that differs by more than 1e-2 (where the sand test falls the other way) stays tiny.
    void expectMatches(const std::vector<float>& texels, const zq::BakeWindow& window, const char* what)
    {
        size_t checked = 0, off = 0;
        float worst = 0.0f;
        for (int64_t row = 0; row < 1024; row += 3)
            for (int64_t column = 0; column < 1024; column += 3) {
                const int64_t i = window.originX + floorModulo(column - window.originX, 1024);
                const int64_t j = window.originZ + floorModulo(row - window.originZ, 1024);
                const float cell = static_cast<float>(window.cell);
                const zq::SeabedSample want = zq::seabedGround(float(i) * cell, float(j) * cell);
                const float* got = &texels[size_t(row * 1024 + column) * 4];
                const float d = std::abs(got[0] - want.height);
                ++checked;
                if (!(d <= 1e-2f)) {
                    ++off;
                    continue;
                }
                worst = std::max(worst, d);
                EXPECT_NEAR(got[1], want.rock, 1e-3f) << what << " rock at " << column << "," << row;
            }
        EXPECT_LE(double(off), 0.001 * double(checked)) << what << ": " << off << " of " << checked;
        std::cout << what << ": " << off << " of " << checked << " texels off by more than 1e-2, worst within "
                  << worst << "\n";
    }

    // Every texel keeps in blue the highest height of its block of 8 x 8 texels and in alpha that of
    // its region of 64 x 64, each counting the first texel past its far sides (wrapping), so that
    // they bound every bilinear read inside.
    static void expectHighestKept(const std::vector<float>& texels, const char* what)
    {
        const auto highest = [](const std::vector<float>& source, size_t side, size_t x, size_t y) {
            float top = source[y * 8 * side + x * 8];
            for (size_t j = 0; j <= 8; ++j)
                for (size_t i = 0; i <= 8; ++i)
                    top = std::max(top, source[((y * 8 + j) % side) * side + (x * 8 + i) % side]);
            return top;
        };
        std::vector<float> heights(size_t{1024} * 1024), blocks(size_t{128} * 128), regions(size_t{16} * 16);
        for (size_t k = 0; k < heights.size(); ++k)
            heights[k] = texels[k * 4];
        for (size_t y = 0; y < 128; ++y)
            for (size_t x = 0; x < 128; ++x)
                blocks[y * 128 + x] = highest(heights, 1024, x, y);
        for (size_t y = 0; y < 16; ++y)
            for (size_t x = 0; x < 16; ++x)
                regions[y * 16 + x] = highest(blocks, 128, x, y);
        size_t wrong = 0;
        for (size_t y = 0; y < 1024; ++y)
            for (size_t x = 0; x < 1024; ++x) {
                const float* got = &texels[(y * 1024 + x) * 4];
                wrong += got[2] != blocks[(y / 8) * 128 + x / 8] || got[3] != regions[(y / 64) * 16 + x / 64];
            }
        EXPECT_EQ(wrong, 0u) << what;
    }

    bool madeWhole = false; // both windows valid after the making, no square or bound left to do
    zq::BakeWindow madeFine{zq::kFineCell}, madeCoarse{zq::kCoarseCell};
    uint32_t keptAttempts = 10;
    MessageCapture capture;
    std::unique_ptr<VulkanDevice> device;
    zq::RaysScene scene;
};

// The making bakes both windows whole, with their highest ground, so that the frames shown after it
// bake nothing.
TEST_F(SeabedBakeOnLavapipe, TheMakingLeavesBothWindowsBakedWhole)
{
    EXPECT_TRUE(madeWhole);
    std::vector<float> fine, coarse;
    ASSERT_NO_FATAL_FAILURE(readBoth(fine, coarse));
    expectMatches(fine, madeFine, "fine, made");
    expectMatches(coarse, madeCoarse, "coarse, made");
    expectHighestKept(fine, "fine, made");
    expectHighestKept(coarse, "coarse, made");
}

TEST_F(SeabedBakeOnLavapipe, BothTargetsHoldTheGroundAtTheirCells)
{
    // Near the origin both windows reach into negative cells.
    std::vector<float> fine, coarse;
    ASSERT_NO_FATAL_FAILURE(bakeAndRead(3.0, -20.0, fine, coarse));
    ASSERT_LT(scene.fineWindow.originX, 0);
    expectMatches(fine, scene.fineWindow, "fine, whole");
    expectMatches(coarse, scene.coarseWindow, "coarse, whole");
    expectHighestKept(fine, "fine, whole");
    expectHighestKept(coarse, "coarse, whole");

    // Moved on in x and back in z: only strips are baked, some wrapping past the last texel, and
    // the rest of the targets kept.
    const int64_t fineX = scene.fineWindow.originX, fineZ = scene.fineWindow.originZ;
    ASSERT_NO_FATAL_FAILURE(bakeAndRead(3.0 + 33.0, -20.0 - 21.0, fine, coarse));
    ASSERT_NE(scene.fineWindow.originX, fineX);
    ASSERT_NE(scene.fineWindow.originZ, fineZ);
    expectMatches(fine, scene.fineWindow, "fine, after strips");
    expectMatches(coarse, scene.coarseWindow, "coarse, after strips");
    // The strips raise or lower the bounds of the blocks and regions they touch.
    expectHighestKept(fine, "fine, after strips");
    expectHighestKept(coarse, "coarse, after strips");
}

// Two seconds into the scene from start 1 (ridges, boulders and sand, rays near and far): frames
// until the squares the eye sees are baked and the frame is drawn (at 1280 x 720 unless told);
// then the traced picture and the scene's target `other` (made at the frame's size by its encode)
// read back.
void drawSecondTwo(zq::RaysScene& scene, VulkanDevice& device,
                   std::shared_ptr<orv::RenderTarget> zq::RaysScene::*other,
                   std::shared_ptr<orv::PixelsBack>& trace, std::shared_ptr<orv::PixelsBack>& otherBack,
                   orv::PixelSize size = {1280, 720})
{
    scene.reseed(1);
    scene.encoded = false;
    for (int k = 0; k < 8; ++k)
        scene.advance(0.25);
    for (int k = 0; k < 20 && !scene.encoded; ++k)
        ASSERT_TRUE(device.runPassesNow([&](orv::FramePasses& passes) {
            orv::FrameEncoder frame;
            frame.size = size;
            frame.passes = &passes;
            scene.encode(frame);
        }));
    ASSERT_TRUE(scene.encoded);
    ASSERT_TRUE(device.runPassesNow([&](orv::FramePasses& passes) {
        trace = passes.readBack(*scene.traceTarget, {});
        otherBack = passes.readBack(*(scene.*other), {});
    }));
    ASSERT_TRUE(trace && trace->ready && otherBack && otherBack->ready);
}

// The coarse trace: the start it gives each pixel lies before the pixel's crossing, but for the few
// pixels on ground steeper than it allows for (which are traced from the eye instead), and it
// passes over most of the way.
TEST_F(SeabedBakeOnLavapipe, TheCoarseTraceStartsEachPixelBeforeItsGround)
{
    std::shared_ptr<orv::PixelsBack> trace, starts;
    ASSERT_NO_FATAL_FAILURE(drawSecondTwo(scene, *device, &zq::RaysScene::startTarget, trace, starts));
    ASSERT_EQ(starts->pixels.size(), size_t{320} * 180 * 4);
    const float* t = reinterpret_cast<const float*>(trace->pixels.data());
    const float* s = reinterpret_cast<const float*>(starts->pixels.data());
    // As the trace reads it: blended between the middles of the four tiles nearest the pixel.
    const auto startAt = [](const float* s, size_t x, size_t y) {
        const double ax = (x + 0.5) / 4.0 + 0.5, ay = (y + 0.5) / 4.0 + 0.5;
        const double cx = std::floor(ax), cy = std::floor(ay);
        const auto tile = [&](double i, double j) {
            const size_t ci = size_t(std::clamp(i, 0.0, 319.0)), cj = size_t(std::clamp(j, 0.0, 179.0));
            return double(s[cj * 320 + ci]);
        };
        const double fx = ax - cx, fy = ay - cy;
        const double low = tile(cx - 1, cy - 1) * (1 - fx) + tile(cx, cy - 1) * fx;
        const double high = tile(cx - 1, cy) * (1 - fx) + tile(cx, cy) * fx;
        return float(low * (1 - fy) + high * fy);
    };
    size_t ground = 0, before = 0;
    double sumT = 0.0, sumStart = 0.0;
    for (size_t y = 0; y < 720; ++y)
        for (size_t x = 0; x < 1280; ++x) {
            const float* p = &t[(y * 1280 + x) * 4];
            if (!(p[1] <= -1.0f)) // the seabed writes -1 - rock; the water and the bodies do not
                continue;
            const float start = startAt(s, x, y);
            ++ground;
            before += p[0] < start;
            sumT += p[0];
            sumStart += start;
        }
    ASSERT_GT(ground, size_t{1280} * 720 / 4);
    EXPECT_LE(double(before), 0.002 * double(ground)) << before << " of " << ground;
    EXPECT_GT(sumStart, 0.6 * sumT);
    std::cout << before << " of " << ground << " ground pixels meet the ground before their start; the starts "
              << sumStart / sumT << " of the way\n";
}

// The lines' alpha at pixel (x, y) of a picture `width` pixels wide: the distance to the nearest segment of a
// ray's outline in sixteenths of a pixel, and under them how clear of the water it is in 32 steps, as
// 2048ths; 1 where no segment is near.
constexpr float kRimFar = 4.0f;

float edgeDistanceAt(const orv::PixelsBack& lines, size_t x, size_t y, size_t width = 1280)
{
    uint16_t half;
    std::memcpy(&half, lines.pixels.data() + (y * width + x) * 8 + 6, 2);
    const uint32_t count = uint32_t(std::lround(_cvtsh_ss(half) * 2048.0f));
    return std::min((float(count / 32) + 0.5f) / 16.0f, kRimFar);
}

// The outer half of the rays' outlines. Where a ray's pixel lies within half a pixel of the ray's
// edge and its neighbour across that edge shows the seabed farther away, the edge passes between
// their centres: the neighbour lies within a pixel and a half of it and carries that distance in
// the lines' alpha.
TEST_F(SeabedBakeOnLavapipe, PixelsBesideARaysEdgeCarryTheirDistanceOutToIt)
{
    std::shared_ptr<orv::PixelsBack> trace, lines;
    ASSERT_NO_FATAL_FAILURE(drawSecondTwo(scene, *device, &zq::RaysScene::lineTarget, trace, lines));
    ASSERT_EQ(lines->format, orv::PixelFormat::RGBA16Float);
    const float* t = reinterpret_cast<const float*>(trace->pixels.data());
    const auto outward = [&](size_t x, size_t y) { return edgeDistanceAt(*lines, x, y); };
    size_t beside = 0, carried = 0, far = 0, clear = 0;
    for (size_t y = 2; y + 2 < 720; ++y)
        for (size_t x = 2; x + 2 < 1280; ++x) {
            const float* p = &t[(y * 1280 + x) * 4];
            // The seabed, with no body nearer than 12 pixels: no edge near.
            if (p[1] <= -1.0f && (x % 7) == 0 && (y % 7) == 0) {
                bool bodyNear = false;
                for (int j = -12; j <= 12; ++j)
                    for (int i = -12; i <= 12; ++i) {
                        const int64_t u = int64_t(x) + i, v = int64_t(y) + j;
                        if (u >= 0 && v >= 0 && u < 1280 && v < 720)
                            bodyNear = bodyNear || t[(size_t(v) * 1280 + size_t(u)) * 4 + 1] > 0.5f;
                    }
                if (!bodyNear) {
                    ++far;
                    clear += outward(x, y) == kRimFar;
                }
            }
            // A ray's pixel within half a pixel of its edge: its number's sixteenths, less half one.
            const float g = p[1];
            const float inside = (g - std::floor(g)) * 16.0f - 0.5f;
            if (!(g > 0.5f && g < 20.5f && g - std::floor(g) > 0.0f && inside < 0.5f))
                continue;
            const size_t nx[4] = {x + 1, x - 1, x, x}, ny[4] = {y, y, y + 1, y - 1};
            for (int k = 0; k < 4; ++k) {
                const float* n = &t[(ny[k] * 1280 + nx[k]) * 4];
                if (!(n[1] <= -1.0f && n[0] > p[0] + 1.0f))
                    continue;
                ++beside;
                carried += outward(nx[k], ny[k]) <= 1.5f;
            }
        }
    ASSERT_GT(beside, 200u);
    EXPECT_GE(double(carried), 0.9 * double(beside)) << carried << " of " << beside;
    ASSERT_GT(far, 100u);
    EXPECT_EQ(clear, far);
    std::cout << carried << " of " << beside << " seabed pixels beside a ray's edge carry it; " << clear << " of "
              << far << " far from every body none\n";
}

// The rays' outlines where their wings are thin, at 1280 x 720 and at 2560 x 1440 (where the pen
// reaches two pixels either side of its middle): at two seconds several rays are seen nearly edge-on
// and their wings narrow to less than a pixel.
// - Along a ray the distance the ink reads in to the nearest edge a pixel sees is a distance to a set
//   of segments: between neighbours on the same stretch of the ray it changes by no more than the
//   pixel between them (a station's own edges alone, or an edge taken for hidden where the wing's
//   surface a pixel in from it lies nearer than the edge, stepped and drew the pale fill in dashes).
// - Every pixel beside a near ray that lies under the pen whole is inked dark, however thin the ray is
//   there (the fade read from neighbours a pen's width apart stepped over a thin tip and faded its
//   outline as the water behind, a checker of dark and light).
// - A ray narrower than the two pens in a column leaves no room for pale (the distance in to the edge
//   the ray's pixels saw, taken from their own station's edges, left pale dots along thin wings).
TEST_F(SeabedBakeOnLavapipe, ThinWingsAndTipsAreInkedWhole)
{
    struct Case {
        orv::PixelSize size;
        int pen; // how far the pen reaches either side of its middle, less half a pixel
    };
    for (const Case& c : {Case{{1280, 720}, 1}, Case{{2560, 1440}, 2}}) {
        SCOPED_TRACE(c.size.width);
        const size_t w = c.size.width, h = c.size.height;
        std::shared_ptr<orv::PixelsBack> trace, lines, inked;
        ASSERT_NO_FATAL_FAILURE(drawSecondTwo(scene, *device, &zq::RaysScene::lineTarget, trace, lines, c.size));
        ASSERT_TRUE(device->runPassesNow([&](orv::FramePasses& passes) { inked = passes.readBack(*scene.inkTarget, {}); }));
        ASSERT_TRUE(inked && inked->ready);
        ASSERT_EQ(inked->pixels.size(), w * h * 8);
        const float* t = reinterpret_cast<const float*>(trace->pixels.data());
        const auto at = [&](size_t x, size_t y) { return &t[(y * w + x) * 4]; };
        const auto rayOf = [](const float* p) { return p[1] > 0.5f && p[1] < 20.5f ? std::floor(p[1]) : 0.0f; };
        // The outline's segments are measured out to a pixel past the pen, beyond which distances
        // look alike.
        const float seenTo = float(c.pen) + 1.0f;
        const auto inside = [&](size_t x, size_t y) {
            const float g = at(x, y)[1];
            const float own = g - std::floor(g) > 0.0f ? (g - std::floor(g)) * 16.0f - 0.5f : kRimFar;
            return std::min(std::min(own, edgeDistanceAt(*lines, x, y, w)), seenTo);
        };
        const auto brightestAt = [&](size_t x, size_t y) {
            float brightest = 0.0f;
            for (int k = 0; k < 3; ++k) {
                uint16_t half;
                std::memcpy(&half, inked->pixels.data() + (y * w + x) * 8 + 2 * k, 2);
                brightest = std::max(brightest, _cvtsh_ss(half));
            }
            return brightest;
        };
        // The pen covers a pixel whole at no more than `pen` - 0.5 from the edge: at least 85 % ink
        // times the fade over whatever it shows (no brighter than white). Within 8 units of the eye
        // nothing fades, within 20 by less than a seventh.
        const auto darkest = [](float fade) { return (1.0f - 0.85f * fade) + 0.85f * fade * 0.13f + 0.01f; };

        size_t pairs = 0, stepped = 0;
        for (size_t y = 0; y + 1 < h; ++y)
            for (size_t x = 0; x + 1 < w; ++x) {
                const float* p = at(x, y);
                if (rayOf(p) == 0.0f)
                    continue;
                const size_t nx[2] = {x + 1, x}, ny[2] = {y, y + 1};
                for (int k = 0; k < 2; ++k) {
                    const float* q = at(nx[k], ny[k]);
                    // The same stretch of the same ray: a wing folded over itself shows a farther one.
                    if (rayOf(q) != rayOf(p) || std::abs(q[0] - p[0]) > 0.01f * p[0])
                        continue;
                    const float a = inside(x, y), b = inside(nx[k], ny[k]);
                    if (a >= seenTo && b >= seenTo)
                        continue;
                    ++pairs;
                    stepped += std::abs(a - b) > 1.0f + 1.0f / 16.0f;
                }
            }
        size_t beside = 0, pale = 0;
        for (size_t y = 2; y + 2 < h; ++y)
            for (size_t x = 2; x + 2 < w; ++x) {
                if (rayOf(at(x, y)) != 0.0f || edgeDistanceAt(*lines, x, y, w) > float(c.pen) - 0.5f)
                    continue;
                float nearest = 1e9f;
                for (size_t j = y - 2; j <= y + 2; ++j)
                    for (size_t i = x - 2; i <= x + 2; ++i)
                        if (rayOf(at(i, j)) != 0.0f)
                            nearest = std::min(nearest, at(i, j)[0]);
                if (nearest > 8.0f || at(x, y)[0] < nearest)
                    continue;
                ++beside;
                pale += brightestAt(x, y) > darkest(1.0f);
            }
        // A run of n pixels of a ray down a column, with something else farther above and below it,
        // is less than n + 1 pixels tall: with n at most 2 `pen` - 2, each of its pixels lies within
        // `pen` - 0.5 of an end, where the pen from an edge covers it whole (at 1280 x 720 no run is
        // that short).
        size_t thin = 0, paleThin = 0;
        for (size_t x = 0; x < w; ++x)
            for (size_t y = 1; y + 1 < h;) {
                const float* p = at(x, y);
                size_t end = y;
                while (end < h && rayOf(at(x, end)) == rayOf(p) && rayOf(p) != 0.0f &&
                       std::abs(at(x, end)[0] - p[0]) < 0.01f * p[0])
                    ++end;
                if (end == y) {
                    ++y;
                    continue;
                }
                const bool bounded = end < h && rayOf(at(x, y - 1)) != rayOf(p) && rayOf(at(x, end)) != rayOf(p) &&
                                     at(x, y - 1)[0] > p[0] + 0.5f && at(x, end)[0] > at(x, end - 1)[0] + 0.5f;
                if (bounded && int(end - y) <= 2 * c.pen - 2)
                    for (size_t k = y; k < end; ++k)
                        if (at(x, k)[0] <= 20.0f) {
                            ++thin;
                            paleThin += brightestAt(x, k) > darkest(0.85f);
                        }
                y = end;
            }
        // Where an edge passes behind a hump of its own ray its line ends, and the distance steps
        // there rightly: two pairs in a hundred at most (the stations' own edges and the grazing
        // surface stepped six in a hundred).
        ASSERT_GT(pairs, 2000u);
        EXPECT_LE(double(stepped), 0.02 * double(pairs)) << stepped << " of " << pairs;
        ASSERT_GT(beside, 100u);
        EXPECT_EQ(pale, 0u) << pale << " of " << beside;
        if (c.pen > 1) {
            ASSERT_GT(thin, 50u);
        }
        EXPECT_EQ(paleThin, 0u) << paleThin << " of " << thin;
        std::cout << "at " << w << " x " << h << ": " << stepped << " of " << pairs
                  << " neighbours on a ray step by more than a pixel in to its edge; " << pale << " of " << beside
                  << " pixels under the pen beside a near ray are pale; " << paleThin << " of " << thin
                  << " where a ray is no taller than its pens\n";
    }
}

} // namespace
