// The comb jellies against their formulas worked out again here, apart from the scene's code: the
// seeded start, a step's drift and the water, the passers from their numbers, a jelly's record at a
// seed and a time, and a passer's part of the block with its lobes.

#include "scenes/halcyra/combjellies/CombJelliesScene.h"
#include "tests/scenes/support/ReferenceDraws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

using zq::CombJelliesScene;
using zq::test::lowbias32;
using zq::test::lowbiasUnit;
using zq::test::seedBits;
using zq::test::seedDraw;

constexpr double kTau = 6.283185307179586;

// Gives one well-mixed key per slot and cell, so the look of slot 3 in cell 7 tells nothing of its
// look in cell 8. The cell goes in between two rounds of mixing.
uint32_t slotKey(uint32_t i, uint32_t c) {
    uint32_t x = 0x9E3779B9u + i;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    // Between two full rounds stand two steps of x ^= x >> 16. That step undoes itself, and c >>
    // 16 is zero for cells up to 1023, so both are left out and the key is the same.
    x ^= c;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Both tables hold each of 0 to 11 once, so no two slots share a depth rank or a column. Slot 5
// has rank 0, the nearest.
constexpr int kOrder[12] = {5, 1, 9, 3, 7, 0, 11, 4, 8, 2, 10, 6};
constexpr int kColumn[12] = {3, 8, 0, 10, 5, 1, 7, 11, 4, 9, 2, 6};
// The lengths at which the four water offsets wrap, each the one before divided by about 1.65.
constexpr double kPeriods[4] = {21.661540985107422, 13.128206253051758, 7.956488609313965, 4.82211446762085};

// Equal steps in v multiply the depth by an equal factor: 3.2 at v = 0 and about 11 at v = 12.
float depthAt(float v) {
    return 3.2f * std::exp(0.10289537f * v);
}
// The near end of a slot's depth band. A jelly adds up to 0.7, so rank 0 covers 0.15 to 0.85 and
// rank 1 starts at 1.15: the bands never meet.
float q(int i) {
    return float(kOrder[i]) + 0.15f;
}
// Half a cell is half the view's height at the far end of the band plus 0.7, more than the largest
// jelly radius of 0.56, so a jelly changes cells out of view. For slot 5 the depth is about 3.49,
// the half 0.7 + 1.09 and the cell about 3.58.
double cellLength(int i) {
    return 2.0 * (double(0.7f) + 0.5 * double(depthAt(q(i) + 0.7f)) / double(1.6f));
}
// Eight tenths of the view's height at the near end of the band. The start uses at most half of it
// either way, about 0.81 for slot 5 against a half cell of 1.79, so the jelly stays in the cell it
// was given.
double jitterSpan(int i) {
    return 0.8 * double(depthAt(q(i))) / double(1.6f);
}
// The clamp keeps a position at or past either end in cell 0 or 1023, the range that ten seed bits
// can name.
uint32_t cellOf(int i, double position) {
    return uint32_t(std::clamp(std::floor(position / cellLength(i)), 0.0, 1023.0));
}

struct Passer {
    float kind, direction, height, depth, bodySize, glide, phase, cost, radius;
};

// Each trait has its own salt on one hash of the id, so traits can be worked out in any order,
// except that the body size needs the depth and the radius needs the body size.
Passer passer(int32_t id) {
    const uint32_t a = lowbias32(uint32_t(id) ^ 0x529FBFA8u);
    Passer p;
    p.kind = lowbiasUnit(a ^ 0x0250CFB5u) < 0.6f ? 1.0f : 2.0f;
    p.direction = lowbiasUnit(a ^ 0x657CB560u) < 0.5f ? -1.0f : 1.0f;
    p.height = 0.02f + 0.28f * lowbiasUnit(a ^ 0xC8A89B0Bu);
    p.depth = 16.0f + 6.0f * lowbiasUnit(a ^ 0xB8841762u);
    const float g = lowbiasUnit(a ^ 0x2BD480B6u);
    // Depth over 1.6 is the view's height at that depth, so the body takes the same share of the
    // view near or far. Kind 1 at depth 16 with g = 0 gives 16 * 0.3 / 1.6 = 3, and a radius of
    // 0.75 * 3 + 0.1 = 2.35.
    p.bodySize = p.depth * ((p.kind == 1.0f ? 0.3f : 0.34f) + 0.08f * g) / 1.6f;
    p.glide = (0.9f + 0.2f * lowbiasUnit(a ^ 0x8F006661u)) * (p.kind == 1.0f ? 0.085f : 0.075f);
    p.phase = lowbiasUnit(a ^ 0xF22C4C0Cu);
    p.cost = 0.6f + 0.8f * lowbiasUnit(a ^ 0x555831B7u);
    p.radius = (p.kind == 1.0f ? 0.75f : 0.58f) * p.bodySize + 0.1f;
    return p;
}

// Adds the sphere's angular radius to the angle of its centre and measures between the two on the
// screen, since a sphere off the axis is stretched outwards. At the centre a ratio of 0.6 gives
// 1.6 * 0.75 = 1.2, where 1.6 * 0.6 would give 0.96. The limits 0.9 and 1.45 keep asin in its
// domain and tan short of its pole.
float screenRadius(float sx, float sy, float ratio) {
    const float r = std::sqrt(sx * sx + sy * sy) / 1.6f;
    return 1.6f * (std::tan(std::min(1.45f, std::atan(r) + std::asin(std::min(0.9f, ratio)))) - std::tan(std::atan(r)));
}

// A jelly's record, step by step as its look is worked out from its slot and cell.
zq::CombJelly record(int i, double position, double clock, float aspect, float v) {
    const double length = cellLength(i);
    const uint32_t c = cellOf(i, position);
    const uint32_t key = slotKey(uint32_t(i), c);
    // A draw depends on the key and its salt alone, so the same slot and cell give the same jelly
    // at any time, whatever order the draws are taken in.
    auto H = [key](uint32_t m) { return lowbiasUnit(key ^ m); };
    const double tau = 6.28318530717958;
    // The cycles must be whole numbers: the clock wraps at 600, and nine whole cycles end where
    // they began, while 9.5 would make the jelly jump.
    auto wave = [&](double cycles, uint32_t salt) {
        return std::sin(tau * cycles * clock / 600.0 + double(float(tau) * H(salt)));
    };
    zq::CombJelly j{};
    const float s = depthAt(q(i) + 0.7f * H(0xC657CB56u));
    j.depth = s;
    const float rb = 0.5f * (0.85f + 0.26999998f * H(0x2983B101u));
    j.majorRadius = rb;
    j.minorRadius = (0.66f + 0.14f * H(0x8CAF96ACu)) * rb;
    // The same limits as the scene's: an aspect of 12 counts as 8, and one that is not finite
    // counts as 1.
    const float ac = std::isfinite(aspect) ? std::clamp(aspect, 0.25f, 8.0f) : 1.0f;
    // The column's middle, moved by up to 0.8 of a column, becomes a share of the view's width and
    // is then scaled to the depth. Column 0 with a middle draw gives (0.5 / 12 - 0.5) * 0.94,
    // about -0.43 of the width.
    const float base = ((float(kColumn[i]) + 0.5f + 1.6f * (H(0xEFDB7C57u) - 0.5f)) / 12.0f - 0.5f) * 0.94f * ac * s / 1.6f;
    j.x = base + float(0.1 * wave(9.0 + std::floor(6.0f * H(0x53076202u)), 0xB63347ADu));
    // Subtracted as doubles before narrowing: a far slot's position can pass 8000, where floats
    // lie about a thousandth apart, far coarser than the tolerance here.
    j.y = float(position - length * c - 0.5 * length);
    const float alpha = 0.5f * (H(0x195F2D58u) - 0.5f) + float(0.16 * wave(10.0 + std::floor(5.0f * H(0x7C8B1303u)), 0xDFB6F8AEu));
    const float beta = 0.5f * (H(0x42E2DE59u) - 0.5f) + float(0.28 * wave(8.0 + std::floor(6.0f * H(0xA60EC404u)), 0x093AA9AFu));
    // Whole turns again, so the roll also joins up when the clock wraps; another draw gives the
    // direction.
    const float turns = 4.0f + std::floor(3.0f * H(0x6C668F5Au));
    const float m = H(0xCF927505u) >= 0.5f ? turns : -turns;
    const float gamma = float(tau * m * clock / 600.0) + float(tau) * H(0x32BE5AB0u);
    const float ca = std::cos(alpha), sa = std::sin(alpha), cb = std::cos(beta), sb = std::sin(beta);
    const float cg = std::cos(gamma), sg = std::sin(gamma);
    // Three perpendicular unit vectors. Alpha tips the axis sideways, beta leans it in depth and
    // gamma rolls the other two about it. With all angles zero they are (0, 1, 0), (1, 0, 0) and
    // (0, 0, -1).
    const float u[3] = {-sa * cb, ca * cb, sb};
    const float vv[3] = {cg * ca - sg * sa * sb, cg * sa + sg * ca * sb, -sg * cb};
    const float w[3] = {-cg * sa * sb - sg * ca, cg * ca * sb - sg * sa, -cg * cb};
    std::copy(u, u + 3, j.axis);
    std::copy(vv, vv + 3, j.crossA);
    std::copy(w, w + 3, j.crossB);
    j.screenPlace[0] = 1.6f * j.x / s;
    j.screenPlace[1] = 1.6f * j.y / s;
    const float len = std::sqrt(j.x * j.x + j.y * j.y + s * s);
    // The radius is taken two percent larger, so the screen circle leaves a small margin round the
    // body.
    j.screenRadius = screenRadius(j.screenPlace[0], j.screenPlace[1], 1.02f * rb / len);
    j.variety = H(0x95EA405Bu);
    // Full strength at depth 3.2, falling to about 0.47 at the far end of the last band, then
    // scaled by the slot's visibility.
    j.fade = std::exp(-0.1f * (s - 3.2f)) * v;
    return j;
}

// The tolerance is absolute up to a size of 1 and relative above it: a wanted 10 may be off by
// 2e-4.
void expectNearly(float got, float want, const char* what) {
    EXPECT_NEAR(got, want, 2e-5f * std::max(1.0f, std::abs(want))) << what;
}

void expectRecord(const zq::CombJelly& got, const zq::CombJelly& want) {
    expectNearly(got.x, want.x, "x");
    expectNearly(got.y, want.y, "y");
    expectNearly(got.depth, want.depth, "depth");
    for (int k = 0; k < 3; ++k) {
        expectNearly(got.axis[k], want.axis[k], "axis");
        expectNearly(got.crossA[k], want.crossA[k], "crossA");
        expectNearly(got.crossB[k], want.crossB[k], "crossB");
    }
    expectNearly(got.minorRadius, want.minorRadius, "minorRadius");
    expectNearly(got.majorRadius, want.majorRadius, "majorRadius");
    expectNearly(got.screenPlace[0], want.screenPlace[0], "screenPlace x");
    expectNearly(got.screenPlace[1], want.screenPlace[1], "screenPlace y");
    expectNearly(got.screenRadius, want.screenRadius, "screenRadius");
    expectNearly(got.variety, want.variety, "variety");
    expectNearly(got.fade, want.fade, "fade");
}

} // namespace

