// The full-screen scenes drawn headless on lavapipe with the validation layer: each is the same
// picture on both sides of a wrap of its zoom (the clock, for the drifting creatures) and of its
// drift. (What every scene's picture
// must be, drawn through the place, is ScenePicturesTest's.)

#include "scenes/halcyra/combjellies/CombJelliesScene.h"
#include "scenes/halcyra/juliajellies/JuliaJelliesScene.h"
#include "scenes/halcyra/nautilus/NautilusScene.h"
#include "scenes/halcyra/seaangels/SeaAngelsScene.h"
#include "scenes/halcyra/shared/WaterPhases.h"
#include "scenes/quellis/flower/FlowerScene.h"
#include "scenes/quellis/ink/InkScene.h"
#include "scenes/quellis/mandala/SandMandalaScene.h"
#include "tests/scenes/support/FixedStart.h"
#include "tests/scenes/support/SceneRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using zq::test::differing;
using zq::test::ScenePicture;
using zq::test::SceneRenderer;

// A scene made on the renderer's device, drawn through its own block.
struct Drawn {
    std::unique_ptr<zq::Scene> scene;
    std::function<ScenePicture(uint32_t, uint32_t)> draw;
};

template <typename S>
Drawn makeDrawn(SceneRenderer& renderer) {
    auto scene = std::make_unique<S>();
    S* raw = scene.get();
    orv::EffectSetup setup;
    setup.device = renderer.renderDevice();
    EXPECT_TRUE(raw->make(setup));
    Drawn d;
    d.draw = [raw, &renderer](uint32_t w, uint32_t h) {
        const auto bytes = zq::fullscreenBytes(*raw, float(w), float(h));
        const std::shared_ptr<orv::Pipeline>& drawn = raw->drawnPipeline();
        return drawn ? renderer.draw(drawn, &bytes, sizeof bytes, w, h) : ScenePicture{};
    };
    d.scene = std::move(scene);
    return d;
}

struct Kind {
    const char* id;
    Drawn (*make)(SceneRenderer&);
};

const Kind kKinds[] = {
    {"juliajellies", &makeDrawn<zq::JuliaJelliesScene>},
    {"nautilus", &makeDrawn<zq::NautilusScene>},
    {"mandala", &makeDrawn<zq::SandMandalaScene>},
    {"flower", &makeDrawn<zq::FlowerScene>},
    {"ink", &makeDrawn<zq::InkScene>},
    {"combjellies", &makeDrawn<zq::CombJelliesScene>},
    {"seaangels", &makeDrawn<zq::SeaAngelsScene>},
};

void stepFrames(zq::Scene& scene, int frames, uint32_t w, uint32_t h) {
    orv::FrameInput input;
    input.size = {w, h};
    input.aspect = float(w) / float(h);
    input.dt = 1.0 / 60.0;
    for (int i = 0; i < frames; ++i)
        scene.step(input);
}

class FullscreenPictures : public zq::test::FromTheFixedStart<Kind> {};

} // namespace

namespace {

// Puts the scene just short of the end of its zoom's range, or at its start after the wrap.
void zoomTo(zq::Scene& scene, bool beforeWrap) {
    const double justShort = 1.0 - 1e-6;
    if (auto* s = dynamic_cast<zq::JuliaJelliesScene*>(&scene)) {
        // A frill phase whose step wraps past 1.
        s->frill = zq::Frill{0.5f, 2};
        s->zoom = beforeWrap ? justShort : 0.0;
        if (!beforeWrap)
            s->frill.step();
    } else if (auto* s = dynamic_cast<zq::NautilusScene*>(&scene)) {
        s->state.zoom = beforeWrap ? justShort : 0.0;
    } else if (auto* s = dynamic_cast<zq::SandMandalaScene*>(&scene)) {
        s->state.zoom = beforeWrap ? 32.0 * justShort : 0.0;
    } else if (auto* s = dynamic_cast<zq::FlowerScene*>(&scene)) {
        s->state.zoom = beforeWrap ? 8.0 * justShort : 0.0;
    } else if (auto* s = dynamic_cast<zq::InkScene*>(&scene)) {
        s->state.zoom = beforeWrap ? 64.0 * justShort : 0.0;
    } else if (auto* s = dynamic_cast<zq::CombJelliesScene*>(&scene)) {
        s->clock = beforeWrap ? 600.0 * justShort : 0.0;
        s->ripplePhase = beforeWrap ? justShort : 0.0;
    } else if (auto* s = dynamic_cast<zq::SeaAngelsScene*>(&scene)) {
        s->clock = beforeWrap ? 600.0 * justShort : 0.0;
    }
}

// The slow drift just short of 1, or back at 0.
void driftTo(zq::Scene& scene, bool beforeWrap) {
    const double drift = beforeWrap ? 1.0 - 1e-6 : 0.0;
    if (auto* s = dynamic_cast<zq::JuliaJelliesScene*>(&scene))
        s->drift = drift;
    else if (auto* s = dynamic_cast<zq::NautilusScene*>(&scene))
        s->state.drift = drift;
    else if (auto* s = dynamic_cast<zq::SandMandalaScene*>(&scene))
        s->state.drift = drift;
    else if (auto* s = dynamic_cast<zq::FlowerScene*>(&scene))
        s->state.drift = drift;
    else if (auto* s = dynamic_cast<zq::InkScene*>(&scene))
        s->state.drift = drift;
    else if (auto* s = dynamic_cast<zq::CombJelliesScene*>(&scene)) {
        s->driftPhase = drift;
        for (int j = 0; j < 4; ++j)
            s->waterA[j] = s->waterB[j] = drift * zq::kWaterPeriods[j];
    } else if (auto* s = dynamic_cast<zq::SeaAngelsScene*>(&scene)) {
        for (int j = 0; j < 8; ++j)
            s->drift[j] = drift * zq::kWaterPeriods[j % 4];
    }
}

} // namespace

