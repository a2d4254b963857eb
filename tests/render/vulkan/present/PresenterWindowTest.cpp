// The presenter on a real swap chain of an X window, on the software graphics: what it chooses,
// what reaches the screen through the output pass (read back from the screen image and, once,
// from the X server itself), and what resizing and unmapping the window do.

#include "render/RenderTarget.h"
#include "render/vulkan/frames/Frame.h"
#include "tests/platform/pictures/PictureFiles.h"
#include "tests/render/vulkan/present/support/PresentRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

namespace orv::vulkan::test {
namespace {

// The pattern fragment's colour at a pixel of the picture.
std::array<uint8_t, 3> patternPixel(uint32_t x, uint32_t y) {
    return expectedPixel(float(x % 256) / 256.0f, float(y % 256) / 256.0f, float((x / 256 + (y / 256) * 8) % 16) / 16.0f);
}

// Counts the pixels of `rgb` (width pixels a row) that differ from `expected(x, y)` by more than
// one level in a channel, and describes the first.
template <typename Expected>
size_t countWrong(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t x0, uint32_t y0, uint32_t x1,
                  uint32_t y1, Expected expected, std::string& first, int tolerance = 1) {
    size_t wrong = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const std::array<uint8_t, 3> want = expected(x, y);
            const uint8_t* got = &rgb[(size_t(y) * width + x) * 3];
            bool bad = false;
            for (int c = 0; c < 3; ++c) bad |= std::abs(int(got[c]) - int(want[c])) > tolerance;
            if (bad && wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): got " + std::to_string(got[0]) + " " +
                        std::to_string(got[1]) + " " + std::to_string(got[2]) + ", wanted " +
                        std::to_string(want[0]) + " " + std::to_string(want[1]) + " " + std::to_string(want[2]);
        }
    return wrong;
}

const std::array<uint8_t, 3> kBlack{0, 0, 0};

class PresenterWindow : public PresentRig {
protected:
    // One frame showing a picture of the size filled by the fragment; the screen image read back.
    PresentResult show(VulkanPresenter& presenter, PixelSize pictureSize, const char* fragment,
                       std::array<float, 4> clear = {}) {
        std::shared_ptr<orv::RenderTarget> picture = makePicture(pictureSize.width, pictureSize.height);
        EXPECT_TRUE(picture);
        PresentResult result = presenter.present(
            [&](Frame& frame, PixelSize) {
                fillPicture(frame, *picture, fragment, clear);
                return picture;
            },
            true);
        EXPECT_EQ(result.status, PresentResult::shown);
        presenter.waitIdle();
        return result;
    }
};

TEST_F(PresenterWindow, ChoosesBgraInSrgbFourImagesAndFifo) {
    makeDevice(1920, 1080);
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter);
    // The software graphics cannot say when a picture was shown, so there is no pacing suffix.
    EXPECT_EQ(presenter->describe(),
              presenter->graphicsName() +
                  ", the test window: 1920 by 1080, 8-bit BGRA (B8G8R8A8_UNORM) in sRGB, SDR, FIFO (each frame waits "
                  "for the display), 4 screen images, 2 frames in flight");
    const PresentWaitResult waited = presenter->waitForShown(60, true);
    EXPECT_FALSE(waited.pacing);
}

TEST_F(PresenterWindow, FramesInFlightOutsideOneToThreeAreRefused) {
    makeDevice(256, 256);
    for (uint32_t count : {0u, 4u}) {
        PresenterOptions options = readable();
        options.framesInFlight = count;
        std::string why;
        EXPECT_FALSE(VulkanPresenter::make(*device, *window, options, why));
        EXPECT_EQ(why, "A presenter was asked for " + std::to_string(count) +
                           " frames in flight; 1, 2 or 3 are allowed.  This is a fault in the program.");
    }
    for (uint32_t count : {1u, 3u}) {
        PresenterOptions options = readable();
        options.framesInFlight = count;
        auto presenter = makePresenter(options);
        ASSERT_TRUE(presenter);
        EXPECT_NE(presenter->describe().find(std::to_string(count) + " frames in flight"), std::string::npos);
    }
}