// Each part of the start has its own draw number: 1 to 12 for the slots, 13 to 15 for the clock
// and the two phases, 16 to 23 for the water in pairs, and 24 for the passer. Renumbering one
// changes what a seed shows.
TEST(CombJelliesWorkedValues, TheSeededStart) {
    for (const uint32_t seed : {1u, 2024u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        CombJelliesScene scene;
        scene.reseed(seed);
        for (int i = 0; i < 12; ++i) {
            const uint32_t k = uint32_t(seedBits(seed, i + 1) & 0x3FF);
            // The middle of cell k plus the jitter, whose draw comes from the key of that same
            // cell.
            const double want = (k + 0.5) * cellLength(i) + jitterSpan(i) * (double(lowbiasUnit(slotKey(i, k) ^ 0x59F9D121u)) - 0.5);
            EXPECT_NEAR(scene.slotPosition[i], want, 1e-9 * want) << i;
        }
        EXPECT_DOUBLE_EQ(scene.clock, 600.0 * seedDraw(seed, 13));
        EXPECT_DOUBLE_EQ(scene.ripplePhase, seedDraw(seed, 14));
        EXPECT_DOUBLE_EQ(scene.driftPhase, seedDraw(seed, 15));
        for (int j = 0; j < 4; ++j) {
            EXPECT_DOUBLE_EQ(scene.waterA[j], kPeriods[j] * seedDraw(seed, 16 + 2 * j)) << j;
            EXPECT_DOUBLE_EQ(scene.waterB[j], kPeriods[j] * seedDraw(seed, 17 + 2 * j)) << j;
        }
        EXPECT_EQ(scene.passerId, int32_t(seedBits(seed, 24) & 0xFFF));
        EXPECT_EQ(scene.charge, double(passer(scene.passerId).cost));
        EXPECT_EQ(scene.idle, 6.0);
    }
}

// Puts the scene in the middle of a crossing with known parameters, takes one step and works out
// each moved value from copies made before it.
TEST(CombJelliesWorkedValues, AStepsDriftWaterAndCrossing) {
    // Each rate A takes its offset once round its period in about 3520 seconds; each rate B runs
    // backwards three times as fast.
    const double rateA[4] = {0.006153846625238657, 0.0037296039517968893, 0.00226036598905921, 0.0013699188129976392};
    const double rateB[4] = {-0.01846153847873211, -0.011188811622560024, -0.0067810979671776295, -0.004109756555408239};
    CombJelliesScene scene;
    scene.reseed(2024);
    scene.size = {1920, 1080};
    scene.parameters.values[CombJelliesScene::Speed] = 0.2f;
    scene.parameters.values[CombJelliesScene::Ripple] = 0.37f;
    scene.parameters.values[CombJelliesScene::Drift] = 0.021f;
    scene.parameters.values[CombJelliesScene::Passing] = 2.5f;
    scene.passing = true;
    scene.passProgress = 0.25;
    scene.passTime = 4.0;
    // The step adds about 0.03, so the charge stays below 0.6, the least a passer can cost.
    scene.charge = 0.5;
    double position[12], waterA[4], waterB[4];
    std::copy(scene.slotPosition, scene.slotPosition + 12, position);
    std::copy(scene.waterA, scene.waterA + 4, waterA);
    std::copy(scene.waterB, scene.waterB + 4, waterB);
    const double clock = scene.clock, ripple = scene.ripplePhase, drift = scene.driftPhase;
    const double dt = 0.7;
    scene.advance(dt);
    for (int i = 0; i < 12; ++i) {
        // The pace, 0.85 to 1.15 of the speed, belongs to the cell the jelly was in before the
        // step. The speed is widened from 0.2f because that float's error of 3e-9 would by itself
        // exceed the tolerance.
        const double factor = 0.85 + 0.3 * double(lowbiasUnit(slotKey(i, cellOf(i, position[i])) ^ 0x632BE5ABu));
        EXPECT_NEAR(scene.slotPosition[i], position[i] + dt * double(0.2f) * factor, 1e-9) << i;
    }
    EXPECT_NEAR(scene.clock, std::fmod(clock + dt, 600.0), 1e-9);
    EXPECT_NEAR(scene.ripplePhase, std::fmod(ripple + dt * double(0.37f), 1.0), 1e-9);
    EXPECT_NEAR(scene.driftPhase, std::fmod(drift + dt * double(0.021f), 1.0), 1e-9);
    for (int j = 0; j < 4; ++j) {
        // fmod keeps the sign of its first argument, so an offset running backwards can come out
        // negative and needs a period added: 0.005 - 0.0129 becomes about 21.6536.
        const double a = std::fmod(waterA[j] + dt * rateA[j], kPeriods[j]);
        const double b = std::fmod(waterB[j] + dt * rateB[j], kPeriods[j]);
        EXPECT_NEAR(scene.waterA[j], a, 1e-9) << j;
        EXPECT_NEAR(scene.waterB[j], b < 0 ? b + kPeriods[j] : b, 1e-9) << j;
    }
    // The passing rate is per minute: 0.7 seconds at 2.5 add about 0.0292.
    EXPECT_NEAR(scene.charge, 0.5 + dt * 2.5 / 60.0, 1e-7);
    const Passer p = passer(scene.passerId);
    const float aspect = 1920.0f / 1080.0f;
    // The distance from the middle at which the passer's sphere just clears the slanted side of
    // the view: half the width at its depth plus the radius over the cosine of the side's angle,
    // about 1.144 radii at 16:9.
    const double span = double((p.depth * 0.5f * aspect + p.radius * std::sqrt(0.25f * aspect * aspect + 2.5600002f)) / 1.6f);
    EXPECT_NEAR(scene.passTime, 4.7, 1e-12);
    // The glide is in view heights a second; depth over 1.6 turns it into distance, and the whole
    // path is two spans long.
    EXPECT_NEAR(scene.passProgress, 0.25 + dt * p.glide * (p.depth / 1.6f) / (2.0 * span), 1e-6);
}

TEST(CombJelliesWorkedValues, PassersFromTheirNumbers) {
    int kinds[3] = {};
    for (const int32_t id : {0, 1, 7, 100, 2024, 4095}) {
        SCOPED_TRACE(id);
        const Passer want = passer(id);
        const zq::CombPasser got = zq::combPasser(id);
        // Kinds are 1 and 2, so entry 0 stays empty. The counts show that the chosen ids reach
        // both branches.
        ++kinds[int(want.kind)];
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.direction, want.direction);
        EXPECT_FLOAT_EQ(got.height, want.height);
        EXPECT_FLOAT_EQ(got.depth, want.depth);
        EXPECT_FLOAT_EQ(got.bodySize, want.bodySize);
        EXPECT_FLOAT_EQ(got.glide, want.glide);
        EXPECT_FLOAT_EQ(got.phase, want.phase);
        EXPECT_FLOAT_EQ(got.cost, want.cost);
        EXPECT_FLOAT_EQ(got.radius, want.radius);
    }
    EXPECT_GT(kinds[1], 0);
    EXPECT_GT(kinds[2], 0);
}

