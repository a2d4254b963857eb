// The height windows' bookkeeping (what each move of the camera bakes) and the working size of the
// seabed's off-screen passes.
#include "scenes/halcyra/seabed/RaysScene.h"
#include "scenes/halcyra/seabed/SeabedBake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using zq::BakeRect;
using zq::BakeWindow;

std::string text(const std::vector<BakeRect>& rects)
{
    std::string out;
    for (const BakeRect& r : rects)
        out += "(" + std::to_string(int(r.x0)) + "," + std::to_string(int(r.y0)) + "," + std::to_string(int(r.x1)) +
               "," + std::to_string(int(r.y1)) + ")";
    return out;
}

// A point in the middle of cell c of the fine grid.
double at(int64_t c)
{
    return (double(c) + 0.5) * zq::kFineCell;
}

TEST(SeabedBake, OriginsStepBy32CellsAndFloorBelowZero)
{
    const BakeWindow w(zq::kFineCell);
    EXPECT_EQ(w.originFor(at(-1)), -544);
    EXPECT_EQ(w.originFor(at(0)), -512);
    EXPECT_EQ(w.originFor(at(31)), -512);
    EXPECT_EQ(w.originFor(at(32)), -480);
    EXPECT_EQ(w.originFor(at(543)), 0);
    EXPECT_EQ(w.originFor(at(544)), 32);
    const BakeWindow coarse(zq::kCoarseCell);
    EXPECT_EQ(coarse.originFor(-0.2), -544);
}

