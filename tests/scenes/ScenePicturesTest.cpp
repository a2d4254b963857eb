// The scene check: every scene the catalogue makes, made by its own factory and drawn through the
// program's place on lavapipe with the validation layer. Each row must draw a picture that is not
// the clear colour, moves, holds only finite numbers and repeats byte for byte from the same start;
// a picture of each at 1280x720 is kept under the build folder for people to look at. And each row
// must be close to its own picture drawn at four times the size and reduced in linear light: an
// edge without coverage, a seam that jumps or a grain finer than a pixel shows as a difference
// there, and sparkles or crawls in motion.
//
// A scene adds its row to kRows; a scene that reads files from the program's Resources folder says
// so in its row.

#include "scenes/framework/SceneCatalogue.h"
#include "tests/scenes/support/FixedStart.h"
#include "tests/scenes/support/PlacePictures.h"
#include "app/MolloPlace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>

namespace {

using zq::test::ScenePicture;

struct SceneRow {
    const char* id;
    // Given the program's bundle over the build's Resources folder.
    bool readsResources = false;
    // Held to the supersampled limits; a row let off names its figures beside it.
    bool supersampled = true;
};
constexpr bool kNotYetSupersampled = false;
constexpr bool kReadsResources = true;

void PrintTo(const SceneRow& row, std::ostream* out) {
    *out << row.id;
}

// One row a scene, e.g. {"worms"}, or {"teacups", kReadsResources} for a scene that reads files.
const SceneRow kRows[] = {
    {"juliajellies"},
    {"nautilus"},
    {"mandala"},
    {"flower"},
    {"ink"},
    {"jellyfish"},
    {"linkedrings"},
    {"worms"},
    {"combjellies"},
    {"seaangels"},
    {"mantas"},
    {"diatoms"},
    {"rabbithole", kReadsResources},
    {"chessboard", kReadsResources},
    {"teacups", kReadsResources},
    {"carouselzoom", kReadsResources},
    {"seabed"},
};

constexpr orv::PixelSize kSmall{640, 360};
constexpr orv::PixelSize kViewing{1280, 720};
constexpr int kFrames = 30;
constexpr double kFrameStep = 1.0 / 60.0;

// The supersampled measure: the frame at kSmall beside the same frame at four times the size,
// reduced 4x4 in linear light, compared as a viewer sees them (sRGB-encoded). The limits are the
// worst figures of the scenes that are smooth to the pixel, rounded up.
constexpr uint32_t kSupersampling = 4;
// (Worst today: the diatoms' mean of 3.66 and 2.17% far off.)
constexpr double kMeanDifferenceLimit = 4.0; // in 255ths
constexpr double kFarOffLimit = 0.03;        // share of pixels
constexpr float kFarOff = 32.0f / 255.0f;

size_t notFinite(const ScenePicture& picture) {
    size_t count = 0;
    for (float v : picture.rgba)
        count += !std::isfinite(v);
    return count;
}

ScenePicture clearColour(orv::PixelSize size) {
    ScenePicture cleared{size.width, size.height, {}};
    cleared.rgba.reserve(size_t{4} * size.width * size.height);
    for (size_t i = 0; i < size_t{size.width} * size.height; ++i)
        cleared.rgba.insert(cleared.rgba.end(), std::begin(zq::win::kSceneClearColour),
                            std::end(zq::win::kSceneClearColour));
    return cleared;
}

// Frames 1 and 30 of a run from the start, a frame stepped by 1/60 s; the place is kept for more.
struct Drawn {
    std::unique_ptr<zq::win::MolloPlace> place;
    ScenePicture first, last;
};

Drawn drawThirty(zq::test::PlacePictures& pictures, const SceneRow& row) {
    Drawn made;
    const zq::SceneEntry* entry = zq::test::catalogueRow(row.id);
    if (!entry || !entry->factory) {
        ADD_FAILURE() << row.id << " is not a scene the catalogue makes";
        return made;
    }
    std::string error;
    made.place = pictures.place(*entry, kSmall, row.readsResources, error);
    if (!made.place) {
        ADD_FAILURE() << error;
        return made;
    }
    ScenePicture final;
    for (int frame = 1; frame <= kFrames; ++frame) {
        made.place->step(frame * kFrameStep, kFrameStep);
        ScenePicture* kept = frame == 1 ? &made.first : frame == kFrames ? &made.last : nullptr;
        if (!pictures.draw(*made.place, kSmall, final, kept))
            break;
        EXPECT_EQ(notFinite(final), 0u) << "frame " << frame;
    }
    return made;
}

using zq::test::reduced;

struct Difference {
    double mean = 0.0;   // of each pixel's largest channel difference, in 255ths
    double farOff = 0.0; // share of pixels off by more than kFarOff in a channel
};

Difference difference(const ScenePicture& a, const ScenePicture& b) {
    const std::vector<float> va = zq::test::viewingValues(a), vb = zq::test::viewingValues(b);
    Difference d;
    const size_t pixels = std::min(va.size(), vb.size()) / 3;
    for (size_t i = 0; i < pixels; ++i) {
        float most = 0.0f;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(va[3 * i + c] - vb[3 * i + c]));
        d.mean += 255.0 * most;
        d.farOff += most > kFarOff;
    }
    if (pixels) {
        d.mean /= double(pixels);
        d.farOff /= double(pixels);
    }
    return d;
}

