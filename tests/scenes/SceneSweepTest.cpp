// Every scene the catalogue makes, stepped 1/60 s a frame over its first fifteen seconds as the
// program runs it, its frames drawn: no drawn frame's scene picture may hold a number that is not
// finite, nor a pixel of pure black, which no scene's picture holds and which is what a NaN
// becomes once a later clamp (a max with zero) has hidden it. A single bad pixel is rare and comes
// and goes with the step, so the sweep draws frame after frame rather than a few moments.
//
// Drawing is the cost: a scene with much geometry takes most of a second a frame on lavapipe at
// any size, stepping it almost nothing. So the cheap scenes draw every frame; the costly ones draw
// every frame of the stretches where a bad value has been made and every few frames elsewhere,
// still stepped through every frame. Where a fault showed only at a larger size, the row names the
// frames drawn again at that size. (The figure scenes' own tests hold the moments off this grid at
// which their outlines once overflowed.)

#include "scenes/framework/SceneCatalogue.h"
#include "tests/scenes/support/PictureFaults.h"
#include "tests/scenes/support/PlacePictures.h"
#include "app/MolloPlace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zq::test::ScenePicture;

constexpr orv::PixelSize kSwept{160, 90};
constexpr orv::PixelSize kSceneCheck{640, 360};
constexpr orv::PixelSize kHd{1280, 720};
constexpr orv::PixelSize kFullHd{1920, 1080};
constexpr int kFrames = 15 * 60;
constexpr double kFrameStep = 1.0 / 60.0;
// Frames on either side of a known bad frame that are all drawn, at the swept size.
constexpr int kAround = 4;

// One scene from one start; a test of its own, so that each holds one sweep.
struct SweepRow {
    const char* id;
    uint32_t seed = 0;
    // Frames also drawn at a larger size, where a fault once showed at that size alone. The swept
    // size draws every frame within kAround of each of them.
    std::vector<int> checkedFrames = {};
    orv::PixelSize checkedSize = {};
    // Frames at which a bad value was once made at the swept size: every frame around each drawn.
    std::vector<int> knownFrames = {};
};

void PrintTo(const SweepRow& row, std::ostream* out) {
    *out << row.id << " from start " << row.seed;
}

// Starts beside the fixed one, or the fixed one with frames checked at a larger size:
// - the jellyfish, at the frames at which a quad of NaN once spread through its glow into a square
//   (a sheet facing the eye squarely);
// - the sea angels, at the frames at which their rim light's overflow, hidden by the water's grain,
//   once left pure black pixels in the water (seen at 1280x720, not at the swept size).
const SweepRow kKnownStarts[] = {
    {"jellyfish", 0, {780}, kSceneCheck},
    {"jellyfish", 1, {598, 825}, kFullHd, {142, 560}},
    {"seaangels", 0, {343, 344, 345}, kHd},
    {"seaangels", 1, {32, 33, 34, 35, 129, 130, 786, 787, 788, 789, 790, 791, 792, 793, 812, 813, 814, 815, 816, 817, 818},
     kHd},
    {"seaangels", 2, {551, 552}, kHd},
};

// How many frames apart the costly scenes are drawn outside their known stretches: chosen so the
// sweep of each takes about a minute on two cores. Every other scene draws every frame.
struct Stride {
    const char* id;
    int frames;
};
const Stride kStrides[] = {
    {"jellyfish", 10}, {"mantas", 10}, {"linkedrings", 10}, {"seabed", 10},
    {"teacups", 6},    {"carouselzoom", 6}, {"worms", 3},
};

int strideOf(std::string_view id) {
    for (const Stride& stride : kStrides)
        if (id == stride.id)
            return stride.frames;
    return 1;
}

// Every scene the catalogue makes from the fixed start, and the known starts.
std::vector<SweepRow> sweepRows() {
    std::vector<SweepRow> rows;
    for (const zq::SceneEntry* entry : zq::allScenes())
        if (entry->factory)
            rows.push_back({entry->info->id});
    for (const SweepRow& known : kKnownStarts) {
        auto same = std::find_if(rows.begin(), rows.end(), [&](const SweepRow& r) {
            return std::string_view(r.id) == known.id && r.seed == known.seed;
        });
        if (same != rows.end())
            *same = known;
        else
            rows.push_back(known);
    }
    return rows;
}