TEST(CombJelliesWorkedValues, JellyRecordsAtASeedAndATime) {
    struct Case {
        uint32_t seed;
        double clock;
        float aspect, visibility;
    };
    // A wide view, an upright one with a faint jelly, and an aspect of 12 that is beyond the limit
    // of 8.
    for (const Case c : {Case{2024, 137.25, 16.0f / 9.0f, 1.0f}, Case{77, 451.8, 0.6f, 0.4f}, Case{9, 12.5, 12.0f, 1.0f}}) {
        CombJelliesScene scene;
        scene.reseed(c.seed);
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(testing::Message() << "seed " << c.seed << " slot " << i);
            expectRecord(zq::combSlotRecord(i, scene.slotPosition[i], c.clock, c.aspect, c.visibility),
                         record(i, scene.slotPosition[i], c.clock, c.aspect, c.visibility));
        }
    }

    // The block: the records of the shown slots, nearest first, at the scene's own clock.
    CombJelliesScene scene;
    scene.reseed(2024);
    // Five and a half jellies make six records, the last at half visibility.
    scene.parameters.values[CombJelliesScene::Count] = 5.5f;
    zq::CombJelliesUniforms block{};
    scene.uniforms(&block, 1280.0f, 720.0f);
    ASSERT_EQ(block.jellyCount, 6.0f);
    bool seen[6] = {};
    for (int k = 0; k < 6; ++k) {
        const zq::CombJelly& got = block.jellies[k];
        if (k > 0) {
            EXPECT_LE(block.jellies[k - 1].depth, got.depth);
        }
        for (int i = 0; i < 6; ++i) {
            const zq::CombJelly want = record(i, scene.slotPosition[i], scene.clock, 1280.0f / 720.0f, i == 5 ? 0.5f : 1.0f);
            // The block doesn't say which slot a record came from, so it is matched by depth and
            // x, and a slot once matched can't be claimed again.
            if (!seen[i] && std::abs(want.depth - got.depth) < 1e-6f && std::abs(want.x - got.x) < 1e-4f) {
                seen[i] = true;
                SCOPED_TRACE(testing::Message() << "block record " << k << " slot " << i);
                expectRecord(got, want);
                break;
            }
        }
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(seen[i]) << i;

    // The last jelly is shown while its visibility is above a thousandth.
    for (const auto& [count, shown] : {std::pair{5.005f, 6.0f}, std::pair{5.0005f, 5.0f}}) {
        scene.parameters.values[CombJelliesScene::Count] = count;
        scene.uniforms(&block, 1280.0f, 720.0f);
        EXPECT_EQ(block.jellyCount, shown) << count;
    }
}