TEST(SeabedBake, MovesBakeWhatTheyUncover)
{
    struct Case {
        const char* what;
        int64_t fromX, fromZ, toX, toZ; // cells
        std::vector<BakeRect> rects;
    };
    // Cell 608 lies in the window from 96; the origin moves at 640, 672 ... and at 607, 575 ...
    const std::vector<Case> cases = {
        {"staying within a step", 608, 608, 639, 608, {}},
        {"one step on in x", 608, 608, 640, 608, {{96, 0, 128, 1024}}},
        {"one step back in z", 608, 608, 608, 607, {{0, 64, 1024, 96}}},
        {"992 on in x", 608, 608, 1600, 608, {{96, 0, 1024, 1024}, {0, 0, 64, 1024}}},
        {"992 back in x", 608, 608, -384, 608, {{128, 0, 1024, 1024}, {0, 0, 96, 1024}}},
        {"both axes wrapping past the last texel", 1504, 1504, 1568, 1568,
         {{992, 0, 1024, 1024}, {0, 0, 32, 1024}, {0, 992, 1024, 1024}, {0, 0, 1024, 32}}},
        {"1024 on in x: the whole target", 608, 608, 1632, 608, {{0, 0, 1024, 1024}}},
        {"1024 back in z: the whole target", 608, 608, 608, -416, {{0, 0, 1024, 1024}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BakeWindow w(zq::kFineCell);
        std::vector<BakeRect> rects;
        w.update(at(c.fromX), at(c.fromZ), rects);
        ASSERT_TRUE(w.valid);
        EXPECT_EQ(text(rects), "(0,0,1024,1024)");
        w.update(at(c.toX), at(c.toZ), rects);
        EXPECT_EQ(text(rects), text(c.rects));
        EXPECT_EQ(w.originX, w.originFor(at(c.toX)));
        EXPECT_EQ(w.originZ, w.originFor(at(c.toZ)));
    }
}

TEST(SeabedBake, WorkingSizes)
{
    struct Case {
        orv::PixelSize picture;
        uint32_t largestSide;
        orv::PixelSize working;
    };
    const Case cases[] = {
        {{3840, 2160}, 16384, {2560, 1440}},
        {{1280, 360}, 16384, {2560, 720}},
        {{0, 0}, 16384, {720, 720}},
        {{1920, 1080}, 16384, {1920, 1080}},
        // Squeezed to the largest side the device makes, rather than refused every frame.
        {{4000, 160}, 16384, {16384, 720}},
        {{4000, 160}, 0, {18000, 720}},
    };
    for (const Case& c : cases) {
        const orv::PixelSize w = zq::seabedWorkingSize(c.picture, c.largestSide);
        EXPECT_EQ(w.width, c.working.width) << c.picture.width << "x" << c.picture.height;
        EXPECT_EQ(w.height, c.working.height) << c.picture.width << "x" << c.picture.height;
    }
}

} // namespace

// The squares a whole target is baked in: which the eye sees, as rectangles, and the nearest.
TEST(SeabedBake, SquaresTheEyeSees)
{
    zq::BakeWindow window(zq::kCoarseCell);
    std::vector<BakeRect> rects;
    window.update(0.0, 0.0, rects); // cells -512 to 511 a side
    ASSERT_EQ(window.originX, -512);
    // The square of a point: its cell's texel, 128 to a square, 8 squares a row along z.
    const auto squareAt = [&](double x, double z) {
        const auto texel = [](double v) {
            const auto c = static_cast<int64_t>(std::floor(v / zq::kCoarseCell));
            return ((c % 1024) + 1024) % 1024 / 128;
        };
        return uint64_t{1} << (texel(z) * 8 + texel(x));
    };
    // Looking along +x with a narrow view: the squares ahead out to the reach, and the eye's own.
    const uint64_t ahead = zq::seenSquares(window, 0.0, 0.0, 1.0, 0.0, 0.1, 150.0);
    EXPECT_TRUE(ahead & squareAt(0.0, 0.0));
    EXPECT_TRUE(ahead & squareAt(60.0, 0.0));
    EXPECT_TRUE(ahead & squareAt(140.0, 0.0));
    EXPECT_FALSE(ahead & squareAt(-100.0, 0.0)); // behind
    EXPECT_FALSE(ahead & squareAt(60.0, 150.0));  // far to the side
    EXPECT_FALSE(ahead & squareAt(0.0, -150.0));
    // A wide view takes the side too, all directions every square the reach covers.
    EXPECT_TRUE(zq::seenSquares(window, 0.0, 0.0, 1.0, 0.0, 1.4, 210.0) & squareAt(60.0, 150.0));
    EXPECT_EQ(zq::seenSquares(window, 0.0, 0.0, 0.0, 1.0, 4.0, 400.0), ~uint64_t{0});
    // Looking along -z instead.
    const uint64_t down = zq::seenSquares(window, 0.0, 0.0, 0.0, -1.0, 0.1, 150.0);
    EXPECT_TRUE(down & squareAt(0.0, -140.0));
    EXPECT_FALSE(down & squareAt(140.0, 0.0));

    // Rectangles: a run along a row is one, the same runs in rows below grow it; all 64 are the target.
    rects.clear();
    zq::addSquares(~uint64_t{0}, rects);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].x0, 0.0f);
    EXPECT_EQ(rects[0].y1, 1024.0f);
    rects.clear();
    zq::addSquares((uint64_t{0b0110} << 8) | (uint64_t{0b0110} << 16) | (uint64_t{1} << 63), rects);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ((std::vector<float>{rects[0].x0, rects[0].y0, rects[0].x1, rects[0].y1}),
              (std::vector<float>{128.0f, 128.0f, 384.0f, 384.0f}));
    EXPECT_EQ((std::vector<float>{rects[1].x0, rects[1].y0, rects[1].x1, rects[1].y1}),
              (std::vector<float>{896.0f, 896.0f, 1024.0f, 1024.0f}));

    // The nearest square of a set to a point; none of an empty set.
    const uint64_t two = squareAt(100.0, 0.0) | squareAt(-100.0, 0.0);
    EXPECT_EQ(uint64_t{1} << zq::nearestSquare(window, two, 90.0, 10.0), squareAt(100.0, 0.0));
    EXPECT_EQ(uint64_t{1} << zq::nearestSquare(window, two, -90.0, 10.0), squareAt(-100.0, 0.0));
    EXPECT_EQ(zq::nearestSquare(window, 0, 0.0, 0.0), -1);
}
