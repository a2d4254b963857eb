// The figure scenes' figures on the picture: the chessboard, the teacups and the carousel zoom, each
// drawn through the program's place on lavapipe with the validation layer, beside the same frame of
// the same scene with its figures left out (its encode, which lists the figures and runs their
// kernel, not called: the backdrop alone is drawn). The figures must change a share of the picture
// that the scene's camera and layout make certain, at a small size and at one over 720 lines, and
// at each size each picture is kept for people to look at. Then the same scenes at pictures over
// 1080 lines, at moments that bring the figures near, against their 1080-line picture.

#include "scenes/framework/Scene.h"
#include "scenes/framework/SceneCatalogue.h"
#include "scenes/quellis/carouselzoom/CarouselZoomScene.h"
#include "tests/scenes/support/FixedStart.h"
#include "tests/scenes/support/PlacePictures.h"
#include "app/MolloPlace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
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

class FigureScenes : public zq::test::FromTheFixedStart<FigureRow> {};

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

namespace {

// Share of pixels whose colour, as a viewer sees it, lies farther than `distance` from the other
// picture's: the root of the mean of the three channels' squared differences.
double fartherThan(const ScenePicture& a, const ScenePicture& b, float distance) {
    const std::vector<float> one = zq::test::viewingValues(a), other = zq::test::viewingValues(b);
    size_t far = 0;
    for (size_t i = 0; i + 2 < one.size(); i += 3) {
        float sum = 0.0f;
        for (size_t c = 0; c < 3; ++c)
            sum += (one[i + c] - other[i + c]) * (one[i + c] - other[i + c]);
        far += std::sqrt(sum / 3.0f) > distance;
    }
    return one.empty() ? 1.0 : double(far) / double(one.size() / 3);
}

// The moments from the fixed start at which the rides and the pieces come near, the sizes over
// 1080 lines that full-mode screens draw, and what each is measured on: reduced alike to 640 by
// 360, at most 0.3% of pixels more than 8% away from the 1080-line picture of the same moment.
constexpr double kMoments[] = {2.0, 14.5, 20.0, 60.0};
constexpr orv::PixelSize kReference{1920, 1080};
constexpr orv::PixelSize kLarge[] = {{2560, 1440}, {3840, 2160}};
constexpr uint32_t kMeasuredWidth = 640;
constexpr double kMostApart = 0.003;
constexpr float kApart = 0.08f;
// The scene is stepped to each moment as the stills are, at most a quarter second at a time.
constexpr double kLongestStep = 0.25;

// Steps the place from `at` on to `moment`.
void stepTo(zq::win::MolloPlace& place, double& at, double moment) {
    while (at < moment - 1e-9) {
        const double dt = std::min(kLongestStep, moment - at);
        at += dt;
        place.step(at, dt);
    }
}

} // namespace

// One place a scene, stepped to each moment and drawn there at the reference size and at each
// larger one: every patch that covers a pixel is drawn at every size, so the pictures agree.
TEST_P(FigureScenes, PicturesOver1080LinesShowWhatThe1080LinePictureShows) {
    const FigureRow row = GetParam();
    const zq::SceneEntry* entry = zq::test::catalogueRow(row.id);
    ASSERT_TRUE(entry && entry->factory) << row.id;
    zq::test::PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());
    std::filesystem::create_directories(MOLLO_FIGURE_PICTURES);
    std::string error;
    std::unique_ptr<zq::win::MolloPlace> place = pictures.place(*entry, kReference, true, error);
    ASSERT_NE(place, nullptr) << error;
    double at = 0.0;
    for (const double moment : kMoments) {
        stepTo(*place, at, moment);
        char when[16];
        std::snprintf(when, sizeof when, "%gs", moment);
        SCOPED_TRACE(when);
        ScenePicture reference;
        ASSERT_TRUE(pictures.draw(*place, kReference, reference));
        const ScenePicture measure = zq::test::reduced(reference, kReference.width / kMeasuredWidth);
        const std::string kept = std::string(MOLLO_FIGURE_PICTURES) + "/" + row.id + "-" + when + "-";
        EXPECT_TRUE(zq::test::writeViewingPng(measure, kept + "1920x1080-reduced.png"));
        for (const orv::PixelSize size : kLarge) {
            const std::string named = std::to_string(size.width) + "x" + std::to_string(size.height);
            SCOPED_TRACE(named);
            ScenePicture large;
            ASSERT_TRUE(pictures.draw(*place, size, large));
            const ScenePicture small = zq::test::reduced(large, size.width / kMeasuredWidth);
            const double apart = fartherThan(small, measure, kApart);
            std::cout << row.id << " at " << when << " and " << named << ": " << 100.0 * apart
                      << "% of the reduced picture differs from the 1080-line one\n";
            RecordProperty("apart-" + std::string(when) + "-" + named, std::to_string(apart));
            EXPECT_LE(apart, kMostApart);
            EXPECT_TRUE(zq::test::writeViewingPng(small, kept + named + "-reduced.png"));
        }
    }
    place.reset();
    EXPECT_EQ(pictures.validationErrors(), 0u);
}

