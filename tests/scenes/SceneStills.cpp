// Pictures of a full-screen scene at chosen times, for people to look at while working on a
// scene's shader: scene_stills <id> <width> <height> <prefix> <seconds>... writes
// <prefix>-<seconds>.png for each time, stepping the scene by quarter seconds from its start.
// ZQ_SAME_START or ZQ_START_SEED choose the start as in the program.

#include "scenes/framework/SceneCatalogue.h"
#include "scenes/halcyra/combjellies/CombJelliesScene.h"
#include "scenes/halcyra/juliajellies/JuliaJelliesScene.h"
#include "scenes/halcyra/nautilus/NautilusScene.h"
#include "scenes/halcyra/seaangels/SeaAngelsScene.h"
#include "scenes/quellis/flower/FlowerScene.h"
#include "scenes/quellis/ink/InkScene.h"
#include "scenes/quellis/mandala/SandMandalaScene.h"
#include "tests/scenes/support/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

zq::test::ScenePicture drawScene(zq::Scene& scene, zq::test::SceneRenderer& renderer, uint32_t w, uint32_t h) {
    auto go = [&](auto& s) {
        typename std::remove_reference_t<decltype(s)>::Block block{};
        s.uniforms(&block, float(w), float(h));
        return renderer.draw(s.pipeline, &block, sizeof block, w, h);
    };
    if (auto* s = dynamic_cast<zq::JuliaJelliesScene*>(&scene))
        return go(*s);
    if (auto* s = dynamic_cast<zq::NautilusScene*>(&scene))
        return go(*s);
    if (auto* s = dynamic_cast<zq::SandMandalaScene*>(&scene))
        return go(*s);
    if (auto* s = dynamic_cast<zq::FlowerScene*>(&scene))
        return go(*s);
    if (auto* s = dynamic_cast<zq::InkScene*>(&scene))
        return go(*s);
    if (auto* s = dynamic_cast<zq::CombJelliesScene*>(&scene))
        return go(*s);
    if (auto* s = dynamic_cast<zq::SeaAngelsScene*>(&scene))
        return go(*s);
    return {};
}

} // namespace

TEST(SceneStills, Write) {
    const char* id = std::getenv("STILL_SCENE");
    if (!id)
        GTEST_SKIP() << "STILL_SCENE unset";
    const uint32_t w = std::atoi(std::getenv("STILL_W") ? std::getenv("STILL_W") : "640");
    const uint32_t h = std::atoi(std::getenv("STILL_H") ? std::getenv("STILL_H") : "360");
    const std::string prefix = std::getenv("STILL_PREFIX") ? std::getenv("STILL_PREFIX") : "/tmp/still";
    const std::string times = std::getenv("STILL_TIMES") ? std::getenv("STILL_TIMES") : "0";
    zq::test::SceneRenderer renderer;
    ASSERT_TRUE(renderer.ok());
    std::unique_ptr<zq::Scene> scene;
    for (const zq::SceneEntry* entry : zq::allScenes())
        if (entry->factory && std::string(entry->info->id) == id)
            scene = entry->factory();
    ASSERT_TRUE(scene);
    orv::EffectSetup setup;
    setup.device = renderer.renderDevice();
    ASSERT_TRUE(scene->make(setup));
    double at = 0.0;
    size_t from = 0;
    while (from < times.size()) {
        size_t comma = times.find(',', from);
        if (comma == std::string::npos)
            comma = times.size();
        const std::string t = times.substr(from, comma - from);
        from = comma + 1;
        const double until = std::atof(t.c_str());
        orv::FrameInput input;
        input.size = {w, h};
        while (at < until - 1e-9) {
            input.dt = std::min(0.25, until - at);
            scene->step(input);
            at += input.dt;
        }
        const zq::test::ScenePicture picture = drawScene(*scene, renderer, w, h);
        ASSERT_TRUE(zq::test::writeViewingPng(picture, prefix + "-" + t + ".png"));
    }
    EXPECT_EQ(renderer.validationErrors(), 0u);
}
