// Every scene the catalogue makes, stepped 1/60 s a frame over its first fifteen seconds with every
// frame drawn, as the program runs it: no frame's scene picture may hold a number that is not
// finite. A single bad pixel is rare and comes and goes with the step, and the output pass hides it
// as black, so only a sweep through every frame finds it. The sweeps draw at a small size to keep
// the run short; where a fault is known to show only at a larger size, the row names the frames
// drawn again at that size. (The figure scenes' own tests hold the moments off this grid at which
// their outlines once overflowed.)

#include "scenes/framework/SceneCatalogue.h"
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

// One scene from one start; a test of its own, so that each holds one sweep.
struct SweepRow {
    const char* id;
    uint32_t seed = 0;
    // Frames also drawn at a larger size, where a fault once showed at that size alone.
    std::vector<int> checkedFrames = {};
    orv::PixelSize checkedSize = {};
};

void PrintTo(const SweepRow& row, std::ostream* out) {
    *out << row.id << " from start " << row.seed;
}

constexpr orv::PixelSize kSceneCheck{640, 360};
constexpr orv::PixelSize kFullHd{1920, 1080};

// Starts beside the fixed one, or the fixed one with frames checked at a larger size: the
// jellyfish's, at the frames at which a quad of NaN once spread through its glow into a square.
const SweepRow kKnownStarts[] = {
    {"jellyfish", 0, {780}, kSceneCheck},
    {"jellyfish", 1, {598, 825}, kFullHd},
};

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

constexpr orv::PixelSize kSwept{160, 90};
constexpr int kFrames = 15 * 60;
constexpr double kFrameStep = 1.0 / 60.0;

size_t notFinite(const ScenePicture& picture) {
    return size_t(std::count_if(picture.rgba.begin(), picture.rgba.end(), [](float v) { return !std::isfinite(v); }));
}

class SceneSweep : public ::testing::TestWithParam<SweepRow> {
protected:
    void SetUp() override { unsetenv("ZQ_SAME_START"); }
    void TearDown() override { unsetenv("ZQ_START_SEED"); }
};

} // namespace

TEST_P(SceneSweep, EveryFrameOfTheFirstFifteenSecondsHoldsOnlyFiniteColours) {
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
    size_t badFrames = 0;
    for (int frame = 1; frame <= kFrames; ++frame) {
        place->step(frame * kFrameStep, kFrameStep);
        ScenePicture final, scene;
        ASSERT_TRUE(pictures.draw(*place, kSwept, final, &scene));
        const size_t bad = notFinite(scene);
        badFrames += bad > 0;
        // The first few named; the count says how many more.
        EXPECT_TRUE(bad == 0 || badFrames > 3) << "frame " << frame << ": " << bad << " values not finite";
        if (std::find(row.checkedFrames.begin(), row.checkedFrames.end(), frame) != row.checkedFrames.end()) {
            ScenePicture checked;
            ASSERT_TRUE(pictures.draw(*place, row.checkedSize, final, &checked));
            EXPECT_EQ(notFinite(checked), 0u) << "frame " << frame << " at " << row.checkedSize.width << "x"
                                              << row.checkedSize.height;
        }
    }
    EXPECT_EQ(badFrames, 0u);
    place.reset();
    EXPECT_EQ(pictures.validationErrors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SceneSweep, ::testing::ValuesIn(sweepRows()),
                         [](const ::testing::TestParamInfo<SweepRow>& info) {
                             return std::string(info.param.id) + "_" + std::to_string(info.param.seed);
                         });
