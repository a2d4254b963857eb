// The sea angels against their formulas worked out again here, apart from the scene's code: the
// seeded start, a step's drift and wing beats, and an angel's record at a seed and a time.

#include "scenes/halcyra/seaangels/SeaAngelsScene.h"
#include "tests/scenes/support/ReferenceDraws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

using zq::SeaAngelsScene;
using zq::test::lowbias32;
using zq::test::seedBits;
using zq::test::wrapped;

// Salted draws come from a chain of hashes: an angel's index plus this constant is hashed, crossed
// with the number of its travel's cell and hashed again to give a key, which is crossed with a
// salt and hashed once more. An angel therefore gets a new key whenever it enters another cell.
constexpr uint32_t kG = 0x9E3779B9u;
// Each of 0 to 31 stands here once as a depth slot: angel 30 has slot 0 and is nearest, angel 0
// has slot 31 and is farthest.
constexpr int kOrder[32] = {31, 15, 8, 23, 16, 3, 9, 18, 13, 26, 21, 27, 28, 1, 20, 6,
                            12, 29, 19, 24, 4, 7, 2, 22, 11, 10, 5, 30, 17, 25, 0, 14};
constexpr int kColumns[32] = {30, 21, 10, 31, 19, 26, 7, 12, 13, 3, 28, 25, 1, 24, 29, 5,
                              20, 8, 23, 11, 18, 27, 17, 0, 6, 2, 14, 4, 16, 22, 9, 15};
constexpr double kPeriods[4] = {21.661540985107422, 13.128206253051758, 7.956488609313965, 4.82211446762085};
// The last four rates are the first four times -3, so drift j and drift j + 4 run opposite ways
// round the same period.
constexpr double kRates[8] = {0.006153846625238657, 0.0037296039517968893, 0.00226036598905921, 0.0013699188129976392,
                              -0.01846153847873211, -0.011188811622560024, -0.0067810979671776295, -0.004109756555408239};
// Draws 1 to 64 go to the angels, two apiece, and 65 to the clock, so the drifts begin at 66 and
// no draw is used twice.
constexpr int kDraws[8] = {66, 68, 70, 72, 67, 69, 71, 73};

// A float holds 24 bits exactly, so the result stays in [0, 1) and cannot round up to 1; 0x800000
// gives 0.5.
float u(uint32_t x) {
    return float(x & 0xFFFFFFu) / 16777216.0f;
}

float o(int i) {
    return float(kOrder[i]) + 0.15f;
}
// The cell's length follows from the greatest depth the angel can have. For slot 0 that is 0.8 *
// exp(0.0643), about 0.853, and the cell is 2 * (0.15525 + 0.2666), about 0.844.
double cell(int i) {
    const float b = std::exp(0.0756365061f * (o(i) + 0.7f));
    return 2.0 * (double(0.15525f) + 0.5 * double(0.8f * b) / double(1.6f));
}
// Half the angel's least depth. It is shorter than the cell, so a start moved by up to half of it
// either way stays in the cell that was drawn.
double jitter(int i) {
    return double(0.8f * std::exp(0.0756365061f * o(i))) * 0.8 / double(1.6f);
}
// The clamp keeps the index at 1023 if the division rounds up to 1024 just short of the wrap.
uint32_t cellOf(int i, double travel) {
    return uint32_t(std::clamp(std::floor(travel / cell(i)), 0.0, 1023.0));
}

