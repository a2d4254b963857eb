// The placement rules: centred rectangles scaled to a monitor's DPI and shrunk to its work area,
// remembered rectangles kept while reachable and re-centred when not; and the key table.

#include "platform/window/KeyTable.h"
#include "platform/window/SleepWatch.h"
#include "platform/window/WindowFitting.h"
#include "tests/platform/window/WindowPrinting.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv::win {
namespace {

// Checks the window placement arithmetic, the keysym table and the sleep detection on literal
// inputs, so neither a display server nor a real clock takes part. The placement tests hand
// made-up monitors to the fitting functions: first centring, then fitting a remembered rectangle,
// then choosing the start rectangle with its DPI, and the limits on size. Expected rectangles are
// outer ones, frame included, while requested sizes are client sizes, so the insets must be added
// before a number can be checked by hand.
constexpr FrameInsets kFrame = kAssumedFrameInsets; // 8, 51, 8, 8

// An empty `work` makes a monitor without a work area, and the expected values are then worked out
// from `whole`.
Monitor monitor(ScreenRect whole, ScreenRect work, uint32_t dpi, bool primary = false, const char* name = "m") {
    return {name, whole, work, dpi, primary};
}

TEST(WindowFitting, CentredRectScalesShrinksAndKeepsTheLeastSize) {
    struct Case {
        const char* what;
        Monitor monitor;
        int32_t width, height;
        ScreenRect expected;
    };
    // A 1280 x 720 client makes a 1296 x 779 window, placed at (1920 - 1296) / 2 = 312 and (1040 -
    // 779) / 2 = 130, halves rounded down. In the 1024 x 600 area the height is the tighter limit:
    // 600 - 59 leaves 541, the 16:9 width is 961, and the 977 wide window starts at 23. The least
    // client area wins over the monitor: 480 x 270 is 720 x 405 at 144 DPI, so a 736 x 464 window
    // spills over 600 x 400 from its corner.
    const std::vector<Case> cases = {
        {"96 DPI, room to spare", monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96), 1280, 720, {312, 130, 1608, 909}},
        {"DPI 0 counts as 96", monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 0), 1280, 720, {312, 130, 1608, 909}},
        {"144 DPI scales to 1920 x 1080", monitor({0, 0, 3840, 2160}, {}, 144), 1280, 720, {952, 510, 2888, 1649}},
        {"a small work area keeps the aspect", monitor({0, 0, 1024, 640}, {0, 0, 1024, 600}, 96), 1280, 720,
         {23, 0, 1000, 600}},
        {"never below 720 x 405 at 144 DPI", monitor({0, 0, 600, 400}, {}, 144), 1280, 720, {0, 0, 736, 464}},
        {"a tiny request gets the least client area", monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96), 100, 100,
         {712, 355, 1208, 684}},
        {"a monitor to the right, no work area", monitor({1920, 0, 3840, 1080}, {}, 96), 1280, 720,
         {2232, 150, 3528, 929}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(centredRect(c.monitor, kFrame, c.width, c.height), c.expected);
    }
    // The client area of the 144-DPI case is the default one scaled by 1.5.
    const ScreenRect client = clientRectOf(cases[2].expected, kFrame);
    EXPECT_EQ(client.width(), 1920);
    EXPECT_EQ(client.height(), 1080);
}

TEST(WindowFitting, RememberedRectanglesStayWhileReachableAndAreReCentredOtherwise) {
    const Monitor left = monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true, "left");
    const Monitor right = monitor({1920, 0, 4480, 1440}, {1920, 0, 4480, 1440}, 144, false, "right");
    const std::vector<Monitor> both = {left, right};
    const std::vector<Monitor> leftOnly = {left};
    const ScreenRect centredLeft{312, 130, 1608, 909};
    struct Case {
        const char* what;
        ScreenRect rect;
        uint32_t dpi;
        std::vector<Monitor> monitors;
        ScreenRect expected;
    };
    // The left monitor ends at 1920, so a left edge of 1825 shows 95 pixels and is moved, while
    // 1824 shows 96 and stays. A rectangle that overlaps a monitor is centred there and not on the
    // primary: 1936 x 1139 taken at 144 DPI keeps its size on `right` and starts at 1920 + (2560 -
    // 1936) / 2 = 2232.
    const std::vector<Case> cases = {
        {"no monitors: unchanged", {-5000, -5000, -4000, -4000}, 96, {}, {-5000, -5000, -4000, -4000}},
        {"fully visible: unchanged", {100, 100, 1396, 879}, 96, both, {100, 100, 1396, 879}},
        {"off every monitor: centred on the primary", {5000, 5000, 6296, 5779}, 96, both, centredLeft},
        {"95 pixels of title strip showing: moved", {1825, 100, 3121, 879}, 96, leftOnly, centredLeft},
        {"96 pixels of title strip showing: kept", {1824, 100, 3120, 879}, 96, leftOnly, {1824, 100, 3120, 879}},
        {"title strip above the work area: moved", {100, -30, 1396, 749}, 96, both, centredLeft},
        {"four rows of title strip showing: kept", {100, -20, 1396, 759}, 96, both, {100, -20, 1396, 759}},
        {"taken at 144 DPI, overlapping the right monitor", {2000, -500, 3936, 639}, 144, both,
         {2232, 150, 4168, 1289}},
        {"empty: the default size on the primary", {0, 0, 0, 0}, 96, both, centredLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fitToMonitors(c.rect, c.dpi, kFrame, c.monitors), c.expected);
    }
}