bool contains(const std::vector<int>& frames, int frame) {
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

bool nearAny(const std::vector<int>& frames, int frame) {
    return std::any_of(frames.begin(), frames.end(), [&](int known) { return std::abs(frame - known) <= kAround; });
}

// Whether the sweep draws the frame at the swept size.
bool drawn(const SweepRow& row, int frame) {
    return frame % strideOf(row.id) == 0 || nearAny(row.checkedFrames, frame) || nearAny(row.knownFrames, frame);
}

using Faults = zq::test::PictureFaults;
using zq::test::faultsIn;

class SceneSweep : public ::testing::TestWithParam<SweepRow> {
protected:
    void SetUp() override { unsetenv("ZQ_SAME_START"); }
    void TearDown() override { unsetenv("ZQ_START_SEED"); }
};

} // namespace

TEST(SceneSweepFrames, APixelNotFiniteOrPureBlackIsAFault) {
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        std::vector<float> pixel;
        size_t notFinite, black;
    } cases[] = {
        {{0.01f, 0.0f, 0.0f, 1.0f}, 0, 0},   {{0.0f, 0.0f, 1e-7f, 1.0f}, 0, 0}, {{0.0f, 0.0f, 0.0f, 1.0f}, 0, 1},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0, 1},    {{nan, 0.0f, 0.0f, 1.0f}, 1, 0},   {{0.2f, 0.2f, 0.2f, inf}, 1, 0},
        {{-0.0f, 0.0f, -0.0f, 1.0f}, 0, 1},
    };
    for (const Case& c : cases) {
        ScenePicture picture{1, 1, c.pixel};
        const Faults faults = faultsIn(picture);
        EXPECT_EQ(faults.notFinite, c.notFinite) << c.pixel[0] << " " << c.pixel[1] << " " << c.pixel[2] << " " << c.pixel[3];
        EXPECT_EQ(faults.black, c.black) << c.pixel[0] << " " << c.pixel[1] << " " << c.pixel[2] << " " << c.pixel[3];
    }
}

TEST_P(SceneSweep, FramesOfTheFirstFifteenSecondsHoldOnlyFiniteColoursAndNoPureBlack) {
    const SweepRow row = GetParam();
    const zq::SceneEntry* entry = zq::test::catalogueRow(row.id);
    ASSERT_TRUE(entry && entry->factory) << row.id;
    zq::test::PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());
    // The start the program takes from its environment when it makes the scene.
    setenv("ZQ_START_SEED", std::to_string(row.seed).c_str(), 1);
    std::string error;
    std::unique_ptr<zq::win::MolloPlace> place = pictures.place(*entry, kSwept, true, error);
    ASSERT_NE(place, nullptr) << error;
    size_t badFrames = 0, drawnFrames = 0;
    for (int frame = 1; frame <= kFrames; ++frame) {
        place->step(frame * kFrameStep, kFrameStep);
        if (!drawn(row, frame))
            continue;
        ++drawnFrames;
        ScenePicture final, scene;
        ASSERT_TRUE(pictures.draw(*place, kSwept, final, &scene));
        const Faults faults = faultsIn(scene);
        badFrames += faults.any();
        // The first few named; the count says how many more.
        EXPECT_TRUE(!faults.any() || badFrames > 3) << "frame " << frame << ": " << faults;
        if (contains(row.checkedFrames, frame)) {
            ScenePicture checked;
            ASSERT_TRUE(pictures.draw(*place, row.checkedSize, final, &checked));
            const Faults large = faultsIn(checked);
            EXPECT_FALSE(large.any()) << "frame " << frame << " at " << row.checkedSize.width << "x"
                                      << row.checkedSize.height << ": " << large;
        }
    }
    EXPECT_EQ(badFrames, 0u) << "of " << drawnFrames << " frames drawn";
    place.reset();
    EXPECT_EQ(pictures.validationErrors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SceneSweep, ::testing::ValuesIn(sweepRows()),
                         [](const ::testing::TestParamInfo<SweepRow>& info) {
                             return std::string(info.param.id) + "_" + std::to_string(info.param.seed);
                         });
