// The height windows' bookkeeping (what each move of the camera bakes) and the working size of the
// seabed's off-screen passes.
#include "scenes/halcyra/seabed/RaysScene.h"
#include "scenes/halcyra/seabed/SeabedBake.h"

#include <gtest/gtest.h>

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