zq::SeaAngel record(int i, double travel, double clock, double wingPhase, float aspect, float fade) {
    const double S = cell(i);
    const uint32_t c = cellOf(i, travel);
    const uint32_t K = lowbias32(lowbias32(uint32_t(i) + kG) ^ c);
    auto H = [K](uint32_t m) { return u(lowbias32(K ^ m)); };
    // The callers pass whole numbers of cycles, so the wave has the same value at clock 0 and 600
    // and does not jump when the clock wraps.
    auto wave = [&](double cycles, uint32_t salt) {
        return float(std::sin(6.28318530717958 * cycles * clock / 600.0 + double(6.2831855f * H(salt))));
    };
    zq::SeaAngel a{};
    // Slots are 1 apart and the draw adds less than 0.7, so the depth ranges of two angels never
    // overlap.
    const float depth = 0.8f * std::exp(0.0756365061f * (o(i) + 0.7f * H(0xC657CB56u)));
    const float size = (0.85f + 0.29999995f * H(0x2983B101u)) * 0.06f;
    const float ac = std::isfinite(aspect) ? std::clamp(aspect, 0.25f, 8.0f) : 1.0f;
    // The factor depth / 1.6 cancels in screenPlace, so a column keeps its place across the view
    // whatever the angel's depth.
    const float base = depth * ac * 0.96f * ((float(kColumns[i]) + 0.5f + 1.6f * (H(0xEFDB7C57u) - 0.5f)) / 32.0f - 0.5f) / 1.6f;
    a.depth = depth;
    a.size = size;
    a.x = base + 0.8f * size * wave(9.0 + std::floor(6.0f * H(0x53076202u)), 0xB63347ADu);
    // Runs from minus to plus half a cell: a travel of 2.5 cells has c = 2 and gives 0. The
    // subtraction is done in double because a float would lose the small remainder of a long
    // travel.
    a.y = float(travel - S * c - 0.5 * S);
    const float a1 = 0.3f * (H(0x195F2D58u) - 0.5f) + 0.1f * wave(10.0 + std::floor(5.0f * H(0x7C8B1303u)), 0xDFB6F8AEu);
    const float a2 = 0.4f * (H(0x42E2DE59u) - 0.5f) + 0.12f * wave(8.0 + std::floor(6.0f * H(0xA60EC404u)), 0x093AA9AFu);
    const float a3 = 1.2f * (H(0x32BE5AB0u) - 0.5f) + (H(0xCF927505u) < 0.5f ? 0.0f : 3.14159265f) +
                     0.3f * wave(6.0 + std::floor(5.0f * H(0x6C668F5Au)), 0xF9162606u);
    const float c1 = std::cos(a1), s1 = std::sin(a1), c2 = std::cos(a2), s2 = std::sin(a2), c3 = std::cos(a3),
                s3 = std::sin(a3);
    // P and Q are unit vectors at right angles; with all three angles at zero they are (0, 1, 0)
    // and (0, 0, -1).
    const float P[3] = {-s1 * c2, c1 * c2, s2};
    const float Q[3] = {c1 * s3 - s1 * s2 * c3, s1 * s3 + c1 * s2 * c3, -c2 * c3};
    std::copy(P, P + 3, a.firstAxis);
    std::copy(Q, Q + 3, a.secondAxis);
    const float len = std::sqrt(a.x * a.x + a.y * a.y + depth * depth);
    const float v[3] = {-a.x / len, -a.y / len, -depth / len};
    const float vp = v[0] * P[0] + v[1] * P[1] + v[2] * P[2];
    // What is left of the direction to the origin once its part along P is taken out. The 1e-12
    // below keeps the division finite when the two directions coincide.
    float w[3];
    for (int k = 0; k < 3; ++k)
        w[k] = v[k] - vp * P[k];
    const float wl = std::sqrt(std::max(1e-12f, w[0] * w[0] + w[1] * w[1] + w[2] * w[2]));
    for (int k = 0; k < 3; ++k)
        a.facing[k] = w[k] / wl;
    const float ph = 6.2831855f * float(wingPhase);
    a.flap = 0.08f + 0.62f * std::sin(ph);
    a.swing[0] = 0.42f * std::cos(ph);
    a.swing[1] = -0.24f * std::cos(ph);
    a.screenPlace[0] = 1.6f * a.x / depth;
    a.screenPlace[1] = 1.6f * a.y / depth;
    const float r = std::sqrt(a.screenPlace[0] * a.screenPlace[0] + a.screenPlace[1] * a.screenPlace[1]) / 1.6f;
    // How far a sphere round the angel reaches outward on the screen, found by adding its angular
    // radius to the angle off the axis. The cap of 1.45 stays under a right angle, where the
    // tangent would blow up.
    a.screenRadius =
        1.6f * (std::tan(std::min(1.45f, std::atan(r) + std::asin(std::min(0.9f, size * 1.5f * 1.02f / len)))) - std::tan(std::atan(r)));
    a.spare = H(0x95EA405Bu);
    a.fade = fade * std::exp(-0.11f * (depth - 0.8f));
    return a;
}

