// The full-screen scenes drawn headless on lavapipe with the validation layer: each picture
// is drawn, moves, holds only finite numbers, repeats byte for byte from the same start, and is the
// same picture on both sides of a wrap of its zoom (the clock, for the drifting creatures). A picture of each at 1280x720 is kept under
// the build folder for people to look at.

#include "scenes/halcyra/combjellies/CombJelliesScene.h"
#include "scenes/halcyra/juliajellies/JuliaJelliesScene.h"
#include "scenes/halcyra/nautilus/NautilusScene.h"
#include "scenes/halcyra/seaangels/SeaAngelsScene.h"
#include "scenes/halcyra/shared/WaterPhases.h"
#include "scenes/quellis/flower/FlowerScene.h"
#include "scenes/quellis/ink/InkScene.h"
#include "scenes/quellis/mandala/SandMandalaScene.h"
#include "tests/scenes/support/SceneRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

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
        typename S::Block block;
        raw->uniforms(&block, float(w), float(h));
        return raw->pipeline ? renderer.draw(raw->pipeline, &block, sizeof block, w, h) : ScenePicture{};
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

// Share of pixels whose colour differs from the other picture's by more than `tolerance` in a
// channel.
double differing(const ScenePicture& a, const ScenePicture& b, float tolerance) {
    size_t count = 0;
    const size_t pixels = a.rgba.size() / 4;
    for (size_t i = 0; i < pixels; ++i) {
        float most = 0.0f;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(a.rgba[4 * i + c] - b.rgba[4 * i + c]));
        count += most > tolerance;
    }
    return pixels ? double(count) / double(pixels) : 0.0;
}

class FullscreenPictures : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        unsetenv("ZQ_START_SEED");
        setenv("ZQ_SAME_START", "1", 1);
    }
    void TearDown() override { unsetenv("ZQ_SAME_START"); }
};

} // namespace

TEST_P(FullscreenPictures, DrawnMovingFiniteAndRepeatable) {
    SceneRenderer renderer;
    ASSERT_TRUE(renderer.ok());
    const Kind kind = GetParam();
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{640, 360}, {1280, 720}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Drawn first = kind.make(renderer);
        stepFrames(*first.scene, 1, w, h);
        const ScenePicture frame1 = first.draw(w, h);
        ASSERT_EQ(frame1.rgba.size(), size_t{4} * w * h);
        stepFrames(*first.scene, 29, w, h);
        const ScenePicture frame30 = first.draw(w, h);

        size_t notFinite = 0;
        for (float v : frame1.rgba)
            notFinite += !std::isfinite(v);
        for (float v : frame30.rgba)
            notFinite += !std::isfinite(v);
        EXPECT_EQ(notFinite, 0u);

        const ScenePicture cleared{w, h, std::vector<float>(size_t{4} * w * h, 0.0f)};
        EXPECT_GT(differing(frame1, cleared, 1.0f / 255.0f), 0.05);
        EXPECT_GT(differing(frame1, frame30, 1.0f / 255.0f), 0.01);

        // The same start again gives the same bytes.
        Drawn second = kind.make(renderer);
        stepFrames(*second.scene, 30, w, h);
        const ScenePicture again = second.draw(w, h);
        EXPECT_EQ(again.rgba, frame30.rgba);

        if (w == 1280) {
            std::filesystem::create_directories(MOLLO_SCENE_PICTURES);
            EXPECT_TRUE(zq::test::writeViewingPng(frame30, std::string(MOLLO_SCENE_PICTURES) + "/" + kind.id + ".png"));
        }
    }
    EXPECT_EQ(renderer.validationErrors(), 0u);
}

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