class ScenePictures : public zq::test::FromTheFixedStart<SceneRow> {};

} // namespace

TEST_P(ScenePictures, DrawnMovingFiniteAndRepeatable) {
    const SceneRow row = GetParam();
    zq::test::PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());

    Drawn first = drawThirty(pictures, row);
    ASSERT_TRUE(first.place);
    ASSERT_EQ(first.last.rgba.size(), size_t{4} * kSmall.width * kSmall.height);
    EXPECT_EQ(notFinite(first.first), 0u);
    EXPECT_EQ(notFinite(first.last), 0u);
    // Drawn: much of the picture is not the scene pass's clear colour.
    EXPECT_GT(zq::test::differing(first.first, clearColour(kSmall), 2.0f / 255.0f), 0.05);
    // Moving: the thirtieth frame is not the first.
    EXPECT_GT(zq::test::differing(first.first, first.last, 2.0f / 255.0f), 0.01);

    // The same start gives the same bytes.
    Drawn second = drawThirty(pictures, row);
    ASSERT_TRUE(second.place);
    EXPECT_TRUE(second.last.rgba == first.last.rgba) << "a second run from the same start differs";

    // The place remade at the viewing size, for people to look at.
    ScenePicture viewing;
    ASSERT_TRUE(pictures.draw(*first.place, kViewing, viewing));
    EXPECT_EQ(viewing.width, kViewing.width);
    EXPECT_EQ(notFinite(viewing), 0u);
    std::filesystem::create_directories(MOLLO_SCENE_PICTURES);
    EXPECT_TRUE(zq::test::writeViewingPng(viewing, std::string(MOLLO_SCENE_PICTURES) + "/" + row.id + ".png"));

    first.place.reset();
    second.place.reset();
    EXPECT_EQ(pictures.validationErrors(), 0u);
}

TEST_P(ScenePictures, CloseToItsSupersampledPicture) {
    const SceneRow row = GetParam();
    zq::test::PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());
    Drawn drawn = drawThirty(pictures, row);
    ASSERT_TRUE(drawn.place);

    // The same moment at both sizes, before the dither.
    const orv::PixelSize large{kSmall.width * kSupersampling, kSmall.height * kSupersampling};
    ScenePicture final, small, big;
    ASSERT_TRUE(pictures.draw(*drawn.place, kSmall, final, &small));
    ASSERT_TRUE(pictures.draw(*drawn.place, large, final, &big));
    const ScenePicture reference = reduced(big, kSupersampling);
    ASSERT_EQ(reference.rgba.size(), small.rgba.size());
    const Difference d = difference(small, reference);
    std::cout << row.id << ": mean difference " << d.mean << "/255, " << 100.0 * d.farOff
              << "% of pixels off by more than 32/255\n";
    // Both kept, for people to look at where they differ.
    std::filesystem::create_directories(MOLLO_SCENE_PICTURES);
    const std::string kept = std::string(MOLLO_SCENE_PICTURES) + "/" + row.id;
    EXPECT_TRUE(zq::test::writeViewingPng(small, kept + "-small.png"));
    EXPECT_TRUE(zq::test::writeViewingPng(reference, kept + "-supersampled.png"));
    RecordProperty("meanDifference", std::to_string(d.mean));
    RecordProperty("farOff", std::to_string(d.farOff));
    if (row.supersampled) {
        EXPECT_LE(d.mean, kMeanDifferenceLimit);
        EXPECT_LE(d.farOff, kFarOffLimit);
    }
    drawn.place.reset();
    EXPECT_EQ(pictures.validationErrors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ScenePictures, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<SceneRow>& info) { return std::string(info.param.id); });
