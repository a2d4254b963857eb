// Every scene's picture pinned: each scene the catalogue makes, from the fixed start, stepped a
// quarter second at a time to 2 s and on to 20 s, drawn at 640x360 through the program's place on
// lavapipe, and held to the picture kept for that moment under tests/scenes/references/. The kept
// pictures were looked at and approved; they are what the scenes' shaders are meant to draw, so a
// change to a colour, a light or a shape shows here even where no rule of the scene names it.
//
// The scene's picture before the dither is compared as a viewer sees it (8-bit sRGB). A picture is
// the same to the byte from run to run on one driver, so the tolerance is there for a change of
// compiler or driver that moves a rounding, not for noise: a pixel counts when a channel is off by
// more than kLevels, and the picture fails when more than kHandful pixels count. On a failure the
// picture drawn and a picture of the differences are written beside the reference (ignored by
// git). After a deliberate change, scripts/write-references draws the references anew; look at
// every one before it is kept.

#include "scenes/framework/SceneCatalogue.h"
#include "tests/scenes/support/FixedStart.h"
#include "tests/scenes/support/PlacePictures.h"
#include "app/MolloPlace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <string>

namespace {

using zq::test::RgbBytes;
using zq::test::ScenePicture;

struct Reference {
    const char* id;
    bool readsResources = false; // given the program's bundle over the build's Resources folder
};
constexpr bool kReadsResources = true;

void PrintTo(const Reference& row, std::ostream* out) {
    *out << row.id;
}

const Reference kScenes[] = {
    {"linkedrings"},
    {"worms"},
    {"diatoms"},
    {"jellyfish"},
    {"mantas"},
    {"seabed"},
    {"flower"},
    {"ink"},
    {"chessboard", kReadsResources},
    {"carouselzoom", kReadsResources},
    {"teacups", kReadsResources},
    {"rabbithole", kReadsResources},
    {"mandala"},
    {"juliajellies"},
    {"nautilus"},
    {"combjellies"},
    {"seaangels"},
};

constexpr orv::PixelSize kSize{640, 360};
constexpr double kMoments[] = {2.0, 20.0};
constexpr double kLongestStep = 0.25;
constexpr int kLevels = 2;     // of 255, in any channel
constexpr size_t kHandful = 8; // pixels of 230,400

std::string referencePath(const char* id, double seconds) {
    return std::string(MOLLO_REFERENCES) + "/" + id + "-" + std::to_string(int(seconds)) + "s.png";
}

bool writingReferences() {
    const char* value = std::getenv("MOLLO_WRITE_REFERENCES");
    return value && *value;
}

struct Comparison {
    size_t off = 0;      // pixels off by more than kLevels in a channel
    int worst = 0;       // the largest difference of a channel, in 255ths
    RgbBytes difference; // black where equal; grey up to the tolerance, red past it
};

Comparison compare(const RgbBytes& drawn, const RgbBytes& kept) {
    Comparison c;
    c.difference = {drawn.width, drawn.height, std::vector<uint8_t>(drawn.rgb.size(), 0)};
    for (size_t i = 0; i + 2 < drawn.rgb.size(); i += 3) {
        int most = 0;
        for (int k = 0; k < 3; ++k)
            most = std::max(most, std::abs(int(drawn.rgb[i + k]) - int(kept.rgb[i + k])));
        c.worst = std::max(c.worst, most);
        if (most > kLevels) {
            ++c.off;
            c.difference.rgb[i] = uint8_t(std::min(255, 128 + most));
        } else {
            for (int k = 0; k < 3; ++k)
                c.difference.rgb[i + k] = uint8_t(most * 40);
        }
    }
    return c;
}

class ReferencePictures : public zq::test::FromTheFixedStart<Reference> {};

} // namespace

TEST_P(ReferencePictures, AtTwoAndTwentySecondsAsKept) {
    const Reference row = GetParam();
    zq::test::PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());
    const zq::SceneEntry* entry = zq::test::catalogueRow(row.id);
    ASSERT_TRUE(entry && entry->factory) << row.id << " is not a scene the catalogue makes";
    std::string error;
    std::unique_ptr<zq::win::MolloPlace> place = pictures.place(*entry, kSize, row.readsResources, error);
    ASSERT_NE(place, nullptr) << error;

    double at = 0.0;
    for (const double moment : kMoments) {
        while (at < moment - 1e-9) {
            const double step = std::min(kLongestStep, moment - at);
            at += step;
            place->step(at, step);
        }
        ScenePicture final, scene;
        ASSERT_TRUE(pictures.draw(*place, kSize, final, &scene));
        const RgbBytes drawn{scene.width, scene.height, zq::test::viewingBytes(scene)};
        const std::string path = referencePath(row.id, moment);
        if (writingReferences()) {
            EXPECT_TRUE(zq::test::writeRgbPng(drawn, path)) << path;
            std::cout << "wrote " << path << "\n";
            continue;
        }
        RgbBytes kept;
        ASSERT_TRUE(zq::test::readRgbPng(path, kept)) << path << " is missing: scripts/write-references draws it";
        ASSERT_EQ(kept.width, drawn.width) << path;
        ASSERT_EQ(kept.height, drawn.height) << path;
        const Comparison c = compare(drawn, kept);
        std::cout << row.id << " at " << moment << " s: " << c.off << " pixels off by more than " << kLevels
                  << "/255, the most " << c.worst << "/255\n";
        if (c.off > kHandful) {
            const std::string stem = path.substr(0, path.size() - 4);
            zq::test::writeRgbPng(drawn, stem + ".drawn.png");
            zq::test::writeRgbPng(c.difference, stem + ".difference.png");
            ADD_FAILURE() << row.id << " at " << moment << " s differs from its reference in " << c.off
                          << " pixels (the most by " << c.worst << "/255); drawn: " << stem
                          << ".drawn.png, differences: " << stem << ".difference.png";
        }
    }
    place.reset();
    EXPECT_EQ(pictures.validationErrors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ReferencePictures, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Reference>& info) { return std::string(info.param.id); });

// A scene added to the catalogue is added here, with its references.
TEST(ReferencePicturesTable, NamesEverySceneTheCatalogueMakes) {
    size_t made = 0;
    for (const zq::SceneEntry* entry : zq::allScenes()) {
        if (!entry->info || !entry->factory)
            continue;
        ++made;
        const std::string_view id = entry->info->id;
        EXPECT_TRUE(std::any_of(std::begin(kScenes), std::end(kScenes), [&](const Reference& r) { return id == r.id; }))
            << id << " has no reference pictures";
    }
    EXPECT_EQ(made, std::size(kScenes));
}
