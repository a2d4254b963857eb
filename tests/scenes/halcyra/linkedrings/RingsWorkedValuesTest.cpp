// The linked rings against values worked out by hand from their formulas: a seed's fifteen draws,
// a step's rates, the four rotations at angles that are not zero, and the specks' hashes. The
// streams and matrices are written out here again, so a change to the scene's own shows.

#include "scenes/halcyra/linkedrings/RingsScene.h"
#include "tests/scenes/support/ReferenceDraws.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace {

using zq::RingsScene;
using zq::test::pcgUnit;
using zq::test::seedDraw;
using zq::test::wrapped;

constexpr double kPi = 3.141592653589793;
constexpr double kTau = 2.0 * kPi;

using Matrix = std::array<std::array<double, 4>, 4>; // [row][column]

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                m[r][c] += a[r][k] * b[k][c];
    return m;
}

// The tilt: the rotation by b of the plane of u = (cos a, sin a, 0, 0) and the fourth axis.
Matrix tilt(double a, double b) {
    const double u[4] = {std::cos(a), std::sin(a), 0, 0}, e[4] = {0, 0, 0, 1};
    Matrix m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = (r == c) + (std::cos(b) - 1) * (u[r] * u[c] + e[r] * e[c]) + std::sin(b) * (u[r] * e[c] - e[r] * u[c]);
    return m;
}

// The turn in the plane of the third and fourth axes.
Matrix turnOf(double t) {
    Matrix m{};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1;
    m[2][2] = m[3][3] = std::cos(t);
    m[2][3] = std::sin(t);
    m[3][2] = -std::sin(t);
    return m;
}

} // namespace

TEST(RingsWorkedValues, ASeedsFifteenDrawsInTheirPlaces) {
    // One draw worked out apart from this file's stream: seed 2024's first, third and last.
    EXPECT_DOUBLE_EQ(seedDraw(2024, 1), 0.6380304701500071);
    EXPECT_DOUBLE_EQ(seedDraw(2024, 3), 0.27768736576342246);
    EXPECT_DOUBLE_EQ(seedDraw(2024, 15), 0.9214923424541206);

    for (const uint32_t seed : {2024u, 1u, 0xFFFFFFFFu, 0x5EEDBEEFu}) {
        SCOPED_TRACE(seed);
        RingsScene s;
        s.reseed(seed);
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(s.spin[i], seedDraw(seed, 3 * i + 1) * kTau) << i;
            EXPECT_DOUBLE_EQ(s.turn[i], seedDraw(seed, 3 * i + 2) * kTau) << i;
            EXPECT_DOUBLE_EQ(s.lightPhase[i], seedDraw(seed, 3 * i + 3) * kPi) << i;
        }
        EXPECT_DOUBLE_EQ(s.floorAngle, seedDraw(seed, 13) * kTau);
        EXPECT_DOUBLE_EQ(s.barsPhase, seedDraw(seed, 14));
        EXPECT_DOUBLE_EQ(s.drift, seedDraw(seed, 15) * 1024.0);
    }
}

TEST(RingsWorkedValues, AStepMovesEachAngleAtItsRingsRates) {
    // Radians a second at full speed, from 0.32 pi, 0.2 pi and 0.8 pi, the outer two rings slower.
    const double spinRate[4] = {0.32 * kPi, 0.32 * kPi, 0.192 * kPi, 0.1344 * kPi};
    const double turnRate[4] = {0.2 * kPi, 0.2 * kPi, 0.12 * kPi, 0.084 * kPi};
    const double lightRate[4] = {0.8 * kPi, 0.8 * kPi, 0.56 * kPi, 0.464 * kPi};
    const float values[10] = {1.3f, 0.7f, 0.9f, 0.35f, 0.6f, 0.8f, 0.8f, 0.45f, 1.6f, 1.0f};

    RingsScene s;
    s.size = {1080, 1440}; // a drift span of 2048
    s.reseed(2024);
    struct {
        std::array<double, 4> spin, turn, lightPhase;
        double floorAngle, barsPhase;
    } const before{s.spin, s.turn, s.lightPhase, s.floorAngle, s.barsPhase};
    for (int row = 0; row < 10; ++row)
        s.parameters.values[row] = values[row];
    const double dt = 3.7;
    s.drift = 2047.9;
    s.advance(dt);
    for (int i = 0; i < 4; ++i) {
        const double k = values[2 + i];
        EXPECT_NEAR(s.spin[i], wrapped(before.spin[i] + dt * values[0] * k * spinRate[i], kTau), 1e-12) << i;
        EXPECT_NEAR(s.turn[i], wrapped(before.turn[i] + dt * values[0] * k * turnRate[i], kTau), 1e-12) << i;
        EXPECT_NEAR(s.lightPhase[i], wrapped(before.lightPhase[i] + dt * values[1] * k * lightRate[i], kPi), 1e-12) << i;
    }
    EXPECT_NEAR(s.floorAngle, wrapped(before.floorAngle + dt * double(values[6]) * kPi / 40, kTau), 1e-12);
    EXPECT_NEAR(s.barsPhase, wrapped(before.barsPhase + dt * double(values[7]), 1.0), 1e-12);
    EXPECT_NEAR(s.drift, wrapped(2047.9 + dt * double(values[8]) * 0.05, 2048.0), 1e-9);
    EXPECT_LT(s.drift, 1.0); // it went round
}

