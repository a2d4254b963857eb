// The figure scenes' figures on the picture: the chessboard, the teacups and the carousel zoom, each
// drawn through the program's place on lavapipe with the validation layer, beside the same frame of
// the same scene with its figures left out (its encode, which lists the figures and runs their
// kernel, not called: the backdrop alone is drawn). The figures must change a share of the picture
// that the scene's camera and layout make certain, at a small size and at one over 720 lines, and
// at each size each picture is kept for people to look at.

#include "scenes/framework/Scene.h"
#include "scenes/framework/SceneCatalogue.h"
#include "tests/scenes/support/PlacePictures.h"
#include "app/MolloPlace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>

namespace {

using zq::test::ScenePicture;

// The scene that the next made `Bare` wraps, and whether it lists its figures.
zq::SceneFactory wrappedFactory = nullptr;
bool figuresListed = true;

// A catalogue scene stepped as the place steps it, whose encode is left out when its figures are.
class Bare final : public zq::Scene {
public:
    Bare() : Scene({}), inner(wrappedFactory()), listed(figuresListed) {}
    bool make(const orv::EffectSetup& setup) override { return inner->make(setup); }
    std::span<const std::shared_ptr<orv::FrameWatcher>> frameWatchers() override { return inner->frameWatchers(); }
    void encode(const orv::FrameEncoder& frame) override {
        if (listed)
            inner->encode(frame);
    }
    void drawFinal(const orv::FinalDraw& draw) override { inner->drawFinal(draw); }
    void stop() noexcept override { inner->stop(); }
    void start(int value) override { inner->start(value); }
    void reseed(uint32_t seed) override { inner->reseed(seed); }
    void advance(double dt) override {
        // No sound is heard: the scene's own step is its smoothing and its advance.
        inner->size = size;
        inner->parameters.smooth(dt);
        inner->advance(dt);
    }

private:
    std::unique_ptr<zq::Scene> inner;
    bool listed;
};

std::unique_ptr<zq::Scene> makeBare() { return std::make_unique<Bare>(); }

struct FigureRow {
    const char* id;
    // The least share of the picture the figures change: see kRows.
    double leastShare;
};

void PrintTo(const FigureRow& row, std::ostream* out) { *out << row.id; }

// The shares are lower bounds, about half of what the figures cover two seconds from the fixed start:
// - chessboard: the pieces stand on the squares of a tube the eye flies down, the nearest a few
//   squares ahead: with most of them far down the tube, well over 0.2% of the picture (0.49%).
// - teacups: the eye looks down into cup 3 of the ride at scale 1 from 2.2 away under a
//   1.05-radian field: that ride (fade 0) spans well over half the picture's height, and its disc
//   alone a tenth of the picture (19.5% with the cups and the rides nested in them).
// - carouselzoom: the carousel at the walk's level fills the middle of the picture, with its
//   riders round it and the smaller levels inside (12.9%).
const FigureRow kRows[] = {{"chessboard", 0.002}, {"teacups", 0.10}, {"carouselzoom", 0.06}};

constexpr orv::PixelSize kSizes[] = {{640, 360}, {1920, 1080}};
// Two seconds from the fixed start, in frames of 1/60 s as the scene check steps.
constexpr int kFrames = 120;
constexpr double kFrameStep = 1.0 / 60.0;

class FigureScenes : public ::testing::TestWithParam<FigureRow> {
protected:
    void SetUp() override {
        unsetenv("ZQ_START_SEED");
        setenv("ZQ_SAME_START", "1", 1);
    }
    void TearDown() override { unsetenv("ZQ_SAME_START"); }
};

// The scene picture (before the dither) of the row after kFrames, drawn at `size`.
bool drawn(zq::test::PlacePictures& pictures, const zq::SceneEntry& row, bool listed, orv::PixelSize size,
           ScenePicture& scene) {
    wrappedFactory = row.factory;
    figuresListed = listed;
    const zq::SceneEntry bare{row.info, makeBare, {}};
    std::string error;
    std::unique_ptr<zq::win::MolloPlace> place = pictures.place(bare, size, true, error);
    if (!place) {
        ADD_FAILURE() << error;
        return false;
    }
    for (int frame = 1; frame <= kFrames; ++frame)
        place->step(frame * kFrameStep, kFrameStep);
    ScenePicture final;
    return pictures.draw(*place, size, final, &scene);
}

} // namespace

TEST_P(FigureScenes, TheFiguresAreOnThePicture) {
    const FigureRow row = GetParam();
    const zq::SceneEntry* entry = zq::test::catalogueRow(row.id);
    ASSERT_TRUE(entry && entry->factory) << row.id;
    zq::test::PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());
    std::filesystem::create_directories(MOLLO_FIGURE_PICTURES);
    for (const orv::PixelSize size : kSizes) {
        const std::string at = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(at);
        ScenePicture with, without;
        ASSERT_TRUE(drawn(pictures, *entry, true, size, with));
        ASSERT_TRUE(drawn(pictures, *entry, false, size, without));
        ASSERT_EQ(with.rgba.size(), size_t{4} * size.width * size.height);
        ASSERT_EQ(without.rgba.size(), with.rgba.size());
        const double share = zq::test::differing(with, without, 2.0f / 255.0f);
        std::cout << row.id << " at " << at << ": the figures change " << 100.0 * share << "% of the picture\n";
        RecordProperty("share-" + at, std::to_string(share));
        EXPECT_GT(share, row.leastShare);
        const std::string kept = std::string(MOLLO_FIGURE_PICTURES) + "/" + row.id + "-" + at;
        EXPECT_TRUE(zq::test::writeViewingPng(with, kept + ".png"));
        EXPECT_TRUE(zq::test::writeViewingPng(without, kept + "-without-figures.png"));
    }
    EXPECT_EQ(pictures.validationErrors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Figures, FigureScenes, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FigureRow>& info) { return std::string(info.param.id); });