TEST(CombJelliesWorkedValues, ThePassersPartAndItsLobes) {
    const float aspect = 1920.0f / 1080.0f, progress = 0.3f, t = 5.75f;
    int lobed = 0;
    for (const int32_t id : {0, 1, 7, 100, 2024, 4095}) {
        SCOPED_TRACE(id);
        const Passer p = passer(id);
        zq::CombJelliesUniforms block{};
        zq::fillCombPasser(zq::combPasser(id), progress, t, aspect, &block);
        const zq::CombPasserBlock& b = block.passer;
        // The passer's half path, as in the crossing test, here worked out in floats.
        const float h = (p.depth * 0.5f * aspect + p.radius * std::sqrt(0.25f * aspect * aspect + 2.5600002f)) / 1.6f;
        const float pi = 3.14159265f;
        // Runs from -h to h as progress goes from 0 to 1, or the other way for direction -1; at
        // 0.3 it is 0.4 h short of the middle.
        const float x = (2 * progress - 1) * p.direction * h;
        const float y = (p.height + 0.03f * std::sin(pi * progress)) * p.depth / 1.6f;
        expectNearly(b.centre[0], x, "X");
        expectNearly(b.centre[1], y, "Y");
        expectNearly(b.centre[2], p.depth, "Z");
        expectNearly(b.sway, 0.16f * std::sin(2 * pi * t / 7), "sway");
        const float theta = 0.48f + 0.16f * p.phase + 0.1f * std::sin(2 * pi * t / 23);
        expectNearly(b.heading[0], std::cos(theta), "heading cos");
        expectNearly(b.heading[1], std::sin(theta), "heading sin");
        expectNearly(b.screenPlace[0], 1.6f * x / p.depth, "screen x");
        expectNearly(b.screenPlace[1], 1.6f * y / p.depth, "screen y");
        expectNearly(b.screenRadius,
                     screenRadius(1.6f * x / p.depth, 1.6f * y / p.depth, p.radius / std::sqrt(x * x + y * y + p.depth * p.depth)),
                     "screenRadius");
        if (p.kind != 1.0f)
            continue;
        ++lobed;
        // The lobes of the passer's phase, farthest first, each moved to the centre.
        const uint32_t a = lowbias32(uint32_t(std::trunc(4096.0f * p.phase)) + 0x9E3779B9u);
        const float S = p.bodySize;
        float wantZ[36];
        for (int lobe = 0; lobe < 36; ++lobe) {
            const uint32_t key = lowbias32(a ^ uint32_t(lobe));
            auto G = [key](uint32_t m) { return lowbiasUnit(key ^ m); };
            // The square root spreads the lobes evenly over the disc; without it they would crowd
            // at its middle.
            const float rho = std::sqrt(G(0x632BE5ABu)), phi = 2 * pi * G(0xC657CB56u), e = 2 * G(0xEFDB7C57u) - 1;
            const float pp = G(0x8CAF96ACu), qq = G(0x2983B101u);
            const float a0 = 0.46f * S * rho * std::cos(phi), b0 = 0.2f * S * rho * std::sin(phi);
            // A wave running along the body: its phase depends on the lobe's own place a0, so
            // neighbouring lobes rise one after another.
            const float w1 = std::sin(2 * pi * (t / 8 + 0.8f * a0 / S));
            const float w2 = std::sin(2 * pi * (pp + t / (5 + 3 * qq)));
            const float w3 = std::cos(2 * pi * (qq + t / (6 + 2 * pp)));
            const zq::CombLobe got = zq::combLobe(zq::combPasser(id), lobe, t);
            SCOPED_TRACE(lobe);
            expectNearly(got.x, a0 + 0.012f * S * w2, "lobe x");
            expectNearly(got.y, b0 + 0.035f * S * w1 + 0.012f * S * w3, "lobe y");
            expectNearly(got.z, 0.35f * S * e, "lobe z");
            expectNearly(got.radius, 0.055f * S * (0.8f + 0.4f * qq), "lobe radius");
            // combLobe gives places relative to the passer's centre, while the block holds them in
            // the view, so the depth is added.
            wantZ[lobe] = 0.35f * S * e + p.depth;
        }
        // The block's order hides the lobe numbers, so the sorted depths are compared.
        std::sort(wantZ, wantZ + 36, [](float l, float r) { return l > r; });
        for (int k = 0; k < 36; ++k)
            expectNearly(b.lobes[k].z, wantZ[k], "sorted lobe z");
    }
    EXPECT_GT(lobed, 0);
}