TEST_F(PresenterWindow, AnotherWindowOrNoneIsRefusedBeforeAnythingIsMade) {
    makeDevice(256, 256);
    PresentWindow other(64, 64);
    std::string why;
    EXPECT_FALSE(VulkanPresenter::make(*device, other, readable(), why));
    EXPECT_EQ(why, "The device was made for another window, so it cannot show pictures in the test window.  Make the "
                   "device with this window (DeviceOptions::window).  This is a fault in the program.");

    DeviceOptions options = lavapipeOptions(capture);
    std::string error;
    auto windowless = VulkanDevice::create(options, error);
    ASSERT_TRUE(windowless) << error;
    EXPECT_FALSE(VulkanPresenter::make(*windowless, *window, readable(), why));
    EXPECT_EQ(why, "The device was made without a window, so it cannot show pictures in the test window.  Make the "
                   "device with this window (DeviceOptions::window).  This is a fault in the program.");
}

TEST_F(PresenterWindow, APictureSmallerThanTheScreenSitsTopLeftPixelForPixelAndTheServerShowsIt) {
    makeDevice(1920, 1080);
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter);
    const PresentResult result = show(*presenter, {1280, 720}, "pr_pattern");
    ASSERT_TRUE(result.screenPixels && result.screenPixels->ready);
    ASSERT_EQ(result.screenPixels->width, 1920u);
    ASSERT_EQ(result.screenPixels->height, 1080u);
    const std::vector<uint8_t> rgb = rgbOf(*result.screenPixels);
    std::string first;
    EXPECT_EQ(countWrong(rgb, 1920, 0, 0, 1280, 720, patternPixel, first), 0u) << first;
    const auto black = [](uint32_t, uint32_t) { return kBlack; };
    EXPECT_EQ(countWrong(rgb, 1920, 1280, 0, 1920, 1080, black, first), 0u) << first;
    EXPECT_EQ(countWrong(rgb, 1920, 0, 720, 1280, 1080, black, first), 0u) << first;

    // The server's own picture of the screen: the window fills it. A presentation may still be on
    // its way there, so look a few times.
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> root;
    for (int attempt = 0; attempt < 20; ++attempt) {
        root = rootPicture(width, height);
        if (root == rgb) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(width, 1920u);
    ASSERT_EQ(height, 1080u);
    EXPECT_TRUE(root == rgb) << "xwd of the root differs from the screen image";
}

// A 1280x720 picture's linear colours, rows top first.
using Texels = std::vector<std::array<float, 3>>;

// Catmull-Rom scaling of a 1280x720 picture to 1920x1080 on the processor, with exact bilinear
// samples: in the nine bilinear samples of the full filter, or in the output pass's five (the
// four corners dropped and the rest renormalised).
std::array<float, 3> catmullRomAt(const Texels& picture, uint32_t px, uint32_t py, bool fiveTaps) {
    // Clamped to the edges, as the sampler does.
    const auto texel = [&](int x, int y) -> const std::array<float, 3>& {
        return picture[size_t(std::clamp(y, 0, 719)) * 1280 + size_t(std::clamp(x, 0, 1279))];
    };
    const auto bilinear = [&](float u, float v) {
        const float x = u * 1280 - 0.5f, y = v * 720 - 0.5f;
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const float fx = x - x0, fy = y - y0;
        std::array<float, 3> out{};
        for (int c = 0; c < 3; ++c)
            out[c] = (texel(x0, y0)[c] * (1 - fx) + texel(x0 + 1, y0)[c] * fx) * (1 - fy) +
                     (texel(x0, y0 + 1)[c] * (1 - fx) + texel(x0 + 1, y0 + 1)[c] * fx) * fy;
        return out;
    };
    const float S[2] = {1280, 720};
    const float within[2] = {(px + 0.5f) / 1920.0f, (py + 0.5f) / 1080.0f};
    float at[2][3], w[2][3];
    for (int a = 0; a < 2; ++a) {
        const float t = within[a] * S[a], t1 = std::floor(t - 0.5f) + 0.5f, f = t - t1;
        const float w0 = f * (-0.5f + f * (1 - 0.5f * f)), w1 = 1 + f * f * (-2.5f + 1.5f * f);
        const float w2 = f * (0.5f + f * (2 - 1.5f * f)), w3 = f * f * (-0.5f + 0.5f * f);
        at[a][0] = (t1 - 1) / S[a];
        at[a][1] = (t1 + w2 / (w1 + w2)) / S[a];
        at[a][2] = (t1 + 2) / S[a];
        w[a][0] = w0;
        w[a][1] = w1 + w2;
        w[a][2] = w3;
    }
    std::array<float, 3> sum{};
    float total = 0;
    for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 3; ++a) {
            if (fiveTaps && a != 1 && b != 1) continue;
            const float weight = w[0][a] * w[1][b];
            const auto s = bilinear(at[0][a], at[1][b]);
            for (int c = 0; c < 3; ++c) sum[c] += s[c] * weight;
            total += weight;
        }
    for (float& c : sum) c = std::max(c / total, 0.0f);
    return sum;
}