// The tolerance is absolute up to a magnitude of 1 and relative above it: 2e-5 for 0.3, 8e-5 for
// 4.
void expectNearly(float got, float want, const char* what) {
    EXPECT_NEAR(got, want, 2e-5f * std::max(1.0f, std::abs(want))) << what;
}

void expectRecord(const zq::SeaAngel& got, const zq::SeaAngel& want) {
    expectNearly(got.x, want.x, "x");
    expectNearly(got.y, want.y, "y");
    expectNearly(got.depth, want.depth, "depth");
    for (int k = 0; k < 3; ++k) {
        expectNearly(got.firstAxis[k], want.firstAxis[k], "first axis");
        expectNearly(got.secondAxis[k], want.secondAxis[k], "second axis");
        expectNearly(got.facing[k], want.facing[k], "facing");
    }
    expectNearly(got.size, want.size, "size");
    expectNearly(got.flap, want.flap, "flap");
    expectNearly(got.swing[0], want.swing[0], "swing 0");
    expectNearly(got.swing[1], want.swing[1], "swing 1");
    expectNearly(got.screenPlace[0], want.screenPlace[0], "screen x");
    expectNearly(got.screenPlace[1], want.screenPlace[1], "screen y");
    expectNearly(got.screenRadius, want.screenRadius, "screen radius");
    expectNearly(got.spare, want.spare, "spare");
    expectNearly(got.fade, want.fade, "fade");
}

} // namespace