TEST(WindowFitting, StartRectangleAndItsDpi) {
    const Monitor small = monitor({0, 0, 1920, 1080}, {}, 96, false, "small");
    const Monitor sharp = monitor({1920, 0, 5760, 2160}, {}, 144, true, "sharp");
    // The primary monitor stands second, so a choice by position in the list instead of by the
    // flag would fail here.
    const std::vector<Monitor> monitors = {small, sharp};
    // The same frame at every DPI, so differences between the expected sizes come from scaling the
    // client area alone.
    const auto insets = [](uint32_t) { return kFrame; };

    const StartRect fresh = chooseStartRect({}, 96, monitors, insets);
    EXPECT_EQ(fresh.dpi, 144u) << "the primary monitor's";
    EXPECT_EQ(clientRectOf(fresh.rect, kFrame).width(), 1920);
    EXPECT_EQ(clientRectOf(fresh.rect, kFrame).height(), 1080);

    const StartRect kept = chooseStartRect({100, 100, 1396, 879}, 96, monitors, insets);
    EXPECT_EQ(kept.rect, (ScreenRect{100, 100, 1396, 879}));
    EXPECT_EQ(kept.dpi, 96u) << "the monitor it lies on";

    // With no monitors even a usable remembered rectangle gives an empty one, so a caller has to
    // be ready for a start without a position.
    const StartRect none = chooseStartRect({100, 100, 1396, 879}, 96, {}, insets);
    EXPECT_TRUE(none.rect.empty());
    EXPECT_EQ(none.dpi, 96u);
}

