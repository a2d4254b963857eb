// The start values the Quellis scenes draw from a seed, and how the flower, the ink and the sand
// mandala move on from there: each value against the draw of the seeded stream it is taken from, at
// one seed, so that a draw taken out of its turn or scaled by the wrong period shows. Each value
// below is a draw worked out apart (WorkedDraws.h) times the field's period.

#include "scenes/quellis/carouselzoom/CarouselZoomScene.h"
#include "scenes/quellis/chessboard/ChessboardScene.h"
#include "scenes/quellis/flower/FlowerScene.h"
#include "scenes/quellis/ink/InkScene.h"
#include "scenes/quellis/mandala/SandMandalaScene.h"
#include "scenes/quellis/rabbithole/RabbitHoleScene.h"
#include "scenes/quellis/teacups/TeacupsScene.h"
#include "tests/scenes/quellis/seeds/WorkedDraws.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <algorithm>

namespace {

constexpr uint32_t kSeed = zq::test::kWorkedSeed;

struct Value {
    const char* name;
    double got;
    double expected;
};

void expectValues(std::initializer_list<Value> values) {
    for (const Value& v : values)
        EXPECT_NEAR(v.got, v.expected, 1e-12 * (1.0 + v.expected)) << v.name;
}

} // namespace

TEST(QuellisSeeds, TheStreamWrittenHereGivesTheWorkedDraws) {
    for (uint64_t k = 1; k <= 15; ++k)
        EXPECT_EQ(zq::test::seedDraw(kSeed, k), zq::test::kWorkedDraws[k - 1]) << "draw " << k;
}

TEST(QuellisSeeds, EachSceneTakesItsDrawsInTurn) {
    {
        SCOPED_TRACE("rabbithole");
        zq::RabbitHoleScene scene;
        scene.reseed(kSeed);
        expectValues({{"depth", scene.depth, 9.015225135644233},
                      {"spinAngle", scene.spinAngle, 2.191579123679847},
                      {"fall", scene.fall, 11.592036432404242},
                      {"tumblePhase", scene.tumblePhase, 0.441515928148113},
                      {"wobblePhase", scene.wobblePhase, 0.7309748550844265},
                      {"glintPhase", scene.glintPhase, 0.43248401968398653},
                      {"kindPhase0", scene.kindPhases[0], 0.2778515777750161},
                      {"kindPhase3", scene.kindPhases[3], 0.847983678952228},
                      {"kindPhase1", scene.kindPhases[1], 0.6993524301613441},
                      {"kindPhase4", scene.kindPhases[4], 0.7896743629466598},
                      {"kindPhase2", scene.kindPhases[2], 0.4789929807582901},
                      {"kindPhase5", scene.kindPhases[5], 0.9659506696658641},
                      {"swayPhaseA", scene.swayPhaseA, 5.058396238650988},
                      {"swayPhaseB", scene.swayPhaseB, 2.1840537038516974},
                      {"driftPhase", scene.driftPhase, 0.4093273891084739}});
    }
    {
        SCOPED_TRACE("chessboard");
        zq::ChessboardScene scene;
        scene.reseed(kSeed);
        expectValues({{"travel", scene.travel, 46.3640149833132},
                      {"spinAngle", scene.spinAngle, 2.191579123679847},
                      {"driftPhase", scene.driftPhase, 0.09660030360336869},
                      {"swayAngle", scene.swayAngle, 2.774126392625982},
                      {"lapAngle", scene.lapAngle, 4.592850469384196}});
    }
    {
        SCOPED_TRACE("teacups");
        zq::TeacupsScene scene;
        scene.reseed(kSeed);
        expectValues({{"zoom", scene.zoom, 5.151557220368133},
                      {"spin", scene.spin, 2.191579123679847},
                      {"whirl", scene.whirl, 0.6069576082697734},
                      {"drift", scene.drift, 0.441515928148113}});
    }
    {
        SCOPED_TRACE("carouselzoom");
        zq::CarouselZoomScene scene;
        scene.reseed(kSeed);
        expectValues({{"zoom", scene.zoom, 82.42491552589013}, {"turn", scene.turn, 2.191579123679847}});
    }
    // The picture scenes: zoom over its range, a whole turn and the drift from draws 1, 2 and 3.
    zq::FlowerScene flower;
    flower.reseed(kSeed);
    zq::InkScene ink;
    ink.reseed(kSeed);
    zq::SandMandalaScene mandala;
    mandala.reseed(kSeed);
    for (const auto& [name, state, range] : {std::tuple{"flower", flower.state, 8.0},
                                             std::tuple{"ink", ink.state, 64.0},
                                             std::tuple{"mandala", mandala.state, 32.0}}) {
        SCOPED_TRACE(name);
        expectValues({{"zoom", state.zoom, range * 0.08049308156825208},
                      {"angle", state.angle, 2.191579123679847},
                      {"drift", state.drift, 0.09660030360336869}});
    }
}