namespace {

size_t notFinite(const ScenePicture& picture) {
    return size_t(std::count_if(picture.rgba.begin(), picture.rgba.end(), [](float v) { return !std::isfinite(v); }));
}

// The scene check's size; twenty starts, and ten moments of each run from its start.
constexpr orv::PixelSize kChecked{640, 360};
constexpr uint32_t kSeeds = 20;
constexpr double kSweepMoments[] = {0.25, 1.0, 2.5, 5.0, 8.0, 12.0, 17.0, 23.0, 30.0, 40.0};

} // namespace

// Every figure scene from twenty starts, at ten moments of each run: the scene picture and the final
// one hold only finite numbers.
TEST_P(FigureScenes, OnlyFiniteColoursFromTwentyStartsAtTenMomentsEach) {
    const FigureRow row = GetParam();
    const zq::SceneEntry* entry = zq::test::catalogueRow(row.id);
    ASSERT_TRUE(entry && entry->factory) << row.id;
    zq::test::PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());
    std::string error;
    std::unique_ptr<zq::win::MolloPlace> place = pictures.place(*entry, kChecked, true, error);
    ASSERT_NE(place, nullptr) << error;
    size_t worst = 0;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        place->scene->reseed(seed);
        double at = 0.0;
        for (const double moment : kSweepMoments) {
            stepTo(*place, at, moment);
            ScenePicture final, scene;
            ASSERT_TRUE(pictures.draw(*place, kChecked, final, &scene));
            EXPECT_EQ(notFinite(scene), 0u) << "start " << seed << ", " << moment << " s";
            EXPECT_EQ(notFinite(final), 0u) << "start " << seed << ", " << moment << " s";
            worst = std::max({worst, notFinite(scene), notFinite(final)});
        }
    }
    RecordProperty("most-not-finite", std::to_string(worst));
    place.reset();
    EXPECT_EQ(pictures.validationErrors(), 0u);
}

// The carousel zoom with its horse turned 0.2 radians rather than its own turn: where a figure's
// normal is unknown the light takes the eye's direction for it, and the rim light must still come
// out finite. Thirty frames from the fixed start, as the scene check draws them.
TEST(FigurePoses, TheCarouselHorseTurnedFurtherDrawsOnlyFiniteColours) {
    unsetenv("ZQ_START_SEED");
    setenv("ZQ_SAME_START", "1", 1);
    const zq::SceneEntry* row = zq::test::catalogueRow("carouselzoom");
    ASSERT_TRUE(row && row->factory);
    const zq::SceneEntry turned{row->info, [] { return std::unique_ptr<zq::Scene>(
                                                    std::make_unique<zq::CarouselZoomScene>(zq::makeBulb, 0.2f)); },
                                {}};
    zq::test::PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());
    std::string error;
    std::unique_ptr<zq::win::MolloPlace> place = pictures.place(turned, kChecked, true, error);
    ASSERT_NE(place, nullptr) << error;
    for (int frame = 1; frame <= 30; ++frame) {
        place->step(frame * kFrameStep, kFrameStep);
        ScenePicture final, scene;
        ASSERT_TRUE(pictures.draw(*place, kChecked, final, &scene));
        EXPECT_EQ(notFinite(scene), 0u) << "frame " << frame;
        EXPECT_EQ(notFinite(final), 0u) << "frame " << frame;
    }
    place.reset();
    unsetenv("ZQ_SAME_START");
    EXPECT_EQ(pictures.validationErrors(), 0u);
}

// Moments at which a figure's outline crossed a pixel with a sliver of a patch, whose normal the
// rasterizer's planes carried a hundred times past unit length there: the shine overflowed the
// picture's half floats, and the pieces drawn over it later turned it to NaN. Each start is stepped
// to its moment as the sweep steps it and drawn at the sweep's size.
TEST(FigureSlivers, OnlyFiniteColoursWhereAnOutlineOnceOverflowed) {
    struct Moment {
        const char* id;
        uint32_t seed;
        double at;
    };
    const Moment kMomentsSeen[] = {{"chessboard", 13, 0.2575}, {"carouselzoom", 7, 41.2}, {"carouselzoom", 18, 32.0}};
    zq::test::PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());
    for (const Moment& m : kMomentsSeen) {
        const zq::SceneEntry* entry = zq::test::catalogueRow(m.id);
        ASSERT_TRUE(entry && entry->factory) << m.id;
        std::string error;
        std::unique_ptr<zq::win::MolloPlace> place = pictures.place(*entry, kChecked, true, error);
        ASSERT_NE(place, nullptr) << error;
        place->scene->reseed(m.seed);
        double at = 0.0;
        stepTo(*place, at, m.at);
        ScenePicture final, scene;
        ASSERT_TRUE(pictures.draw(*place, kChecked, final, &scene));
        EXPECT_EQ(notFinite(scene), 0u) << m.id << " from start " << m.seed << " at " << m.at << " s";
    }
    EXPECT_EQ(pictures.validationErrors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Figures, FigureScenes, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FigureRow>& info) { return std::string(info.param.id); });