// A kept rectangle that comes back on a monitor of another DPI than it was taken at: its logical
// client size scaled to that monitor from its client area's top-left corner, inside the monitor.
TEST(WindowFitting, AKeptRectangleComesBackAtTheDpiOfItsMonitor) {
    constexpr FrameInsets kThin{1, 20, 1, 5};
    const auto insets = [](uint32_t) { return kThin; };
    const Monitor left = monitor({0, 0, 1920, 1080}, {}, 96, true, "L");
    const Monitor right = monitor({1920, 0, 3840, 1080}, {}, 144, false, "R");
    const Monitor big = monitor({1920, 0, 5760, 2160}, {1920, 0, 5760, 2100}, 144, false, "R");
    struct Case {
        const char* what;
        ScreenRect kept;
        uint32_t dpi;
        std::vector<Monitor> monitors;
        ScreenRect expected;
        uint32_t expectedDpi;
        // The client size in 96-DPI pixels. It stays at the remembered size even when the window
        // had to be shrunk to fit its monitor.
        LogicalSize logical;
    };
    // The frame adds 2 to the width and 25 to the height, so 1282 x 745 holds a 1280 x 720 client.
    // Taken at 96 DPI and shown at 144 it wants 1920 x 1080, which with its frame is too high for
    // the 1080 monitor: 1055 rows are left, the width becomes 1875, and the 1877 wide window is
    // moved left to 3840 - 1877 = 1963. On the large monitor it fits and grows from its corner to
    // 2239 + 1922 = 4161.
    const std::vector<Case> cases = {
        {"same DPI: where it was", {2239, 180, 3521, 925}, 144, {left, right}, {2239, 180, 3521, 925}, 144, {853, 480}},
        {"96 onto 144: scaled, shrunk and moved in to fit", {2239, 180, 3521, 925}, 96, {left, right},
         {1963, 0, 3840, 1080}, 144, {1280, 720}},
        {"96 onto a large 144 one: scaled where it was", {2239, 180, 3521, 925}, 96, {left, big},
         {2239, 180, 4161, 1285}, 144, {1280, 720}},
        {"144 onto 96: the same logical size", {100, 100, 2022, 1205}, 144, {left, big}, {100, 100, 1382, 845}, 96,
         {1280, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StartRect start = chooseStartRect(c.kept, c.dpi, c.monitors, insets);
        EXPECT_EQ(start.rect, c.expected);
        EXPECT_EQ(start.dpi, c.expectedDpi);
        EXPECT_EQ(start.logical, c.logical);
    }
}

// Logical sizes scaled there and back come back to the pixel at every DPI, and a window is moved
// and shrunk (with its aspect kept, never below the least size) to lie inside a work area.
TEST(WindowFitting, LogicalSizesGoBothWaysAndWindowsAreKeptInsideTheWorkArea) {
    for (uint32_t dpi : {72u, 96u, 120u, 144u, 168u, 192u, 240u}) {
        for (int32_t size : {480, 853, 1000, 1279, 1280, 1281, 1920}) {
            const int32_t there = scaleToDpi(size, dpi);
            for (int trip = 0; trip < 5; ++trip) EXPECT_EQ(scaleToDpi(toLogical(there, dpi), dpi), there) << dpi;
            // Where a logical pixel is one pixel or more, every logical size has pixels of its own.
            if (dpi >= 96) {
                // Below 96 DPI several logical sizes can share a pixel size: at 72 DPI four of
                // them fall on three pixels, so the way back cannot recover each one.
                EXPECT_EQ(toLogical(there, dpi), size) << size << " at " << dpi;
            }
        }
    }
    constexpr FrameInsets kThin{1, 20, 1, 5};
    const Monitor fhd = monitor({1920, 0, 3840, 1080}, {1920, 0, 3840, 1050}, 144);
    const Monitor tiny = monitor({0, 0, 600, 400}, {}, 144);
    struct Case {
        const char* what;
        ScreenRect rect;
        Monitor monitor;
        ScreenRect expected;
    };
    // A window that fits is shifted by just its overhang: a right edge of 4000 against 3840 moves
    // it 160 left. The one that is too large has 1050 - 25 = 1025 rows for its client, hence 1822
    // columns and a width of 1824; its left edge at 1921 still fits and is not touched. On `tiny`
    // the least client of 720 x 405 plus the frame gives 722 x 430.
    const std::vector<Case> cases = {
        {"inside: unchanged", {2000, 100, 3000, 700}, fhd, {2000, 100, 3000, 700}},
        {"over the right edge: moved in", {3000, 100, 4000, 700}, fhd, {2840, 100, 3840, 700}},
        {"over the work area's bottom: moved up", {2000, 800, 3000, 1400}, fhd, {2000, 450, 3000, 1050}},
        {"left of it: moved right", {1000, 100, 2000, 700}, fhd, {1920, 100, 2920, 700}},
        {"too large: shrunk with its aspect, and moved up", {1921, 20, 3843, 1125}, fhd, {1921, 0, 3745, 1050}},
        {"smaller than the least size would be: the least size, spilling", {0, 0, 2000, 1200}, tiny,
         {0, 0, 722, 430}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(insideWorkArea(c.rect, kThin, c.monitor), c.expected);
    }
}

// A kept rectangle larger than every monitor together comes back no larger than the screen plus
// the frame, as the largest window a user could drag; its top-left corner stays where it shows.
TEST(WindowFitting, AKeptRectangleIsNeverLargerThanTheLargestWindow) {
    const std::vector<Monitor> one = {monitor({0, 0, 1280, 720}, {}, 96, true)};
    const std::vector<Monitor> two = {monitor({0, 0, 1280, 720}, {}, 96, true),
                                      monitor({1280, -200, 3200, 880}, {}, 96)};
    const auto insets = [](uint32_t) { return kFrame; };
    struct Case {
        const char* what;
        ScreenRect remembered;
        std::vector<Monitor> monitors;
        ScreenRect expected;
    };
    // The limit is the box around all monitors plus the frame, 1280 + 16 by 720 + 59 for one
    // monitor, and it caps width and height separately, so the 490 rows of the wider case survive.
    // The two monitors reach from -200 to 880, which gives 1080 rows. The rectangle far off is
    // centred with its own proportions: a nearly square client cut to 720 - 59 = 661 rows is 661
    // wide, and the 677 wide window starts at 301.
    const std::vector<Case> cases = {
        {"40000 square at the corner", {0, 0, 40000, 40000}, one, {0, 0, 1296, 779}},
        {"100000 square", {0, 0, 100000, 100000}, one, {0, 0, 1296, 779}},
        {"16385 by 16361", {0, 0, 16385, 16361}, one, {0, 0, 1296, 779}},
        {"3840 by 2160 from a larger monitor", {0, 0, 3840, 2160}, one, {0, 0, 1296, 779}},
        {"at the screen's size plus the frame: kept", {0, 0, 1296, 779}, one, {0, 0, 1296, 779}},
        {"wider only", {10, 10, 5010, 500}, one, {10, 10, 1306, 500}},
        {"two monitors span 3200 by 1080", {100, 0, 40000, 40000}, two, {100, 0, 3316, 1139}},
        {"far off every monitor: centred, already within", {50000, 50000, 90000, 90000}, one, {301, 0, 978, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chooseStartRect(c.remembered, 96, c.monitors, insets).rect, c.expected);
    }
    EXPECT_EQ(withinLargestWindow({0, 0, 40000, 40000}, kFrame, {}), (ScreenRect{0, 0, 40000, 40000}))
        << "without monitors nothing is known to keep it to";
}

TEST(KeyTable, KeysymsGiveTheVirtualKeysOfTheirKeys) {
    struct Case {
        uint32_t keysym;
        uint32_t virtualKey;
    };
    // Several keysyms may share a virtual key, as 0xFF0D and 0xFF8D do, and a lower-case letter
    // gives the code of its capital, 'a' giving 0x41. The last three have no virtual key, which is
    // reported as 0.
    const Case cases[] = {
        {0xFF0D, 0x0D}, {0xFF8D, 0x0D}, {0xFF1B, 0x1B}, {0x0020, 0x20}, {0xFF51, 0x25}, {0xFF53, 0x27},
        {0xFFC1, 0x73}, {0xFFC7, 0x79}, {0xFFC8, 0x7A}, {0xFFD5, 0x87}, {'a', 0x41},    {'z', 0x5A},
        {'Q', 0x51},    {'7', 0x37},    {0xFFB5, 0x65}, {0xFFAB, 0x6B}, {0xFFAF, 0x6F}, {0xFFFF, 0x2E},
        {0x003B, 0xBA}, {0xFF67, 0x5D}, {0xFFE9, 0x12}, {0xFFE4, 0x11}, {0xFE20, 0x09}, {0xFF98, 0x27},
        {0xFE52, 0},    {0x1008FF13, 0}, {0x00E9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(virtualKeyOf(c.keysym), c.virtualKey) << std::hex << "keysym 0x" << c.keysym;
}

// Kept at namespace scope because the lambda handed to the watch captures nothing and must still
// see each step's new values.
std::array<int64_t, 2> scriptedClocks{0, 0}; // {monotonic, boot}

TEST(SleepWatch, AGrowingGapBetweenTheClocksIsAWakeUp) {
    using detail::SleepWatch;
    constexpr int64_t second = 1'000'000'000;
    // The clocks start 50 seconds apart, yet the first step expects no wake-up: what counts is
    // growth of the gap, not its size.
    scriptedClocks = {100 * second, 150 * second};
    SleepWatch watch([] { return scriptedClocks; });
    struct Step {
        const char* what;
        int64_t awake, asleep; // seconds the monotonic clock runs; seconds only the boot clock runs
        bool wokeUp;
    };
    // The gap is measured against the one at the last wake-up, and growth must exceed two seconds.
    // The second step grows it by exactly 2 and is not reported. After the night the last two
    // steps grow it by 1 and then 2, in all 3, which is; measured from the previous call instead,
    // the last step would see 2 and stay silent.
    const Step steps[] = {
        {"time passes awake", 60, 0, false},
        {"two seconds are not a sleep", 1, 2, false},
        {"a night", 5, 8 * 3600, true},
        {"reported once", 1, 0, false},
        {"short gaps add up from the last wake-up", 1, 1, false},
        {"and count once they pass two seconds", 1, 2, true},
    };
    for (const Step& s : steps) {
        scriptedClocks[0] += s.awake * second;
        // The boot clock also runs during sleep, so it gets both spans, and the gap widens by
        // `asleep` alone.
        scriptedClocks[1] += (s.awake + s.asleep) * second;
        EXPECT_EQ(watch.wokeUp(), s.wokeUp) << s.what;
    }
}

} // namespace
} // namespace orv::win