TEST(RingsWorkedValues, TheBlocksRotationsAtAnglesThatAreNotZero) {
    const double weights[4] = {0.42, 0.32, 0.22, 0.14};
    RingsScene s;
    s.spin = {0.3, 1.9, 4.1, 5.6};
    s.turn = {0.7, 2.6, 3.3, 6.0};
    s.lightPhase = {0.2, 1.1, 2.0, 3.0};
    s.floorAngle = 4.25;
    s.barsPhase = 0.625;
    s.drift = 321.5;
    s.parameters.values[RingsScene::Tilt] = 1.1f;
    zq::RingsUniforms u;
    s.fillUniforms(u, 1920, 1080, 960, 540);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Matrix m = product(turnOf(s.turn[i]), tilt(s.spin[i], double(1.1f) * weights[i]));
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(u.rings[i].rotation[4 * c + r], m[r][c], 2e-7) << "row " << r << " column " << c;
        EXPECT_EQ(u.shape[i][3], float(s.lightPhase[i]));
    }
    // The rings' fixed nest, fibres, offset, colour and tint, innermost first.
    const float looks[4][9] = {{0.3f, 30, 0, 1.0f, 0.52f, 0.22f, 1.0f, 0.8f, 0.35f},
                               {0.5f, 36, 0, 0.98f, 0.32f, 0.55f, 0.78f, 0.38f, 1.0f},
                               {0.68f, 42, 0.55f, 0.3f, 0.95f, 0.62f, 0.25f, 0.85f, 0.95f},
                               {0.84f, 48, 0.85f, 0.55f, 0.68f, 1.0f, 0.8f, 0.7f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(u.shape[i][k], looks[i][k]) << i << " " << k;
            EXPECT_EQ(u.colour[i][k], looks[i][3 + k]) << i << " " << k;
            EXPECT_EQ(u.tint[i][k], looks[i][6 + k]) << i << " " << k;
        }
        EXPECT_EQ(u.colour[i][3], 0.0f);
        EXPECT_EQ(u.tint[i][3], 0.0f);
    }
    EXPECT_EQ(u.floorAngle, 4.25f);
    EXPECT_EQ(u.barsPhase, 0.625f);
    EXPECT_EQ(u.drift, 321.5f);
    EXPECT_FLOAT_EQ(u.pixelScale, 0.75f); // 960 / 1920 x 1.5
}

TEST(RingsWorkedValues, TheSpecksFromTheirHashes) {
    for (const uint32_t i : {0u, 1u, 17u, 1234u, 2799u}) {
        SCOPED_TRACE(i);
        const zq::RingsSpeck s = zq::ringsSpeck(i);
        EXPECT_EQ(s.x, float(2 * pcgUnit(4 * i) - 1));
        EXPECT_EQ(s.y, float(2 * pcgUnit(4 * i + 1) - 1));
        const double layer = std::round(1024.0 / (pcgUnit(4 * i + 2) * 28.5 + 3.5));
        EXPECT_EQ(s.z, float(layer > 292 ? 1.506849315068493 : 1024.0 / std::max(32.0, layer) - 2));
        EXPECT_EQ(s.w, float(0.3 + 0.7 * pcgUnit(4 * i + 3)));
    }
}
