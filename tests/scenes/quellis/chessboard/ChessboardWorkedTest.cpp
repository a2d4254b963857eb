// The chessboard's motion worked out here from the scene's rules, apart from the scene's own code:
// from a seed's start, stepped with speeds of its own, the five motions and the board block's
// numbers that follow from them.

#include "scenes/quellis/chessboard/ChessboardScene.h"
#include "tests/scenes/quellis/seeds/WorkedDraws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(ChessboardWorked, MotionFromASeedAndTheBlockItGives) {
    constexpr double kTau = 6.283185307179586;
    zq::ChessboardScene scene;
    scene.reseed(zq::test::kWorkedSeed);
    const double* u = zq::test::kWorkedDraws;
    double travel = 576 * u[0], spin = kTau * u[1], drift = u[2], sway = kTau * u[3], lap = kTau * u[4];
    using Row = zq::ChessboardScene::Row;
    const float speed = 0.27f, rpm = -1.7f, drifting = 0.031f, swaying = 0.21f, laps = 7.4f, veer = 33.0f;
    scene.parameters.values[Row::Speed] = speed;
    scene.parameters.values[Row::Rpm] = rpm;
    scene.parameters.values[Row::Drift] = drifting;
    scene.parameters.values[Row::Sway] = swaying;
    scene.parameters.values[Row::Lap] = laps;
    scene.parameters.values[Row::Veer] = veer;
    const auto wrap = [](double v, double period) { return v - period * std::floor(v / period); };
    for (int step = 0; step < 130; ++step) {
        scene.advance(0.25);
        travel = wrap(travel + 0.25 * speed, 576);
        spin = wrap(spin + 0.25 * rpm * kTau / 60, kTau);
        drift = wrap(drift + 0.25 * drifting, 1);
        sway = wrap(sway + 0.25 * swaying, kTau);
        lap = wrap(lap + 0.25 * speed * kTau / laps, kTau);
    }
    EXPECT_NEAR(scene.travel, travel, 1e-9);
    EXPECT_NEAR(scene.spinAngle, spin, 1e-9);
    EXPECT_NEAR(scene.driftPhase, drift, 1e-9);
    EXPECT_NEAR(scene.swayAngle, sway, 1e-9);
    EXPECT_NEAR(scene.lapAngle, lap, 1e-9);

    // Travel modulo 64, the spin, the drift and the heading (veer in degrees and the sway).
    const zq::ChessboardUniforms block = scene.boardUniforms(1920.0f, 1080.0f);
    float words[8];
    std::memcpy(words, &block, sizeof words);
    const double worked[8] = {1920, 1080, std::fmod(travel, 64), spin, 0.12f, drift, 0.35f, veer * kTau / 360 + sway};
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(words[k], worked[k], 2e-6 * (1 + std::abs(worked[k]))) << "offset " << 4 * k;
}