// Keeps a picture of the test's for looking at, beside the build's other test output.
void keepPicture(const std::string& name, const std::vector<uint8_t>& rgb) {
    std::filesystem::create_directories(MOLLO_KEPT_PICTURES);
    EXPECT_TRUE(mollo::test::writePng(std::string(MOLLO_KEPT_PICTURES) + "/" + name + ".png", 1920, 1080, {2, 8},
                                      rgb));
}

// Scaled up, the output pass filters with a five-sample Catmull-Rom: the screen is that filter,
// and differs from the full nine-sample filter by the little the dropped corners carry, even on
// pictures with sharp edges across and along the rows and corners between them.
TEST_F(PresenterWindow, ScaledUpThePictureIsStretchedWithTheCubicFilter) {
    makeDevice(1920, 1080);
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter);
    presenter->setScaleUp(true);
    struct Case {
        const char* fragment;
        std::array<float, 3> (*texel)(uint32_t x, uint32_t y);
        // In any channel of any pixel: the most is on the lines beside the pattern's sharpest
        // edges (a whole step from black to full), in their darkest ringing.
        int mostLevelsFromNineSamples;
    };
    const Case cases[] = {
        {"pr_steps",
         [](uint32_t x, uint32_t y) {
             const float grey = x < 640 ? 0.25f : 0.75f;
             return std::array<float, 3>{grey, float(y) / 1024.0f, grey};
         },
         3},
        {"pr_pattern",
         [](uint32_t x, uint32_t y) {
             return std::array<float, 3>{float(x % 256) / 256.0f, float(y % 256) / 256.0f,
                                         float((x / 256 + (y / 256) * 8) % 16) / 16.0f};
         },
         17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        const PresentResult result = show(*presenter, {1280, 720}, c.fragment);
        ASSERT_TRUE(result.screenPixels && result.screenPixels->ready);
        const std::vector<uint8_t> rgb = rgbOf(*result.screenPixels);
        Texels picture(1280 * 720);
        for (uint32_t y = 0; y < 720; ++y)
            for (uint32_t x = 0; x < 1280; ++x) picture[y * 1280 + x] = c.texel(x, y);
        std::vector<uint8_t> five(rgb.size()), nine(rgb.size()), difference(rgb.size());
        for (uint32_t y = 0; y < 1080; ++y)
            for (uint32_t x = 0; x < 1920; ++x)
                for (bool fiveTaps : {true, false}) {
                    const auto v = catmullRomAt(picture, x, y, fiveTaps);
                    const auto want = expectedPixel(v[0], v[1], v[2]);
                    std::memcpy(&(fiveTaps ? five : nine)[(size_t(y) * 1920 + x) * 3], want.data(), 3);
                }
        const auto from = [](const std::vector<uint8_t>& reference) {
            return [&reference](uint32_t x, uint32_t y) {
                std::array<uint8_t, 3> out;
                std::memcpy(out.data(), &reference[(size_t(y) * 1920 + x) * 3], 3);
                return out;
            };
        };
        std::string first;
        // The graphics' bilinear weights are coarser than the processor's: two levels of slack.
        EXPECT_EQ(countWrong(rgb, 1920, 0, 0, 1920, 1080, from(five), first, 2), 0u) << first;

        // Beside the nine-sample filter: apart by more than a level only on lines beside sharp
        // edges, under one pixel in a hundred.
        size_t offByMoreThanOne = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) {
            bool off = false;
            for (size_t k = i; k < i + 3; ++k) {
                const int apart = std::abs(int(rgb[k]) - int(nine[k]));
                difference[k] = uint8_t(std::min(255, apart * 32));
                off |= apart > 1;
            }
            offByMoreThanOne += off;
        }
        // The filters themselves, apart from the graphics' rounding.
        int mostApart = 0;
        for (size_t k = 0; k < five.size(); ++k) mostApart = std::max(mostApart, std::abs(int(five[k]) - int(nine[k])));
        EXPECT_LE(mostApart, c.mostLevelsFromNineSamples);
        EXPECT_LT(offByMoreThanOne, rgb.size() / 3 / 100) << "pixels more than a level from the nine-sample filter";
        keepPicture(std::string("cubic-") + c.fragment + "-screen", rgb);
        keepPicture(std::string("cubic-") + c.fragment + "-nine-samples", nine);
        keepPicture(std::string("cubic-") + c.fragment + "-difference-x32", difference);
    }
    // The cubic rings beside the step, which a bilinear stretch never does.
    const PresentResult steps = show(*presenter, {1280, 720}, "pr_steps");
    ASSERT_TRUE(steps.screenPixels && steps.screenPixels->ready);
    const std::vector<uint8_t> rgb = rgbOf(*steps.screenPixels);
    uint8_t darkest = 255;
    for (uint32_t x = 930; x < 960; ++x) darkest = std::min(darkest, rgb[(540 * 1920 + x) * 3]);
    EXPECT_LT(darkest, expectedPixel(0.25f, 0, 0)[0]);
}