TEST(SeaAngelsWorkedValues, TheSeededStart) {
    for (const uint32_t seed : {0u, 1u, 2024u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        SeaAngelsScene scene;
        scene.reseed(seed);
        for (int i = 0; i < 32; ++i) {
            const uint32_t h = seed ? uint32_t(seedBits(seed, 2 * i + 1) & 0x3FF) : 0;
            const double U = u(lowbias32(lowbias32(lowbias32(uint32_t(i) + kG) ^ h) ^ 0x59F9D121u));
            const double want = (h + 0.5) * cell(i) + (U - 0.5) * jitter(i);
            EXPECT_NEAR(scene.travel[i], want, 1e-9 * want) << i;
            // The top 53 bits over 2^53 give a phase in [0, 1). Seed 0 takes a salted draw
            // instead, with the key of cell 0.
            const double phase = seed ? double(seedBits(seed, 2 * i + 2) >> 11) / 9007199254740992.0
                                      : double(u(lowbias32(lowbias32(lowbias32(uint32_t(i) + kG)) ^ 0xF6CDEB76u)));
            EXPECT_DOUBLE_EQ(scene.wingPhase[i], phase) << i;
        }
        const double scale = 1.0 / 9007199254740992.0;
        // 53 bits times 600 still fits in 64, so the product is exact until it is turned into a
        // double.
        EXPECT_DOUBLE_EQ(scene.clock, seed ? double((seedBits(seed, 65) >> 11) * 600) * scale : 0.0);
        for (int j = 0; j < 8; ++j)
            EXPECT_DOUBLE_EQ(scene.drift[j], seed ? double(seedBits(seed, kDraws[j]) >> 11) * kPeriods[j % 4] * scale : 0.0) << j;
    }
}

TEST(SeaAngelsWorkedValues, AStepsDriftAndWingBeats) {
    SeaAngelsScene scene;
    scene.reseed(2024);
    scene.parameters.values[SeaAngelsScene::Speed] = 0.07f;
    scene.parameters.values[SeaAngelsScene::Wingbeat] = 1.2f;
    double travel[32], wing[32], drift[8];
    std::copy(scene.travel, scene.travel + 32, travel);
    std::copy(scene.wingPhase, scene.wingPhase + 32, wing);
    std::copy(scene.drift, scene.drift + 8, drift);
    const double clock = scene.clock, dt = 1.35;
    scene.advance(dt);
    for (int i = 0; i < 32; ++i) {
        // The speed draw belongs to the cell the angel was in before the step, hence the saved
        // travel; the new one could name the next cell.
        const uint32_t K = lowbias32(lowbias32(uint32_t(i) + kG) ^ cellOf(i, travel[i]));
        const double t = travel[i] + dt * (0.92 + 0.16 * double(u(lowbias32(K ^ 0x632BE5ABu)))) * double(0.07f);
        EXPECT_NEAR(scene.travel[i], wrapped(t, 1024 * cell(i)), 1e-9) << i;
        // No cell goes into this key, so an angel's beat keeps its pace when it crosses into
        // another cell.
        const double beat = 0.86 + 0.28 * double(u(lowbias32(lowbias32(lowbias32(uint32_t(i) + kG)) ^ 0x0250CFB5u)));
        // The step adds between 1.39 and 1.85 turns, so every phase has to wrap. The rate must be
        // 1.2f widened: a double 1.2 would be off by more than the tolerance.
        EXPECT_NEAR(scene.wingPhase[i], wrapped(wing[i] + dt * beat * double(1.2f), 1.0), 1e-9) << i;
    }
    EXPECT_NEAR(scene.clock, wrapped(clock + dt, 600.0), 1e-9);
    for (int j = 0; j < 8; ++j)
        EXPECT_NEAR(scene.drift[j], wrapped(drift[j] + kRates[j] * dt, kPeriods[j % 4]), 1e-9) << j;
}

TEST(SeaAngelsWorkedValues, AngelRecordsAtASeedAndATime) {
    struct Case {
        uint32_t seed;
        double clock, wingShift;
        float aspect, fade;
    };
    // The last case has an aspect of 12, beyond the limit of 8, so it covers the clamp.
    for (const Case c : {Case{2024, 137.25, 0.0, 16.0f / 9.0f, 1.0f}, Case{77, 451.8, 0.31, 0.6f, 0.4f},
                         Case{9, 12.5, 0.77, 12.0f, 1.0f}}) {
        SeaAngelsScene scene;
        scene.reseed(c.seed);
        for (int i = 0; i < 32; ++i) {
            SCOPED_TRACE(testing::Message() << "seed " << c.seed << " angel " << i);
            const double wing = wrapped(scene.wingPhase[i] + c.wingShift, 1.0);
            expectRecord(zq::seaAngelRecord(i, scene.travel[i], c.clock, wing, c.aspect, c.fade),
                         record(i, scene.travel[i], c.clock, wing, c.aspect, c.fade));
        }
    }

    // The block: the shown angels' records, nearest first, at the scene's own clock and phases.
    SeaAngelsScene scene;
    scene.reseed(2024);
    scene.parameters.values[SeaAngelsScene::Count] = 9.25f;
    zq::SeaAngelsUniforms block{};
    scene.uniforms(&block, 1280.0f, 720.0f);
    // Fatal on failure, since the loops below read ten records.
    ASSERT_EQ(block.count, 10.0f);
    EXPECT_EQ(block.clock, float(scene.clock));
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(block.drift[j], float(scene.drift[j])) << j;
    bool seen[10] = {};
    for (int k = 0; k < 10; ++k) {
        const zq::SeaAngel& got = block.angels[k];
        if (k > 0) {
            EXPECT_LE(block.angels[k - 1].depth, got.depth);
        }
        // The block does not say which angel a record belongs to, so it is found by depth and x.
        // Depths must agree to 1e-6, about one float step at angel 0's depth of over 8, so
        // record() has to keep the float arithmetic for depth as it is.
        for (int i = 0; i < 10; ++i) {
            const zq::SeaAngel want =
                record(i, scene.travel[i], scene.clock, scene.wingPhase[i], 1280.0f / 720.0f, i == 9 ? 0.25f : 1.0f);
            if (!seen[i] && std::abs(want.depth - got.depth) < 1e-6f && std::abs(want.x - got.x) < 1e-4f) {
                seen[i] = true;
                SCOPED_TRACE(testing::Message() << "block record " << k << " angel " << i);
                expectRecord(got, want);
                break;
            }
        }
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(seen[i]) << i;

    // The last angel is shown while its fade is above a thousandth.
    for (const auto& [count, shown] : {std::pair{9.005f, 10.0f}, std::pair{9.0005f, 9.0f}}) {
        // The tenth angel's fade is the fraction of the count: 0.005 shows it, 0.0005 does not.
        scene.parameters.values[SeaAngelsScene::Count] = count;
        scene.uniforms(&block, 1280.0f, 720.0f);
        EXPECT_EQ(block.count, shown) << count;
    }
}