// From the seed's start, with speeds of their own: the flower's zoom at "speed" over 8 (past 8 here), the ink's
// at "pace" / 240 over 64, the mandala's at "pace" over 32, each angle at its turning speed and each
// drift at its own; and the mandala's ten rings just ahead of the picture, e - 9 to e modulo 32
// with e = floor(-12.598743141839076 - zoom - 1), taking the symmetry of the moment, rounded and
// held to 8 to 32.
TEST(QuellisSeeds, ThePictureScenesMoveOnAsWorkedOut) {
    constexpr double kTau = 6.283185307179586;
    const auto wrap = [](double v, double period) { return v - period * std::floor(v / period); };
    const double u1 = zq::test::kWorkedDraws[0], u2 = zq::test::kWorkedDraws[1], u3 = zq::test::kWorkedDraws[2];

    zq::FlowerScene flower;
    flower.reseed(kSeed);
    const float flowerSpeeds[5] = {0.23f, -0.31f, 0.5f, 0.021f, 0.7f}; // speed, spin, twist, drift, bloom
    std::copy(std::begin(flowerSpeeds), std::end(flowerSpeeds), flower.parameters.values.begin());
    zq::InkScene ink;
    ink.reseed(kSeed);
    const float inkSpeeds[5] = {7.5f, 0.19f, 0.4f, 0.6f, 0.013f}; // pace, swirl, curl, spread, drift
    std::copy(std::begin(inkSpeeds), std::end(inkSpeeds), ink.parameters.values.begin());
    zq::SandMandalaScene mandala;
    mandala.reseed(kSeed);
    const float mandalaSpeeds[5] = {0.23f, -0.17f, 13.4f, 0.5f, 0.009f}; // pace, spin, symmetry, web, drift
    std::copy(std::begin(mandalaSpeeds), std::end(mandalaSpeeds), mandala.parameters.values.begin());

    double flowerState[3] = {8 * u1, kTau * u2, u3}, inkState[3] = {64 * u1, kTau * u2, u3},
           mandalaState[3] = {32 * u1, kTau * u2, u3};
    std::array<float, 32> rings;
    rings.fill(16.0f);
    for (int step = 0; step < 160; ++step) {
        if (step == 80)
            mandala.parameters.values[zq::SandMandalaScene::Symmetry] = 40.0f;
        const double dt = 0.25;
        flower.advance(dt);
        flowerState[0] = wrap(flowerState[0] + dt * flowerSpeeds[0], 8);
        flowerState[1] = wrap(flowerState[1] + dt * flowerSpeeds[1], kTau);
        flowerState[2] = wrap(flowerState[2] + dt * flowerSpeeds[3], 1);
        ink.advance(dt);
        inkState[0] = wrap(inkState[0] + dt * inkSpeeds[0] / 240, 64);
        inkState[1] = wrap(inkState[1] + dt * inkSpeeds[1], kTau);
        inkState[2] = wrap(inkState[2] + dt * inkSpeeds[4], 1);
        mandala.advance(dt);
        mandalaState[0] = wrap(mandalaState[0] + dt * mandalaSpeeds[0], 32);
        mandalaState[1] = wrap(mandalaState[1] + dt * mandalaSpeeds[1], kTau);
        mandalaState[2] = wrap(mandalaState[2] + dt * mandalaSpeeds[4], 1);
        const float symmetry = step < 80 ? 13.0f : 32.0f;
        const int64_t e = int64_t(std::floor(-12.598743141839076 - mandalaState[0] - 1));
        for (int64_t i = e - 9; i <= e; ++i)
            rings[size_t(((i % 32) + 32) % 32)] = symmetry;
    }
    for (const auto& [name, got, want] : {std::tuple{"flower", flower.state, flowerState},
                                          std::tuple{"ink", ink.state, inkState},
                                          std::tuple{"mandala", mandala.state, mandalaState}}) {
        SCOPED_TRACE(name);
        expectValues({{"zoom", got.zoom, want[0]}, {"angle", got.angle, want[1]}, {"drift", got.drift, want[2]}});
    }
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(mandala.rings[i], rings[i]) << "ring " << i;
    EXPECT_NE(std::count(rings.begin(), rings.end(), 13.0f), 0);
    EXPECT_NE(std::count(rings.begin(), rings.end(), 32.0f), 0);
}