TEST_F(PresenterWindow, AnAreaTallerThanThePictureGetsBarsAboveAndBelow) {
    makeDevice(1920, 1200);
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter);
    presenter->setOutputAreas({{0, 0, 1920, 1200}});
    const PresentResult result = show(*presenter, {1920, 1080}, "pr_pattern");
    ASSERT_TRUE(result.screenPixels && result.screenPixels->ready);
    ASSERT_EQ(result.screenPixels->height, 1200u);
    const std::vector<uint8_t> rgb = rgbOf(*result.screenPixels);
    std::string first;
    const auto black = [](uint32_t, uint32_t) { return kBlack; };
    EXPECT_EQ(countWrong(rgb, 1920, 0, 0, 1920, 60, black, first), 0u) << first;
    EXPECT_EQ(countWrong(rgb, 1920, 0, 1140, 1920, 1200, black, first), 0u) << first;
    EXPECT_EQ(countWrong(rgb, 1920, 0, 60, 1920, 1140, [](uint32_t x, uint32_t y) { return patternPixel(x, y - 60); },
                         first),
              0u)
        << first;
}

TEST_F(PresenterWindow, TwoAreasAreDrawnEachInItsOwnViewport) {
    makeDevice(3200, 1080);
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter);
    presenter->setOutputAreas({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    PixelSize asked;
    std::shared_ptr<orv::RenderTarget> picture = makePicture(1920, 1080);
    const PresentResult result = presenter->present(
        [&](Frame& frame, PixelSize size) {
            asked = size;
            fillPicture(frame, *picture, "pr_pattern");
            return picture;
        },
        true);
    ASSERT_EQ(result.status, PresentResult::shown);
    presenter->waitIdle();
    EXPECT_EQ(asked.width, 1920u) << "the largest area's size";
    EXPECT_EQ(asked.height, 1080u);
    ASSERT_TRUE(result.screenPixels && result.screenPixels->ready);
    const std::vector<uint8_t> rgb = rgbOf(*result.screenPixels);
    std::string first;
    EXPECT_EQ(countWrong(rgb, 3200, 0, 0, 1920, 1080, patternPixel, first), 0u) << first;
    const auto black = [](uint32_t, uint32_t) { return kBlack; };
    // The second area's picture is (1920, 152, 1280, 720); the rest of the image is black.
    EXPECT_EQ(countWrong(rgb, 3200, 1920, 0, 3200, 152, black, first), 0u) << first;
    EXPECT_EQ(countWrong(rgb, 3200, 1920, 872, 3200, 1080, black, first), 0u) << first;
    // Its top-left pixel samples between the picture's first texels (a quarter of the way), its
    // centre the picture's centre.
    const uint8_t* corner = &rgb[(size_t(152) * 3200 + 1920) * 3];
    const std::array<uint8_t, 3> cornerWanted = expectedPixel(0.25f / 256, 0.25f / 256, 0);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(corner[c], cornerWanted[c], 1) << c;
    const uint8_t* centre = &rgb[(size_t(512) * 3200 + 2560) * 3];
    const std::array<uint8_t, 3> want = patternPixel(960, 540);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], want[c], 12) << c;
}

