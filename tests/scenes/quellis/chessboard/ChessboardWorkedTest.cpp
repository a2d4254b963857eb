// The chessboard's motion worked out here from the scene's rules, apart from the scene's own code:
// from a seed's start, stepped with speeds of its own, the five motions and the board block's
// numbers that follow from them.

#include "scenes/quellis/chessboard/ChessPalette.h"
#include "scenes/quellis/chessboard/ChessboardScene.h"
#include "tests/scenes/quellis/seeds/WorkedDraws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

// The user's two colours worked out apart: each channel bright × (1 + sat × cos 2π(offset − hue))
// with the offsets 0, 0.333 and 0.667, held to 0.62 at the brightest; the lighter of the two then
// scaled down, by 32 halvings, to at most 2.6363637 times the other's luminance; and the middle
// colour between them and their grey.
TEST(ChessboardWorked, TheUsersColoursAsWorkedOut) {
    constexpr double kTau = 6.283185307179586;
    using Colour = std::array<float, 3>;
    const auto made = [&](float hue, float sat, float bright) {
        const float offsets[3] = {0.0f, 0.333f, 0.667f};
        Colour c;
        for (int k = 0; k < 3; ++k)
            c[k] = bright * (1.0f + sat * float(std::cos(kTau * double(offsets[k] - hue))));
        const float top = std::max({c[0], c[1], c[2]});
        if (top > 0.62f)
            for (float& v : c)
                v *= 0.62f / top;
        return c;
    };
    const auto luminance = [](const Colour& c) {
        const auto linear = [](float v) {
            v = std::clamp(v, 0.0f, 1.0f);
            return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * linear(c[0]) + 0.7152f * linear(c[1]) + 0.0722f * linear(c[2]);
    };
    const auto held = [&](Colour& lighter, const Colour& other) {
        const float most = 2.6363637f * luminance(other);
        if (luminance(lighter) <= most)
            return;
        float low = 0.0f, high = 1.0f;
        for (int i = 0; i < 32; ++i) {
            const float middle = 0.5f * (low + high);
            const Colour scaled{lighter[0] * middle, lighter[1] * middle, lighter[2] * middle};
            (luminance(scaled) <= most ? low : high) = middle;
        }
        for (float& v : lighter)
            v *= low;
    };
    struct Case {
        float hue1, sat1, bright1, hue2, sat2, bright2;
    };
    // Both below the cap; the first over it; the first held to the contrast; the second held.
    for (const Case& c : {Case{0.2f, 0.1f, 0.4f, 0.7f, 0.2f, 0.35f}, Case{0.1f, 0.3f, 0.55f, 0.6f, 0.3f, 0.45f},
                          Case{0.9f, 0.32f, 0.55f, 0.4f, 0.25f, 0.25f}, Case{0.3f, 0.2f, 0.26f, 0.05f, 0.3f, 0.55f}}) {
        SCOPED_TRACE(c.hue1);
        Colour first = made(c.hue1, c.sat1, c.bright1), second = made(c.hue2, c.sat2, c.bright2);
        if (luminance(first) > 2.6363637f * luminance(second))
            held(first, second);
        else
            held(second, first);
        float grey = 0.0f;
        for (int k = 0; k < 3; ++k)
            grey += (first[k] + second[k]) / 6.0f;
        const zq::ChessColours got = zq::chessColours(c.hue1, c.sat1, c.bright1, c.hue2, c.sat2, c.bright2);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got.first[k], first[k], 2e-6f) << k;
            EXPECT_NEAR(got.second[k], second[k], 2e-6f) << k;
            EXPECT_NEAR(got.middle[k], 0.5f * (0.5f * (first[k] + second[k]) + grey) + 0.03f, 2e-6f) << k;
        }
    }
}
