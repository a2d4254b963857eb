// The presenter's rules on the processor: where the output pass puts the picture, which areas
// survive clipping, the colour matrix, the largest area, the present-wait time-outs, how results
// are judged, and the extent chosen.

#include "render/Pipeline.h"
#include "render/vulkan/present/PresentRules.h"
#include "render/vulkan/present/PresenterImpl.h"
#include "render/vulkan/present/VulkanPresenter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace orv::vulkan::detail {
namespace {

using Rect = std::array<float, 4>;

// Copies the four numbers into a std::array so that one EXPECT_EQ compares them all by value. The
// comparison is exact, which works because the expected coordinates are whole numbers.
Rect areaOf(const PresentBlock& block) { return {block.area[0], block.area[1], block.area[2], block.area[3]}; }

// Runs clipping and placement one after the other. A list with no areas still gives one record,
// whose rectangle of zeros says that the picture is not fitted into anything.
TEST(OutputPlacement, RecordsForTheAreasAndForNone) {
    // A picture keeps its shape and is centred in its area. With bars, 1200 - 1080 leaves 120
    // rows, so it starts at y = 60. On the second monitor the width limits the scale, 1280 / 1920,
    // giving 1280 by 720 and y = (1024 - 720) / 2 = 152. An odd leftover of 1 is halved downwards
    // to 0.
    const struct {
        const char* name;
        // Areas are clipped against screen, while output goes to placePicture. The two differ for
        // two monitors, where the second area starts at x = 1920, outside the output but inside a
        // screen 3200 wide.
        PixelSize picture, output, screen;
        std::vector<orv::PixelRect> areas;
        bool scaleUp;
        std::vector<Rect> rectangles;
        // Set to 1 in a single case, where scaleUp is asked for, the picture is smaller than the
        // output and no area is given. Growing into a larger area without scaleUp leaves it 0, and
        // so do a picture that is already large enough and an empty one.
        uint32_t scaled;
    } cases[] = {
        {"pixel for pixel", {1280, 720}, {1920, 1080}, {1920, 1080}, {}, false, {{0, 0, 0, 0}}, 0},
        {"stretched over the image", {1280, 720}, {1920, 1080}, {1920, 1080}, {}, true, {{0, 0, 1920, 1080}}, 1},
        {"large enough already", {1920, 1080}, {1920, 1080}, {1920, 1080}, {}, true, {{0, 0, 0, 0}}, 0},
        {"bars above and below", {1920, 1080}, {1920, 1200}, {1920, 1200}, {{0, 0, 1920, 1200}}, false,
         {{0, 60, 1920, 1080}}, 0},
        {"a larger area", {1920, 1080}, {2560, 1440}, {2560, 1440}, {{0, 0, 2560, 1440}}, false,
         {{0, 0, 2560, 1440}}, 0},
        {"an odd leftover starts at x", {1919, 1080}, {1920, 1080}, {1920, 1080}, {{0, 0, 1920, 1080}}, false,
         {{0, 0, 1919, 1080}}, 0},
        {"two monitors", {1920, 1080}, {1920, 1080}, {3200, 1080}, {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, false,
         {{0, 0, 1920, 1080}, {1920, 152, 1280, 720}}, 0},
        {"every area outside", {640, 480}, {1920, 1080}, {1920, 1080}, {{1920, 0, 100, 100}, {0, 2000, 5, 5}}, false,
         {{0, 0, 0, 0}}, 0},
        {"an empty picture", {0, 0}, {1920, 1080}, {1920, 1080}, {{10, 20, 300, 200}}, true, {{10, 20, 0, 0}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clipping comes first, so a list whose areas all lie outside reaches placePicture empty
        // and is treated like no areas at all.
        const std::vector<orv::PixelRect> clipped = clipOutputAreas(c.areas, c.screen.width, c.screen.height);
        const std::vector<PresentBlock> blocks = placePicture(c.picture, c.output, clipped, c.scaleUp);
        ASSERT_EQ(blocks.size(), c.rectangles.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(areaOf(blocks[i]), c.rectangles[i]) << i;
            // The record carries the picture's own size, not the size it is drawn at, even where
            // the rectangle is larger.
            EXPECT_EQ(blocks[i].picture[0], c.picture.width);
            EXPECT_EQ(blocks[i].picture[1], c.picture.height);
            EXPECT_EQ(blocks[i].picture[2], c.scaled);
            EXPECT_EQ(blocks[i].picture[3], 0u);
        }
    }
}

// Each record is drawn by the fragment function of its placement; a picture fitted into a
// rectangle of its own size is drawn pixel for pixel from the rectangle's corner.
TEST(OutputPlacement, EachRecordIsDrawnByTheFunctionOfItsPlacement) {
    struct Named final : orv::Pipeline {};
    // Three separate objects, because the check below compares pointers: if two entries shared one
    // object, a wrong choice between them would go unnoticed.
    OutputPipelines pipelines{std::make_shared<Named>(), std::make_shared<Named>(), std::make_shared<Named>()};
    // The final rectangle decides, not the area. Between bars the area is 1200 high but the
    // rectangle is 1080, the picture's own height, so it is drawn by pixels. A change of size in
    // either direction goes to fitted, and a picture marked as scaled up goes to cubic even inside
    // an area.
    const struct {
        const char* name;
        PixelSize picture, output;
        std::vector<orv::PixelRect> areas;
        bool scaleUp;
        const std::shared_ptr<orv::Pipeline>& drawnBy;
    } cases[] = {
        {"no areas", {1280, 720}, {1920, 1080}, {}, false, pipelines.pixels},
        {"below a menu bar", {1280, 696}, {1280, 696}, {{0, 24, 1280, 696}}, false, pipelines.pixels},
        {"between bars", {1920, 1080}, {1920, 1200}, {{0, 0, 1920, 1200}}, false, pipelines.pixels},
        {"a larger area", {1920, 1080}, {2560, 1440}, {{0, 0, 2560, 1440}}, false, pipelines.fitted},
        {"a smaller area", {1920, 1080}, {1280, 720}, {{0, 0, 1280, 720}}, false, pipelines.fitted},
        {"scaled up", {1280, 720}, {1920, 1080}, {}, true, pipelines.cubic},
        {"scaled up into an area", {1280, 720}, {1920, 1080}, {{0, 0, 1920, 1080}}, true, pipelines.cubic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The areas in the table all fit within 2560 by 1440, so clipping changes none of them
        // here.
        const std::vector<PresentBlock> blocks =
            placePicture(c.picture, c.output, clipOutputAreas(c.areas, 2560, 1440), c.scaleUp);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(pipelines.forBlock(blocks[0]), c.drawnBy);
    }
}

TEST(OutputPlacement, AreasAreCutToTheImageInOrder) {
    // The first area is cut to 1920 - 100 by 1080 - 50. The second starts one column past the last
    // and goes. The third has a negative x and is dropped whole, not trimmed to its visible 5
    // columns. The fourth has no width. The fifth starts on the last row, 1079, and keeps 1 row.
    const std::vector<orv::PixelRect> areas = {
        {100, 50, 5000, 5000}, {1920, 0, 10, 10}, {-5, 0, 10, 10}, {0, 0, 0, 10}, {10, 1079, 10, 10}};
    const std::vector<orv::PixelRect> clipped = clipOutputAreas(areas, 1920, 1080);
    ASSERT_EQ(clipped.size(), 2u);
    EXPECT_EQ(clipped[0].x, 100);
    EXPECT_EQ(clipped[0].width, 1820u);
    EXPECT_EQ(clipped[0].height, 1030u);
    EXPECT_EQ(clipped[1].y, 1079);
    EXPECT_EQ(clipped[1].height, 1u);
}

TEST(OutputPlacement, TheColourMatrixTakesP3RedOutsideSrgb) {
    // Compared as bits, so these entries must match exactly, sign included. Working the matrix out
    // in another order or precision can break this.
    EXPECT_EQ(std::bit_cast<uint32_t>(kDisplayP3ToSrgb[0][2]), 0xA5000000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(kDisplayP3ToSrgb[1][2]), 0x23C00000u);
    const PresentBlock block = placePicture({1, 1}, {1, 1}, {}, false)[0];
    // toScreen holds three rows of four floats. Multiplying by pure red picks the first column,
    // which lies at 0, 4 and 8; the fourth float of a row, at 3, 7 and 11, is zero.
    const float red[3] = {block.toScreen[0], block.toScreen[4], block.toScreen[8]};
    // Red above 1 with negative green and blue is a colour sRGB cannot hold, so the matrix must
    // pass such values on unclamped.
    EXPECT_FLOAT_EQ(red[0], 1.2249402f);
    EXPECT_FLOAT_EQ(red[1], -0.0420570f);
    EXPECT_FLOAT_EQ(red[2], -0.0196376f);
    EXPECT_EQ(block.toScreen[3], 0.0f);
    EXPECT_EQ(block.toScreen[7], 0.0f);
    EXPECT_EQ(block.toScreen[11], 0.0f);
}

TEST(OutputPlacement, TheLargestAreaIsTheFirstOfEqualOnes) {
    // 100 * 100 and 200 * 50 are both 10,000, and the first is kept, so a later area has to be
    // strictly larger to replace it. With 200 * 60 = 12,000 it does.
    EXPECT_EQ(largestAreaSize({{0, 0, 100, 100}, {50, 0, 200, 50}}).width, 100u);
    EXPECT_EQ(largestAreaSize({{0, 0, 100, 100}, {50, 0, 200, 60}}).width, 200u);
    // 70000 * 70000 is 4,900,000,000, more than 32 bits can hold.
    EXPECT_EQ(largestAreaSize({{0, 0, 70000, 70000}, {0, 0, 1, 1}}).height, 70000u) << "64-bit areas";
    const PixelSize none = largestAreaSize({});
    EXPECT_EQ(none.width, 0u);
    EXPECT_EQ(none.height, 0u);
}

// The time-out is four picture times held between 20 and 100 ms: 4 / 60 s is 66.7 ms, 4 / 30 s
// would be 133 ms and is cut to 100, and 4 / 300 s would be 13.3 ms and is raised to 20. Rates of
// 40 and 200 land exactly on the two bounds.
TEST(PresentPacing, TimeOutsByPicturesPerSecond) {
    const struct {
        double rate;
        uint64_t nanoseconds;
    } cases[] = {{60, 66'666'667}, {30, 100'000'000}, {40, 100'000'000}, {41, 97'560'976}, {300, 20'000'000},
                 {200, 20'000'000}, {0, 100'000'000}, {-5, 100'000'000},
                 {std::numeric_limits<double>::infinity(), 100'000'000}, {std::nan(""), 100'000'000}};
    // A rate that is zero, negative, infinite or not a number gets the longest wait. Infinity
    // needs its own check, as the division would give 0 and end at the 20 ms bound.
    for (const auto& c : cases) EXPECT_EQ(presentWaitTimeout(c.rate), c.nanoseconds) << c.rate;
}

// Results are sorted by value and not by sign: VK_INCOMPLETE is one of Vulkan's non-negative
// codes, yet it lands in the catch-all class 6 beside running out of memory.
TEST(PresentPacing, ResultClasses) {
    const struct {
        VkResult result;
        uint8_t classNumber;
    } cases[] = {{VK_SUCCESS, 0},
                 {VK_SUBOPTIMAL_KHR, 1},
                 {VK_ERROR_OUT_OF_DATE_KHR, 2},
                 {VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT, 2},
                 {VK_NOT_READY, 3},
                 {VK_TIMEOUT, 3},
                 {VK_ERROR_SURFACE_LOST_KHR, 4},
                 {VK_ERROR_DEVICE_LOST, 5},
                 {VK_ERROR_OUT_OF_HOST_MEMORY, 6},
                 {VK_INCOMPLETE, 6}};
    for (const auto& c : cases) EXPECT_EQ(presentResultClass(c.result), c.classNumber) << c.result;
}

TEST(SwapChainChoice, ExtentFormatAndAlpha) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.currentExtent = {800, 600};
    // A surface that states its extent decides alone: the window's 1 by 1 is ignored, and so are
    // the extent limits, which are still zero here.
    ExtentChoice choice = chooseExtent(caps, {1, 1});
    EXPECT_TRUE(choice.hasArea);
    EXPECT_EQ(choice.extent.width, 800u);
    caps.currentExtent = {0, 0};
    EXPECT_FALSE(chooseExtent(caps, {800, 600}).hasArea);
    // All ones is Vulkan's way of saying that the swap chain sets the size, so from here on the
    // window's size counts, held to the limits.
    caps.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    caps.minImageExtent = {10, 10};
    caps.maxImageExtent = {1000, 1000};
    // One zero side is enough for no area. This has to be tested before the limits apply, or the
    // minimum would turn 0 into 10.
    EXPECT_FALSE(chooseExtent(caps, {0, 600}).hasArea);
    choice = chooseExtent(caps, {5, 2000});
    EXPECT_EQ(choice.extent.width, 10u);
    EXPECT_EQ(choice.extent.height, 1000u);

    EXPECT_FALSE(chooseSurfaceFormat({}).found);
    // The right format in another colour space is not accepted; both have to match.
    EXPECT_FALSE(chooseSurfaceFormat({{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_DISPLAY_P3_NONLINEAR_EXT}}).found);
    const SurfaceFormatChoice hdr = chooseSurfaceFormat({{VK_FORMAT_R16G16B16A16_SFLOAT,
                                                          VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT},
                                                         {VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}});
    EXPECT_TRUE(hdr.hdrOffered);
    EXPECT_EQ(hdr.pixelFormat, orv::PixelFormat::RGBA8Unorm);

    // Opaque is not on offer here, and inherit is taken before post-multiplied. With no bits at
    // all, as below, the answer is opaque.
    EXPECT_EQ(chooseCompositeAlpha(VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR | VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR),
              VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR);
    EXPECT_EQ(chooseCompositeAlpha(0), VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
    EXPECT_EQ(screenImageName(2, 4, {1920, 1080}, orv::PixelFormat::BGRA8Unorm),
              "screen image 2 of 4, 1920 by 1080 BGRA8Unorm");
}

TEST(SwapChainChoice, DescriptionsOfModesAndFormats) {
    PresenterFacts facts;
    facts.graphicsName = "G";
    facts.windowDescription = "W";
    facts.width = 10;
    facts.height = 20;
    // Neither this format nor this colour space has a name of its own in the sentence, so both
    // come out as "another".
    facts.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    facts.colorSpace = VK_COLOR_SPACE_HDR10_ST2084_EXT;
    facts.presentMode = VK_PRESENT_MODE_MAILBOX_KHR;
    facts.imageCount = 3;
    facts.framesInFlight = 1;
    EXPECT_EQ(describePresenter(facts), "G, W: 10 by 20, another format in another colour space, MAILBOX (unpaced, the "
                                        "newest frame shown, no tearing), 3 screen images, 1 frames in flight");
    facts.presentMode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    EXPECT_NE(describePresenter(facts).find("IMMEDIATE (unpaced, may tear)"), std::string::npos);
    // This mode has a name but no explanation in brackets, which the commas on both sides pin
    // down.
    facts.presentMode = VK_PRESENT_MODE_FIFO_RELAXED_KHR;
    EXPECT_NE(describePresenter(facts).find(", FIFO_RELAXED, "), std::string::npos);
    facts.presentMode = VK_PRESENT_MODE_SHARED_DEMAND_REFRESH_KHR;
    EXPECT_NE(describePresenter(facts).find(", another present mode, "), std::string::npos);
}

} // namespace
} // namespace orv::vulkan::detail