TEST_F(PresenterWindow, DisplayP3RedIsClampedToSrgbRed) {
    makeDevice(256, 256);
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter);
    const PresentResult result = show(*presenter, {256, 256}, nullptr, {1, 0, 0, 1});
    ASSERT_TRUE(result.screenPixels && result.screenPixels->ready);
    const std::vector<uint8_t> rgb = rgbOf(*result.screenPixels);
    std::string first;
    EXPECT_EQ(countWrong(rgb, 256, 0, 0, 256, 256, [](uint32_t, uint32_t) { return std::array<uint8_t, 3>{255, 0, 0}; },
                         first, 0),
              0u)
        << first;
}

TEST_F(PresenterWindow, NoPictureOrAForeignOneShowsBlack) {
    makeDevice(256, 256);
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter);
    class Foreign final : public orv::RenderTarget {
    public:
        const orv::TextureDescription& size() const override { return description; }
        const orv::TextureReadView& readView() const override { std::abort(); }
        orv::TextureTargetView& targetView() override { std::abort(); }
        orv::TextureDescription description{256, 256};
    };
    const PictureCallback empty;
    const PictureCallback none = [](Frame&, PixelSize) { return std::shared_ptr<orv::RenderTarget>(); };
    const PictureCallback foreign = [](Frame&, PixelSize) { return std::make_shared<Foreign>(); };
    for (const PictureCallback* callback : {&empty, &none, &foreign}) {
        capture.clear();
        const PresentResult result = presenter->present(*callback, true);
        ASSERT_EQ(result.status, PresentResult::shown);
        presenter->waitIdle();
        ASSERT_TRUE(result.screenPixels && result.screenPixels->ready);
        const std::vector<uint8_t> rgb = rgbOf(*result.screenPixels);
        std::string first;
        EXPECT_EQ(countWrong(rgb, 256, 0, 0, 256, 256, [](uint32_t, uint32_t) { return kBlack; }, first, 0), 0u)
            << first;
        const std::vector<std::string> errors = texts(2);
        if (callback == &foreign) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], "The picture handed to the window was not made by this Vulkan device, so the window "
                                 "is shown black.  This is a fault in the program.");
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
}

TEST_F(PresenterWindow, ResizingRemakesTheSwapChainAndAnUnmappedWindowShowsNothing) {
    makeDevice(640, 480);
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter);
    PresentResult result = show(*presenter, {640, 480}, "pr_pattern");
    EXPECT_EQ(result.size.width, 640u);
    EXPECT_EQ(result.screenPixels->width, 640u);

    window->resize(320, 200);
    result = show(*presenter, {320, 200}, "pr_pattern");
    EXPECT_EQ(result.size.width, 320u);
    EXPECT_EQ(result.size.height, 200u);
    ASSERT_TRUE(result.screenPixels && result.screenPixels->ready);
    EXPECT_EQ(result.screenPixels->width, 320u);
    EXPECT_EQ(result.screenPixels->height, 200u);
    std::string first;
    EXPECT_EQ(countWrong(rgbOf(*result.screenPixels), 320, 0, 0, 320, 200, patternPixel, first), 0u) << first;
    EXPECT_NE(presenter->describe().find(": 320 by 200, "), std::string::npos) << presenter->describe();

    window->setMapped(false);
    bool called = false;
    result = presenter->present([&](Frame&, PixelSize) {
        called = true;
        return std::shared_ptr<orv::RenderTarget>();
    }, true);
    EXPECT_EQ(result.status, PresentResult::nothingShown);
    EXPECT_EQ(result.size.width, 0u);
    EXPECT_FALSE(called);
    EXPECT_NE(presenter->describe().find(": 320 by 200, "), std::string::npos) << "the swap chain is left alone";

    window->setMapped(true);
    window->resize(400, 300);
    result = show(*presenter, {400, 300}, "pr_pattern");
    EXPECT_EQ(result.size.width, 400u);
    EXPECT_EQ(result.screenPixels->height, 300u);
    EXPECT_TRUE(texts(2).empty());
}

TEST_F(PresenterWindow, MovingToAWindowMakesItsSurfaceAnewAndTheNextFrameItsSwapChain) {
    makeDevice(256, 256);
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter);
    show(*presenter, {256, 256}, "pr_pattern");
    std::string why;
    ASSERT_TRUE(presenter->moveToWindow(why)) << why;
    EXPECT_EQ(window->surfacesMade, 2u);
    const PresentResult result = show(*presenter, {256, 256}, "pr_pattern");
    EXPECT_EQ(result.status, PresentResult::shown);
    EXPECT_TRUE(texts(2).empty());
}

} // namespace
} // namespace orv::vulkan::test
