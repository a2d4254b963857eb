// The sea angels' water is never black: its darkest blue, less its grain, stays above zero, and an
// angel only adds light over it. A pixel that is pure black in the scene's picture is a number lost
// on the way (an angel's shine that overflowed far from its outline, times a coverage of nought,
// turned into black by the grain's floor). The still at 60 s at which such pixels were seen is
// drawn here at the size it was seen at and must hold no black pixel.

#include "tests/scenes/support/PictureFaults.h"
#include "tests/scenes/support/PlacePictures.h"
#include "app/MolloPlace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

namespace {

using zq::test::ScenePicture;

struct DarkRow {
    uint32_t seed;
    orv::PixelSize size;
    double step;             // seconds a frame
    std::vector<int> frames; // drawn after that many steps
};

void PrintTo(const DarkRow& row, std::ostream* out) {
    *out << "start " << row.seed << " at " << row.size.width << "x" << row.size.height;
}

constexpr orv::PixelSize k1080{1920, 1080};

// The frames of the first fifteen seconds at which black was seen are the scene sweep's
// (tests/scenes/SceneSweepTest.cpp); here the still at a minute from the fixed start, stepped a
// quarter second at a time.
const DarkRow kRows[] = {
    {0, k1080, 0.25, {240}},
};

class SeaAngelsDarkWater : public ::testing::TestWithParam<DarkRow> {
protected:
    void SetUp() override { unsetenv("ZQ_SAME_START"); }
    void TearDown() override { unsetenv("ZQ_START_SEED"); }
};

} // namespace

TEST_P(SeaAngelsDarkWater, NoPixelIsPureBlack) {
    const DarkRow row = GetParam();
    zq::test::PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());
    const zq::SceneEntry* entry = zq::test::catalogueRow("seaangels");
    ASSERT_NE(entry, nullptr);
    setenv("ZQ_START_SEED", std::to_string(row.seed).c_str(), 1);
    std::string error;
    std::unique_ptr<zq::win::MolloPlace> place = pictures.place(*entry, row.size, false, error);
    ASSERT_NE(place, nullptr) << error;
    const int last = *std::max_element(row.frames.begin(), row.frames.end());
    for (int frame = 1; frame <= last; ++frame) {
        place->step(frame * row.step, row.step);
        if (std::find(row.frames.begin(), row.frames.end(), frame) == row.frames.end())
            continue;
        ScenePicture final, scene;
        ASSERT_TRUE(pictures.draw(*place, row.size, final, &scene));
        const size_t black = zq::test::faultsIn(scene).black;
        std::cout << "frame " << frame << ": " << black << " pure black pixels\n";
        EXPECT_EQ(black, 0u) << "frame " << frame;
    }
    place.reset();
    EXPECT_EQ(pictures.validationErrors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(SeenBlack, SeaAngelsDarkWater, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<DarkRow>& info) {
                             return "start" + std::to_string(info.param.seed) + "_" +
                                    std::to_string(info.param.size.height) + "p";
                         });
