// The Julia jellies and the nautilus against their start stream and rates worked out again here,
// apart from the scenes' code: a seed's draws, the frill's steps, and a step of every phase.

#include "scenes/halcyra/juliajellies/JuliaJelliesScene.h"
#include "scenes/halcyra/nautilus/NautilusScene.h"
#include "tests/scenes/support/ReferenceDraws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

using zq::test::seedBits;
using zq::test::seedDraw;
using zq::test::wrapped;
constexpr double kTau = 6.283185307179586;

} // namespace

TEST(ZoomScenesWorkedValues, ASeedsDraws) {
    // Seed 7's first draw, worked out apart from this file's stream.
    EXPECT_DOUBLE_EQ(seedDraw(7, 1), 0.06564445050516932);
    for (const uint32_t seed : {7u, 2024u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        zq::JuliaJelliesScene julia;
        julia.reseed(seed);
        EXPECT_DOUBLE_EQ(julia.zoom, seedDraw(seed, 1));
        EXPECT_DOUBLE_EQ(julia.angle, seedDraw(seed, 2) * kTau);
        EXPECT_DOUBLE_EQ(julia.drift, seedDraw(seed, 3));
        EXPECT_DOUBLE_EQ(julia.morph, seedDraw(seed, 4) * kTau);
        EXPECT_DOUBLE_EQ(julia.wobble, seedDraw(seed, 5) * kTau);
        EXPECT_DOUBLE_EQ(julia.clock, seedDraw(seed, 6) * 16.0);
        // The frill has taken as many steps as the seventh draw's low six bits say: two turns of
        // 0.381966 each, the index on by three twice.
        const uint32_t steps = uint32_t(seedBits(seed, 7)) % 64u;
        float phase = 0.0f;
        int index = 0;
        for (uint32_t s = 0; s < 2 * steps; ++s) {
            phase += 0.381966f;
            phase -= std::floor(phase);
            index = (index + 3) % 5;
        }
        EXPECT_EQ(julia.frill.phase, phase);
        EXPECT_EQ(julia.frill.index, index);

        zq::NautilusScene nautilus;
        nautilus.reseed(seed);
        EXPECT_DOUBLE_EQ(nautilus.state.zoom, seedDraw(seed, 1));
        EXPECT_DOUBLE_EQ(nautilus.state.angle, seedDraw(seed, 2) * kTau);
        EXPECT_DOUBLE_EQ(nautilus.state.drift, seedDraw(seed, 3));
    }
}

TEST(ZoomScenesWorkedValues, AStepOfEveryPhase) {
    zq::JuliaJelliesScene julia;
    julia.reseed(2024);
    const float speed = 0.3f, turn = -0.12f, drift = 0.025f, morph = 0.21f;
    julia.parameters.values[zq::JuliaJelliesScene::Speed] = speed;
    julia.parameters.values[zq::JuliaJelliesScene::Turn] = turn;
    julia.parameters.values[zq::JuliaJelliesScene::Drift] = drift;
    julia.parameters.values[zq::JuliaJelliesScene::Morph] = morph;
    julia.zoom = 0.5;
    const double angle = julia.angle, driftWas = julia.drift, morphWas = julia.morph, wobble = julia.wobble,
                 clock = julia.clock;
    const double dt = 2.5;
    julia.advance(dt);
    EXPECT_NEAR(julia.zoom, 0.5 + dt * speed * 0.5, 1e-12);
    EXPECT_NEAR(julia.clock, wrapped(clock + dt * 2.0 / 7.0, 16.0), 1e-12);
    EXPECT_NEAR(julia.angle, wrapped(angle + dt * turn, kTau), 1e-12);
    EXPECT_NEAR(julia.drift, wrapped(driftWas + dt * drift, 1.0), 1e-12);
    EXPECT_NEAR(julia.morph, wrapped(morphWas + dt * morph, kTau), 1e-12);
    EXPECT_NEAR(julia.wobble, wrapped(wobble + dt * morph * 0.77, kTau), 1e-12);

    zq::NautilusScene nautilus;
    nautilus.reseed(2024);
    nautilus.parameters.values[zq::NautilusScene::Speed] = 0.25f;
    nautilus.parameters.values[zq::NautilusScene::Turn] = 0.11f;
    nautilus.parameters.values[zq::NautilusScene::Drift] = 0.02f;
    const zq::ZoomState was = nautilus.state;
    nautilus.advance(dt);
    EXPECT_NEAR(nautilus.state.zoom, wrapped(was.zoom + dt * 0.25f, 1.0), 1e-12);
    EXPECT_NEAR(nautilus.state.angle, wrapped(was.angle + dt * 0.11f, kTau), 1e-12);
    EXPECT_NEAR(nautilus.state.drift, wrapped(was.drift + dt * 0.02f, 1.0), 1e-12);
}