TEST_P(FullscreenPictures, TheZoomAndTheDriftWrapWithoutAJump) {
    SceneRenderer renderer;
    ASSERT_TRUE(renderer.ok());
    const Kind kind = GetParam();
    Drawn drawn = kind.make(renderer);
    stepFrames(*drawn.scene, 3, 640, 360);
    zoomTo(*drawn.scene, true);
    const ScenePicture before = drawn.draw(640, 360);
    zoomTo(*drawn.scene, false);
    const ScenePicture after = drawn.draw(640, 360);
    // Edges that fall differently by a hair may differ; the picture as a whole does not.
    EXPECT_LT(differing(before, after, 0.02f), 0.01) << "zoom";

    driftTo(*drawn.scene, true);
    const ScenePicture driftBefore = drawn.draw(640, 360);
    driftTo(*drawn.scene, false);
    const ScenePicture driftAfter = drawn.draw(640, 360);
    EXPECT_LT(differing(driftBefore, driftAfter, 0.02f), 0.01) << "drift";
    EXPECT_EQ(renderer.validationErrors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scenes, FullscreenPictures, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.id); });

// The flower's heart as the zoom runs into it: the rings there are a few pixels across, so most of
// their petals' pixels are only partly covered, and every one of them must still be a colour of the
// bloom: above zero and no brighter than a lit petal (a stray pixel showed black, or bright green).
TEST(FullscreenPictures, TheFlowersHeartHoldsOnlyColoursOfItsPetals) {
    unsetenv("ZQ_START_SEED");
    setenv("ZQ_SAME_START", "1", 1);
    SceneRenderer renderer;
    ASSERT_TRUE(renderer.ok());
    Drawn drawn = makeDrawn<zq::FlowerScene>(renderer);
    unsetenv("ZQ_SAME_START");
    constexpr uint32_t kW = 1280, kH = 720;
    constexpr double kNear = 100.0; // pixels from the centre the zoom runs into
    int done = 0;
    for (const int second : {3, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60}) {
        stepFrames(*drawn.scene, 60 * second - done, kW, kH);
        done = 60 * second;
        const ScenePicture picture = drawn.draw(kW, kH);
        ASSERT_EQ(picture.rgba.size(), size_t{4} * kW * kH);
        size_t stray = 0;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                const double dx = x + 0.5 - 0.5 * kW, dy = y + 0.5 - 0.5 * kH;
                if (dx * dx + dy * dy > kNear * kNear)
                    continue;
                const float* c = &picture.rgba[(size_t{y} * kW + x) * 4];
                const bool ofTheBloom = std::isfinite(c[0] + c[1] + c[2]) && c[0] > 0.0f && c[1] > 0.0f &&
                                        c[2] > 0.0f && std::max({c[0], c[1], c[2]}) < 2.0f;
                stray += !ofTheBloom;
            }
        EXPECT_EQ(stray, 0u) << second << " s";
    }
    EXPECT_EQ(renderer.validationErrors(), 0u);
}

// The comb jellies' form without the beads draws a frame without a colony exactly as the whole
// function does; a frame with one is drawn whole, and its beads show.
TEST(FullscreenPictures, CombJelliesLeaveOutTheBeadsOnlyWithoutAColony) {
    SceneRenderer renderer;
    ASSERT_TRUE(renderer.ok());
    zq::CombJelliesScene scene;
    orv::EffectSetup setup;
    setup.device = renderer.renderDevice();
    ASSERT_TRUE(scene.make(setup));
    ASSERT_TRUE(scene.secondPipeline);
    stepFrames(scene, 3, 480, 270);
    const auto both = [&] {
        const zq::CombJelliesFrame bytes = scene.frame(480.0f, 270.0f);
        return std::pair{renderer.draw(scene.pipeline, &bytes, sizeof bytes, 480, 270),
                         renderer.draw(scene.secondPipeline, &bytes, sizeof bytes, 480, 270)};
    };
    // The first colony and the first large jelly among the passers.
    int32_t passers[2] = {-1, -1};
    for (int32_t id = 0; id < 4096; ++id) {
        int32_t& first = passers[zq::combIsColony(zq::combPasser(id).kind) ? 0 : 1];
        first = first < 0 ? id : first;
    }
    // A colony crossing the middle of the picture.
    scene.passing = true;
    scene.passProgress = 0.5;
    scene.passerId = passers[0];
    EXPECT_EQ(scene.drawnPipeline(), scene.pipeline);
    const auto [whole, withoutBeads] = both();
    // Its beads cover about a hundredth of the picture, dimly.
    EXPECT_GT(differing(whole, withoutBeads, 0.003f), 0.003);
    // A large jelly crossing there, then no passer.
    for (bool passing : {true, false}) {
        scene.passerId = passers[1];
        scene.passing = passing;
        EXPECT_EQ(scene.drawnPipeline(), scene.secondPipeline) << passing;
        const auto [first, second] = both();
        EXPECT_TRUE(first.rgba == second.rgba) << passing;
    }
    EXPECT_EQ(renderer.validationErrors(), 0u);
}
