// The comb jellies on the processor: the slots' start and drift through their cells, the passers'
// cycle, hearing, and the block the shader reads, byte for byte.

#include "scenes/framework/StartStream.h"
#include "scenes/halcyra/combjellies/CombJelliesScene.h"
#include "scenes/halcyra/shared/DriftingCells.h"
#include "tests/scenes/framework/RecordingDevice.h"
#include "tests/scenes/support/BlockBytes.h"
#include "tests/scenes/support/TilePixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

namespace {

using zq::test::allZero;
using zq::test::blockOver;
using zq::test::sameBytes;
using zq::CombJelliesScene;
using zq::CombJelliesUniforms;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The first passer number at or after `from` of that kind.
int32_t passerOfKind(float kind, int32_t from = 0) {
    for (int32_t id = from; id < 4096; ++id)
        if (zq::combPasser(id).kind == kind)
            return id;
    return -1;
}

uint32_t cellOf(int slot, double position) {
    return zq::driftCell(position, zq::combCellLength(slot));
}

double speedFactor(int slot, uint32_t cell) {
    return 0.85 + 0.3 * double(zq::hash01(zq::combSlotKey(slot, cell) ^ 0x632BE5ABu));
}

// p turned back by the body's quaternion, as the shader does.
std::array<float, 3> unturn(const zq::CombBodyRead& body, const float p[3]) {
    const float* q = body.turn;
    const float t[3] = {2.0f * (p[1] * q[2] - p[2] * q[1]), 2.0f * (p[2] * q[0] - p[0] * q[2]),
                        2.0f * (p[0] * q[1] - p[1] * q[0])};
    return std::array<float, 3>{p[0] + q[3] * t[0] + (t[1] * q[2] - t[2] * q[1]),
                                p[1] + q[3] * t[1] + (t[2] * q[0] - t[0] * q[2]),
                                p[2] + q[3] * t[2] + (t[0] * q[1] - t[1] * q[0])};
}

// Whether the shader covers any of the pixel at (u, v) with the body, as it works it out: the ray's
// nearest approach to the body's centre, in the body's radii, under 1 and half a pixel there.
bool bodyCovers(const zq::CombBodyRead& body, float u, float v, float pixel) {
    const float c[3] = {body.place[0] / 1.6f, body.place[1] / 1.6f, 1.0f};
    const float dir[3] = {u, v, 1.6f};
    const float major = body.span, minor = body.minorOverMajor * major;
    const float radii[3] = {minor, major, minor};
    std::array<float, 3> o = unturn(body, c), d = unturn(body, dir);
    o[2] = -o[2], d[2] = -d[2];
    for (int k = 0; k < 3; ++k)
        o[k] = -o[k] / radii[k], d[k] /= radii[k];
    const float a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float b = o[0] * d[0] + o[1] * d[1] + o[2] * d[2];
    const float m2 = std::max(o[0] * o[0] + o[1] * o[1] + o[2] * o[2] - b * b / a, 0.0f);
    const float fw = pixel * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / (1.6f * minor);
    return (1.0f - std::sqrt(m2)) / fw + 0.5f > 0.0f;
}

} // namespace

TEST(CombJellies, SlotLengthsAndSpans) {
    // Worked by hand from the depths 3.2 e^(0.10289537 v): slot 0 has order 5, slot 5 order 0.
    struct Case {
        int slot;
        double length;
        double jitter;
    };
    for (const Case& c : {Case{0, 5.051307, 2.718050}, Case{5, 3.582800, 1.624886}, Case{6, 8.169704, 5.039400}}) {
        SCOPED_TRACE(c.slot);
        EXPECT_NEAR(zq::combCellLength(c.slot), c.length, 2e-4);
        EXPECT_NEAR(zq::combJitterSpan(c.slot), c.jitter, 2e-4);
    }
}

TEST(CombJellies, SeedZeroStartsInTheFirstCellsAndAPasserOnTheFirstStep) {
    CombJelliesScene scene;
    scene.reseed(77);
    scene.reseed(0);
    for (int i = 0; i < zq::kCombSlots; ++i) {
        const double length = zq::combCellLength(i);
        const double jitter = zq::combJitterSpan(i) * (zq::hash01(zq::combSlotKey(i, 0) ^ 0x59F9D121u) - 0.5);
        EXPECT_DOUBLE_EQ(scene.slotPosition[i], 0.5 * length + jitter) << i;
        EXPECT_EQ(cellOf(i, scene.slotPosition[i]), 0u) << i;
    }
    EXPECT_EQ(scene.clock, 0.0);
    EXPECT_EQ(scene.ripplePhase, 0.0);
    EXPECT_EQ(scene.driftPhase, 0.0);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(scene.waterA[j], 0.0);
        EXPECT_EQ(scene.waterB[j], 0.0);
    }
    EXPECT_EQ(scene.passerId, 0);
    EXPECT_FALSE(scene.passing);
    EXPECT_EQ(scene.charge, double(zq::combPasser(0).cost));

    scene.advance(1.0 / 60.0);
    EXPECT_TRUE(scene.passing);
    EXPECT_EQ(scene.passProgress, 0.0);
    EXPECT_NEAR(scene.charge, 1.0 / 60.0 * 1.3 / 60.0, 1e-7);
    // The constructor builds the same start.
    CombJelliesScene fresh;
    for (int i = 0; i < zq::kCombSlots; ++i)
        EXPECT_EQ(fresh.slotPosition[i], CombJelliesScene().slotPosition[i]);
    EXPECT_STREQ(fresh.fragment, "zqCombJelliesFragment");
    EXPECT_FALSE(fresh.pipeline);
}

TEST(CombJellies, ReseedDrawsFromTheStartStream) {
    for (uint32_t seed : {1u, 99u, 4000000000u}) {
        SCOPED_TRACE(seed);
        zq::StartStream s(seed);
        CombJelliesScene scene;
        scene.reseed(seed);
        for (int i = 0; i < zq::kCombSlots; ++i) {
            s.next();
            const uint32_t cell = uint32_t(s.lastBits() & 0x3FF);
            EXPECT_EQ(cellOf(i, scene.slotPosition[i]), cell) << i;
            const double jitter = zq::combJitterSpan(i) * (zq::hash01(zq::combSlotKey(i, cell) ^ 0x59F9D121u) - 0.5);
            EXPECT_DOUBLE_EQ(scene.slotPosition[i], (cell + 0.5) * zq::combCellLength(i) + jitter);
        }
        EXPECT_EQ(scene.clock, 600.0 * s.next());
        EXPECT_EQ(scene.ripplePhase, s.next());
        EXPECT_EQ(scene.driftPhase, s.next());
        const double periods[4] = {21.661540985107422, 13.128206253051758, 7.956488609313965, 4.82211446762085};
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(scene.waterA[j], periods[j] * s.next());
            EXPECT_EQ(scene.waterB[j], periods[j] * s.next());
        }
        s.next();
        EXPECT_EQ(scene.passerId, int32_t(s.lastBits() & 0xFFF));
        EXPECT_EQ(scene.idle, 6.0);
        EXPECT_EQ(scene.charge, double(zq::combPasser(scene.passerId).cost));
    }
}

TEST(CombJellies, SpeedZeroStillsTheSlotsButNotThePasser) {
    CombJelliesScene scene;
    scene.parameters.values[CombJelliesScene::Speed] = 0.0f;
    scene.size = {1280, 720};
    double before[zq::kCombSlots];
    std::memcpy(before, scene.slotPosition, sizeof before);
    scene.advance(0.25); // starts the passer
    scene.advance(0.25);
    for (int i = 0; i < zq::kCombSlots; ++i)
        EXPECT_EQ(scene.slotPosition[i], before[i]) << i;
    EXPECT_TRUE(scene.passing);
    EXPECT_GT(scene.passProgress, 0.0);
    EXPECT_EQ(scene.passTime, 0.25);
    EXPECT_NEAR(scene.clock, 0.5, 1e-12);
    EXPECT_NEAR(scene.ripplePhase, 0.5 * double(0.18f), 1e-12);
}

TEST(CombJellies, ASlotTakesEachCellsSpeedAndWrapsToTheFirstCell) {
    CombJelliesScene scene;
    const float speed = 0.25f;
    scene.parameters.values[CombJelliesScene::Speed] = speed;
    const int slot = 3;
    const double length = zq::combCellLength(slot);
    const double dt = 0.25;
    // Just short of cell 41: this step moves at cell 40's pace, the next at cell 41's.
    scene.slotPosition[slot] = 41.0 * length - 1e-6;
    scene.advance(dt);
    const double first = 41.0 * length - 1e-6 + dt * speed * speedFactor(slot, 40);
    EXPECT_NEAR(scene.slotPosition[slot], first, 1e-9);
    EXPECT_EQ(cellOf(slot, scene.slotPosition[slot]), 41u);
    scene.advance(dt);
    EXPECT_NEAR(scene.slotPosition[slot], first + dt * speed * speedFactor(slot, 41), 1e-9);
    EXPECT_NE(speedFactor(slot, 40), speedFactor(slot, 41));

    // The end of the column wraps to its start.
    const double loop = 1024.0 * length;
    scene.slotPosition[slot] = loop - 1e-6;
    scene.advance(dt);
    EXPECT_NEAR(scene.slotPosition[slot], dt * speed * speedFactor(slot, 1023) - 1e-6, 1e-9);
    EXPECT_EQ(cellOf(slot, scene.slotPosition[slot]), 0u);
    // dt 0 moves nothing.
    const double held = scene.slotPosition[slot];
    scene.advance(0.0);
    EXPECT_EQ(scene.slotPosition[slot], held);
}

TEST(CombJellies, PassersComeInTurnAndChargeIsCapped) {
    CombJelliesScene scene;
    scene.size = {1920, 1080};
    scene.passerId = 4095;
    scene.passing = true;
    scene.passProgress = 1.0 - 1e-9;
    scene.advance(0.1);
    EXPECT_FALSE(scene.passing);
    EXPECT_EQ(scene.passerId, 0);
    EXPECT_EQ(scene.idle, 0.0);
    // Resting: no passer before 6 s, however much charge is banked, and never more than 1.5.
    scene.parameters.values[CombJelliesScene::Passing] = 4.0f;
    scene.charge = 1.4;
    for (int i = 0; i < 23; ++i) {
        scene.advance(0.25);
        EXPECT_FALSE(scene.passing) << i;
        EXPECT_LE(scene.charge, 1.5);
    }
    EXPECT_EQ(scene.charge, 1.5);
    scene.advance(0.25);
    EXPECT_TRUE(scene.passing);
    EXPECT_NEAR(scene.charge, 1.5 - double(zq::combPasser(0).cost), 1e-12);
    // A whole crossing: progress rises to 1 at the passer's own pace and the next number follows.
    int steps = 0;
    while (scene.passing && steps < 100000) {
        scene.advance(0.25);
        ++steps;
    }
    EXPECT_FALSE(scene.passing);
    EXPECT_EQ(scene.passerId, 1);
    const zq::CombPasser p = zq::combPasser(0);
    const double span = zq::combPasserSpan(p, 1920.0f / 1080.0f);
    const double rate = double(p.glide) * double(p.depth / 1.6f) / (2.0 * span);
    EXPECT_NEAR(steps, std::ceil(1.0 / (0.25 * rate)), 1.0);
}

TEST(CombJellies, PassersFromTheirNumbers) {
    int kinds[3] = {};
    for (int32_t id = 0; id < 4096; ++id) {
        const zq::CombPasser p = zq::combPasser(id);
        ASSERT_TRUE(p.kind == 1.0f || p.kind == 2.0f) << id;
        ++kinds[int(p.kind)];
        EXPECT_TRUE(p.direction == -1.0f || p.direction == 1.0f);
        EXPECT_GE(p.height, 0.02f);
        EXPECT_LE(p.height, 0.3f);
        EXPECT_GE(p.depth, 16.0f);
        EXPECT_LT(p.depth, 22.0f);
        EXPECT_GE(p.cost, 0.6f);
        EXPECT_LE(p.cost, 1.4f);
        EXPECT_GE(p.phase, 0.0f);
        EXPECT_LT(p.phase, 1.0f);
        const float share = p.kind == 1.0f ? 0.75f : 0.58f;
        EXPECT_EQ(p.radius, share * p.bodySize + 0.1f);
    }
    // About three in five carry lobes.
    EXPECT_NEAR(kinds[1] / 4096.0, 0.6, 0.04);
}

TEST(CombJellies, HearingStaysFinite) {
    CombJelliesScene scene;
    const float bins[4] = {kNaN, 0.5f, 2.0f, -1.0f}; // counts as 0, 0.5, 1, 0
    orv::FrameInput input;
    input.spectrum = bins;
    input.dt = 0.25;
    scene.hear(input);
    const float k = float(std::exp(-0.25 / 1.5));
    EXPECT_FLOAT_EQ(scene.heardLevel, (1.0f - k) * 0.375f);
    const float target = float(0.06 * (0.85 + 0.45 * std::min(1.0, 2.5 * double(scene.heardLevel))));
    EXPECT_FLOAT_EQ(scene.parameters.targets[CombJelliesScene::Speed], target);
    input.dt = std::numeric_limits<double>::infinity();
    const float level = scene.heardLevel;
    scene.hear(input);
    EXPECT_EQ(scene.heardLevel, level);
    input.dt = kNaN;
    scene.hear(input);
    EXPECT_TRUE(std::isfinite(scene.heardLevel));
}

TEST(CombJellies, TheBlockHead) {
    CombJelliesScene scene;
    scene.clock = 123.5;
    scene.ripplePhase = 0.25;
    scene.driftPhase = 0.75;
    for (int j = 0; j < 4; ++j) {
        scene.waterA[j] = 1.5 + j;
        scene.waterB[j] = 0.5 + j;
    }
    scene.parameters.values[CombJelliesScene::Water] = 1.25f;
    const CombJelliesUniforms b = blockOver(scene, 1280.0f, 720.0f);
    EXPECT_EQ(b.width, 1280.0f);
    EXPECT_EQ(b.height, 720.0f);
    EXPECT_EQ(b.ripplePhase, 0.25f);
    EXPECT_EQ(b.driftPhase, 0.75f);
    EXPECT_EQ(b.jellyCount, 7.0f);
    EXPECT_EQ(b.water, 1.25f);
    EXPECT_EQ(b.clock, 123.5f);
    EXPECT_TRUE(allZero(&b.zero, 4));
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(b.waterA[j], float(1.5 + j));
        EXPECT_EQ(b.waterB[j], float(0.5 + j));
    }
    // No passer crossing: the whole passer part is zero, its kind too.
    EXPECT_TRUE(allZero(&b.passer, sizeof b.passer));
    // Past the records, zeros; in them, the unused last float.
    EXPECT_TRUE(allZero(&b.jellies[7], 5 * sizeof(zq::CombJelly)));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(b.jellies[i].zero, 0.0f);
}

TEST(CombJellies, CountShowsAndFadesTheSlotsNearestFirst) {
    struct Case {
        float count;
        int records;
        float lastVisibility;
    };
    for (const Case& c : {Case{7.0f, 7, 1.0f}, Case{6.5f, 7, 0.5f}, Case{1.0f, 1, 1.0f}, Case{12.0f, 12, 1.0f},
                          Case{11.0005f, 11, 1.0f}}) {
        SCOPED_TRACE(c.count);
        CombJelliesScene scene;
        scene.reseed(5);
        scene.parameters.values[CombJelliesScene::Count] = c.count;
        const float aspect = 1280.0f / 720.0f;
        const CombJelliesUniforms b = blockOver(scene, 1280.0f, 720.0f);
        ASSERT_EQ(b.jellyCount, float(c.records));
        for (int k = 1; k < c.records; ++k)
            EXPECT_LE(b.jellies[k - 1].depth, b.jellies[k].depth);
        // Every slot shown is there once, as its own record says.
        for (int i = 0; i < c.records; ++i) {
            const float v = i == c.records - 1 ? c.lastVisibility : 1.0f;
            const zq::CombJelly want = zq::combSlotRecord(i, scene.slotPosition[i], scene.clock, aspect, v);
            int found = 0;
            for (int k = 0; k < c.records; ++k)
                found += sameBytes(&b.jellies[k], &want, sizeof want);
            EXPECT_EQ(found, 1) << "slot " << i;
        }
    }
}

TEST(CombJellies, JellyRecords) {
    CombJelliesScene scene;
    scene.reseed(31);
    const float aspect = 16.0f / 9.0f;
    for (int i = 0; i < zq::kCombSlots; ++i) {
        SCOPED_TRACE(i);
        const double length = zq::combCellLength(i);
        const uint32_t cell = cellOf(i, scene.slotPosition[i]);
        const zq::CombJelly j = zq::combSlotRecord(i, scene.slotPosition[i], scene.clock, aspect, 0.75f);
        // The body's frame is right-handed and orthonormal.
        auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        EXPECT_NEAR(dot(j.axis, j.axis), 1.0f, 1e-5f);
        EXPECT_NEAR(dot(j.crossA, j.crossA), 1.0f, 1e-5f);
        EXPECT_NEAR(dot(j.axis, j.crossA), 0.0f, 1e-5f);
        EXPECT_NEAR(j.axis[1] * j.crossA[2] - j.axis[2] * j.crossA[1], j.crossB[0], 1e-5f);
        EXPECT_NEAR(j.axis[2] * j.crossA[0] - j.axis[0] * j.crossA[2], j.crossB[1], 1e-5f);
        EXPECT_NEAR(j.axis[0] * j.crossA[1] - j.axis[1] * j.crossA[0], j.crossB[2], 1e-5f);
        EXPECT_NEAR(j.y, scene.slotPosition[i] - length * cell - 0.5 * length, 1e-6);
        EXPECT_GE(j.majorRadius, 0.425f);
        EXPECT_LE(j.majorRadius, 0.56f);
        EXPECT_GE(j.minorRadius, 0.66f * j.majorRadius);
        EXPECT_LE(j.minorRadius, 0.8f * j.majorRadius);
        EXPECT_EQ(j.screenPlace[0], 1.6f * j.x / j.depth);
        EXPECT_EQ(j.screenPlace[1], 1.6f * j.y / j.depth);
        EXPECT_EQ(j.fade, std::exp(-0.1f * (j.depth - 3.2f)) * 0.75f);
        // The look is the cell's: the same anywhere in the cell but for y.
        const double elsewhere = length * (cell + 0.5);
        const zq::CombJelly centred = zq::combSlotRecord(i, elsewhere, scene.clock, aspect, 0.75f);
        EXPECT_NEAR(centred.y, 0.0f, 1e-9f);
        EXPECT_EQ(centred.depth, j.depth);
        EXPECT_EQ(centred.x, j.x);
        EXPECT_EQ(centred.variety, j.variety);
        // The clock's wrap turns nothing.
        const zq::CombJelly late = zq::combSlotRecord(i, elsewhere, 600.0 - 1e-9, aspect, 0.75f);
        const zq::CombJelly early = zq::combSlotRecord(i, elsewhere, 0.0, aspect, 0.75f);
        EXPECT_NEAR(late.x, early.x, 1e-5f);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(late.axis[k], early.axis[k], 1e-5f);
            EXPECT_NEAR(late.crossA[k], early.crossA[k], 1e-5f);
        }
        // An aspect that is not finite places the jelly as aspect 1 does.
        const zq::CombJelly odd = zq::combSlotRecord(i, elsewhere, scene.clock, kNaN, 1.0f);
        const zq::CombJelly square = zq::combSlotRecord(i, elsewhere, scene.clock, 1.0f, 1.0f);
        EXPECT_TRUE(sameBytes(&odd, &square, sizeof odd));
    }
}

TEST(CombJellies, AHeightOfZeroCountsAsOne) {
    CombJelliesScene scene;
    scene.reseed(8);
    const CombJelliesUniforms zero = blockOver(scene, 300.0f, 0.0f);
    const CombJelliesUniforms one = blockOver(scene, 300.0f, 1.0f);
    EXPECT_TRUE(sameBytes(&zero.jellies, &one.jellies, sizeof zero.jellies));
    const zq::CombJelly wide = zq::combSlotRecord(2, scene.slotPosition[2], scene.clock, 300.0f, 1.0f);
    int found = 0;
    for (const zq::CombJelly& j : zero.jellies)
        found += sameBytes(&j, &wide, sizeof j);
    EXPECT_EQ(found, 1);
}

TEST(CombJellies, ScreenRadiusOfASphere) {
    // The half-extent for a focal length of 1.6: on the axis 1.6 tan(asin(ratio)); the angle stops
    // at asin(0.9), the angle to the far side at 1.45.
    struct Case {
        float r;
        float ratio;
        float want;
    };
    const Case cases[] = {
        {0.0f, 0.3f, 1.6f * std::tan(std::asin(0.3f))},
        {0.0f, 0.9f, 1.6f * std::tan(std::asin(0.9f))},
        {0.0f, 3.0f, 1.6f * std::tan(std::asin(0.9f))},
        {0.5f, 0.2f, 1.6f * (std::tan(std::atan(0.5f) + std::asin(0.2f)) - 0.5f)},
        {5.0f, 0.9f, 1.6f * (std::tan(1.45f) - 5.0f)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(zq::sphereScreenRadius(c.r, c.ratio), c.want, 2e-5f * std::max(1.0f, std::abs(c.want)))
            << c.r << " " << c.ratio;
}

TEST(CombJellies, ThePasserPart) {
    const int32_t lobed = passerOfKind(1.0f);
    const int32_t plain = passerOfKind(2.0f);
    ASSERT_GE(lobed, 0);
    ASSERT_GE(plain, 0);
    const float aspect = 1920.0f / 1080.0f;
    for (int32_t id : {lobed, plain}) {
        SCOPED_TRACE(id);
        const zq::CombPasser p = zq::combPasser(id);
        const float h = (p.depth * 0.5f * aspect + p.radius * std::sqrt(0.25f * aspect * aspect + 2.5600002f)) / 1.6f;
        struct Place {
            float progress;
            float x;
            float y;
        };
        for (const Place& at : {Place{0.0f, -p.direction * h, p.height * p.depth / 1.6f},
                                Place{1.0f, p.direction * h, p.height * p.depth / 1.6f},
                                Place{0.5f, 0.0f, (p.height + 0.03f) * p.depth / 1.6f}}) {
            CombJelliesUniforms block{};
            zq::fillCombPasser(p, at.progress, 3.5f, aspect, &block);
            EXPECT_NEAR(block.passer.centre[0], at.x, 1e-4f * h) << at.progress;
            EXPECT_NEAR(block.passer.centre[1], at.y, 1e-6f) << at.progress;
            EXPECT_EQ(block.passer.centre[2], p.depth);
            EXPECT_EQ(block.passer.kind, p.kind);
            EXPECT_EQ(block.passer.direction, p.direction);
            EXPECT_EQ(block.passer.bodySize, p.bodySize);
            EXPECT_EQ(block.passer.zero, 0.0f);
            EXPECT_NEAR(block.passer.sway, 0.16f * std::sin(2.0f * 3.1415927f * 3.5f / 7.0f), 1e-6f);
            const float theta = 0.48f + 0.16f * p.phase + 0.1f * std::sin(2.0f * 3.1415927f * 3.5f / 23.0f);
            EXPECT_NEAR(block.passer.heading[0], std::cos(theta), 1e-6f);
            EXPECT_NEAR(block.passer.heading[1], std::sin(theta), 1e-6f);
            if (p.kind == 2.0f) {
                EXPECT_EQ(block.passer.lobeCount, 0.0f);
                EXPECT_TRUE(allZero(block.passer.lobes, sizeof block.passer.lobes));
                continue;
            }
            EXPECT_EQ(block.passer.lobeCount, 36.0f);
            // Farthest first, each lobe its own once, moved to the centre.
            std::vector<zq::CombLobe> own;
            for (int b = 0; b < 36; ++b)
                own.push_back(zq::combLobe(p, b, 3.5f));
            for (int b = 0; b < 36; ++b) {
                const zq::CombLobe& l = block.passer.lobes[b];
                if (b > 0) {
                    EXPECT_GE(block.passer.lobes[b - 1].z, l.z);
                }
                int found = 0;
                for (const zq::CombLobe& o : own)
                    found += o.x + block.passer.centre[0] == l.x && o.y + block.passer.centre[1] == l.y &&
                             o.z + p.depth == l.z && o.radius == l.radius;
                EXPECT_EQ(found, 1) << b;
                // Within the passer's sphere.
                const float dx = l.x - block.passer.centre[0], dy = l.y - block.passer.centre[1],
                            dz = l.z - block.passer.centre[2];
                EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz) + l.radius, p.radius);
            }
        }
    }
    // The scene hands the passer's part only while one crosses.
    CombJelliesScene scene;
    scene.passerId = plain;
    scene.passing = true;
    scene.passProgress = 0.25;
    scene.passTime = 2.0;
    const CombJelliesUniforms b = blockOver(scene, 1920.0f, 1080.0f);
    CombJelliesUniforms want{};
    zq::fillCombPasser(zq::combPasser(plain), 0.25f, 2.0f, aspect, &want);
    EXPECT_TRUE(sameBytes(&b.passer, &want.passer, sizeof want.passer));
}

TEST(CombJellies, LobesAreTheSameForTheSamePasserAndTime) {
    const zq::CombPasser p = zq::combPasser(passerOfKind(1.0f));
    for (int b : {0, 17, 35}) {
        const zq::CombLobe a = zq::combLobe(p, b, 4.0f);
        const zq::CombLobe again = zq::combLobe(p, b, 4.0f);
        EXPECT_TRUE(sameBytes(&a, &again, sizeof a));
        EXPECT_GE(a.radius, 0.055f * p.bodySize * 0.8f);
        EXPECT_LE(a.radius, 0.055f * p.bodySize * 1.2f);
        EXPECT_LE(std::abs(a.z), 0.35f * p.bodySize);
    }
}

// The bands the shader reads after the block list, for every pixel, each jelly whose body the shader
// covers there (worked out as it does) or whose tentacles it would look for there, and a large
// passer: one missing from a band would be cut off at the band's edge.
TEST(CombJellies, TheBandsListEveryBodyThatMayReachAPixel) {
    for (uint32_t seed : {1u, 7u, 23u}) {
        for (auto [width, height] : {std::pair<float, float>{640.0f, 360.0f}, {300.0f, 500.0f}}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << width << "x" << height);
            CombJelliesScene scene;
            scene.reseed(seed);
            scene.parameters.values[CombJelliesScene::Count] = 12.0f;
            // A passer crossing the middle of the picture.
            scene.passerId = passerOfKind(seed == 7u ? 1.0f : 2.0f);
            scene.passing = true;
            scene.passProgress = 0.5;
            const zq::CombJelliesFrame f = scene.frame(width, height);
            const CombJelliesUniforms& b = f.block;
            CombJelliesUniforms alone;
            scene.uniforms(&alone, width, height);
            ASSERT_TRUE(sameBytes(&b, &alone, sizeof alone));
            const float pixel = 1.0f / height;
            const float reach = zq::combPlaceReach(width / height);
            zq::CombBodyRead read[13];
            for (int i = 0; i < 13; ++i)
                read[i] = zq::readCombBody(f.bodies[i], reach);
            // The tentacles' reach is the jelly's radius on the screen, near enough.
            for (int i = 0; i < int(b.jellyCount); ++i) {
                if (f.bodies[i].words[2] != 0u) {
                    EXPECT_NEAR(zq::combTentacleReach(read[i]) / b.jellies[i].screenRadius, 1.0f, 0.15f) << "jelly " << i;
                }
            }
            int reached = 0;
            int passed = 0;
            zq::test::forEachBandPixel(f.bands, width, height, [&](const zq::test::TilePixel& p) {
                for (int i = 0; i < int(b.jellyCount); ++i) {
                    const zq::CombJelly& j = b.jellies[i];
                    if (bodyCovers(read[i], p.u, p.v, pixel)) {
                        ++reached;
                        EXPECT_NE(p.listed & (1u << i), 0u) << "body " << i << " at " << p.x << ", " << p.y;
                    }
                    // The tentacles start 0.3 of their reach below the jelly's place and have faded
                    // out at 3.5; they sway at most 0.42 + 3.2 * (0.14 + 0.05) to a side, and their
                    // fringe reaches 0.08 further.
                    const float dx = p.u - read[i].place[0], dy = p.v - read[i].place[1];
                    const float r = zq::combTentacleReach(read[i]);
                    if (dy < -0.3f * r && dy > -3.5f * r && std::abs(dx) < 1.108f * r + pixel && j.variety < 0.45f) {
                        EXPECT_NE(p.listed & (1u << (16 + i)), 0u) << "tentacles " << i << " at " << p.x << ", " << p.y;
                    }
                }
                // A large passer is the last body; a colony is drawn from its place alone, wherever
                // its beads reach.
                const float dx = p.u - b.passer.screenPlace[0], dy = p.v - b.passer.screenPlace[1];
                if (b.passer.kind == 2.0f && bodyCovers(read[12], p.u, p.v, pixel)) {
                    ++passed;
                    EXPECT_NE(p.listed & (1u << 12), 0u) << "passer at " << p.x << ", " << p.y;
                } else if (b.passer.kind == 1.0f && std::sqrt(dx * dx + dy * dy) < b.passer.screenRadius) {
                    ++passed;
                    EXPECT_EQ(p.listed & (1u << 12), 0u) << "colony at " << p.x << ", " << p.y;
                }
            });
            EXPECT_GT(reached, 0);
            EXPECT_GT(passed, 0);
        }
    }
}

// What the shader reads of each body after the block, as it unpacks it: a jelly's place on the
// screen, the turn that takes the body's axes V, U and -W onto the view's (which the shader undoes
// to see the view in the body's own axes), its radii over its depth, variety and fade; a large
// passer's axis along its swaying heading; where a colony is.
TEST(CombJellies, BodiesAsTheShaderReadsThem) {
    // The place within half its 16-bit step, the axes within 2e-4 (15 bits a value of the
    // quaternion), the major radius over the depth within a 16-bit step of its span, minor over
    // major within half a step of its 10 bits, variety and fade of their 11.
    auto expectShape = [&](const zq::CombBodyRead& body, const float place[2], const float U[3], const float V[3],
                           const float W[3], float minor, float major, float depth, float variety, float fade,
                           float reach) {
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(body.place[k], place[k], 0.5001f * reach / 32767.0f);
        const std::array<float, 3> v = unturn(body, V), u = unturn(body, U), w = unturn(body, W);
        const float want[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(v[k], want[0][k], 2e-4f);
            EXPECT_NEAR(u[k], want[1][k], 2e-4f);
            EXPECT_NEAR(w[k], want[2][k], 2e-4f);
        }
        EXPECT_NEAR(body.span, major / depth, zq::kCombBodySpan / 65535.0f);
        EXPECT_NEAR(body.minorOverMajor, minor / major, 0.2501f / 1023.0f);
        EXPECT_NEAR(body.variety, variety, 0.5001f / 2047.0f);
        EXPECT_NEAR(body.fade, fade, 0.5001f / 2047.0f);
    };
    for (uint32_t seed : {1u, 5u, 99u}) {
        SCOPED_TRACE(seed);
        CombJelliesScene scene;
        scene.reseed(seed);
        scene.parameters.values[CombJelliesScene::Count] = 12.0f;
        scene.passerId = passerOfKind(2.0f);
        scene.passing = true;
        scene.passProgress = 0.4;
        scene.passTime = 3.0;
        const zq::CombJelliesFrame f = scene.frame(1920.0f, 1080.0f);
        ASSERT_EQ(f.block.jellyCount, 12.0f);
        const float reach = zq::combPlaceReach(1920.0f / 1080.0f);
        int trailing = 0;
        for (int i = 0; i < 12; ++i) {
            const zq::CombJelly& j = f.block.jellies[i];
            const zq::CombBodyRead b = zq::readCombBody(f.bodies[i], reach);
            trailing += zq::combTrailsTentacles(j);
            expectShape(b, j.screenPlace, j.axis, j.crossA, j.crossB, j.minorRadius, j.majorRadius, j.depth, j.variety,
                        j.fade, reach);
        }
        EXPECT_GT(trailing, 0);
        EXPECT_LT(trailing, 12);

        // The large passer: its axis along its heading, turned by 0.35 x its sway.
        const zq::CombPasserBlock& p = f.block.passer;
        const zq::CombBodyRead far = zq::readCombBody(f.bodies[12], reach);
        const float angle = 0.35f * p.sway;
        const float U[3] = {p.direction * p.heading[0] * std::cos(angle) - p.heading[1] * std::sin(angle),
                            p.direction * p.heading[0] * std::sin(angle) + p.heading[1] * std::cos(angle), 0.0f};
        const float V[3] = {-U[1], U[0], 0.0f};
        const float W[3] = {0.0f, 0.0f, 1.0f};
        expectShape(far, p.screenPlace, U, V, W, 0.34f * p.bodySize, 0.56f * p.bodySize, p.centre[2], 0.9f, 0.5f,
                    reach);
        EXPECT_TRUE(allZero(f.passing, 3 * sizeof(uint32_t)));
    }

    // Every large passer's and jelly's radius over its depth fits the packing.
    for (int32_t id = 0; id < 4096; ++id) {
        const zq::CombPasser p = zq::combPasser(id);
        if (p.kind == 2.0f) {
            EXPECT_LT(0.56f * p.bodySize / p.depth, zq::kCombBodySpan) << id;
        }
    }
    for (int slot = 0; slot < zq::kCombSlots; ++slot)
        for (uint32_t cell = 0; cell < 1024; cell += 7) {
            const zq::CombJelly j = zq::combSlotRecord(slot, (cell + 0.5) * zq::combCellLength(slot), 0.0, 1.0f, 1.0f);
            EXPECT_LT(j.majorRadius / j.depth, zq::kCombBodySpan) << slot << " " << cell;
        }

    // A colony gives its place and its beads' scale and no body; no passer gives nothing.
    CombJelliesScene scene;
    scene.passerId = passerOfKind(1.0f);
    scene.passing = true;
    scene.passProgress = 0.5;
    const zq::CombJelliesFrame colony = scene.frame(1280.0f, 720.0f);
    const zq::CombPasserBlock& p = colony.block.passer;
    const std::array<float, 3> beads = {p.screenPlace[0], p.screenPlace[1], p.centre[2] / (1.6f * p.bodySize)};
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(std::bit_cast<float>(colony.passing[j]), beads[j]) << j;
    EXPECT_GT(beads[2], 0.0f);
    EXPECT_TRUE(allZero(&colony.bodies[12], sizeof colony.bodies[12]));
    scene.passing = false;
    const zq::CombJelliesFrame none = scene.frame(1280.0f, 720.0f);
    EXPECT_TRUE(allZero(none.passing, 3 * sizeof(uint32_t)));
    EXPECT_TRUE(allZero(&none.bodies[12], sizeof none.bodies[12]));
    for (uint32_t mask : none.bands.columns)
        EXPECT_EQ(mask & (1u << 12), 0u);
}

// A body's turn is packed as three values of its quaternion and which one is left out, the largest:
// each of the four may be it. A place beyond the reach is not packed, and its body not drawn.
TEST(CombJellies, ABodyPacksItsTurnWhicheverValueIsLargest) {
    struct Case {
        float U[3], V[3];
        uint32_t leftOut; // x, y, z, w
    };
    // Half turns about x, y and z, and no turn, each tipped a little about another axis.
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const Case cases[] = {{{0.0f, -c, -s}, {1.0f, 0.0f, 0.0f}, 0u},
                          {{0.0f, c, s}, {-1.0f, 0.0f, 0.0f}, 1u},
                          {{s, -c, 0.0f}, {-c, -s, 0.0f}, 2u},
                          {{-s, c, 0.0f}, {c, s, 0.0f}, 3u}};
    const float reach = zq::combPlaceReach(16.0f / 9.0f);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.leftOut);
        zq::CombJelly j{};
        std::copy(k.U, k.U + 3, j.axis);
        std::copy(k.V, k.V + 3, j.crossA);
        const float W[3] = {k.U[1] * k.V[2] - k.U[2] * k.V[1], k.U[2] * k.V[0] - k.U[0] * k.V[2],
                            k.U[0] * k.V[1] - k.U[1] * k.V[0]};
        j.screenPlace[0] = -reach;
        j.screenPlace[1] = reach;
        j.depth = 4.0f;
        j.majorRadius = 0.5f;
        j.minorRadius = 0.35f;
        zq::CombBody body;
        ASSERT_TRUE(zq::combBody(j, reach, body));
        EXPECT_EQ(body.words[1] >> 30, k.leftOut);
        const zq::CombBodyRead read = zq::readCombBody(body, reach);
        EXPECT_NEAR(read.place[0], -reach, 1e-6f);
        EXPECT_NEAR(read.place[1], reach, 1e-6f);
        const std::array<float, 3> v = unturn(read, k.V), u = unturn(read, k.U), w = unturn(read, W);
        const float want[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(v[i], want[0][i], 2e-4f);
            EXPECT_NEAR(u[i], want[1][i], 2e-4f);
            EXPECT_NEAR(w[i], want[2][i], 2e-4f);
        }
        for (const auto& [x, y] : {std::pair<float, float>{1.001f * reach, 0.0f}, {0.0f, -1.001f * reach}, {kNaN, 0.0f}}) {
            j.screenPlace[0] = x;
            j.screenPlace[1] = y;
            EXPECT_FALSE(zq::combBody(j, reach, body)) << x << ", " << y;
        }
    }
}

// The words every pixel reads packed after the block carry what the block holds: the picture's
// size, the shafts' phases as the shared water works them out (10 bits each), and the clock, drift,
// ripple and light, each within a 16-bit step.
TEST(CombJellies, ThePackedWordsCarryWhatTheBlockHolds) {
    auto low = [](uint32_t w) { return double(w & 0xFFFFu); };
    auto high = [](uint32_t w) { return double(w >> 16); };
    auto tenBits = [](uint32_t w, int j) { return double((w >> 10 * j) & 1023u) / 1024.0; };
    // Apart by whole turns at most.
    auto turnsApart = [](double a, double b) { return std::abs(a - b - std::round(a - b)); };
    constexpr double kPeriods[3] = {21.661540985107422, 13.128206253051758, 7.956488609313965};
    constexpr double kForward[3] = {40.0, 66.0, 90.0}, kBackward[3] = {21.0, 37.0, 52.0};
    constexpr double kStep = 1.0 / 65535.0;

    CombJelliesScene scene;
    scene.reseed(4);
    orv::FrameInput input;
    input.dt = 0.9;
    for (int k = 0; k < 7; ++k)
        scene.step(input);
    scene.parameters.values[CombJelliesScene::Water] = 1.45f;
    const zq::CombJelliesFrame f = scene.frame(1920.0f, 1080.0f);
    const CombJelliesUniforms& b = f.block;

    EXPECT_EQ(low(f.head[0]), 1920.0);
    EXPECT_EQ(high(f.head[0]), 1080.0);
    for (int j = 0; j < 3; ++j) {
        EXPECT_LT(turnsApart(tenBits(f.head[1], j), kForward[j] * b.waterA[j] / kPeriods[j]), 0.5 / 1024) << j;
        EXPECT_LT(turnsApart(tenBits(f.head[2], j), kBackward[j] * b.waterB[j] / kPeriods[j]), 0.5 / 1024) << j;
    }
    EXPECT_NEAR(low(f.head[3]) * kStep, b.clock / 600.0, kStep);
    EXPECT_NEAR(high(f.head[3]) * kStep, b.driftPhase, kStep);
    EXPECT_NEAR(low(f.passing[3]) * kStep, b.ripplePhase, kStep);
    EXPECT_NEAR(2.0 * high(f.passing[3]) * kStep, b.water, 2.0 * kStep);
    EXPECT_EQ(b.water, 1.45f);
}

// The form without the beads draws exactly the frames whose shader would show no colony: none
// passing, or a large jelly.
TEST(CombJellies, TheFormWithoutBeadsDrawsTheFramesWithoutAColony) {
    CombJelliesScene scene;
    scene.passProgress = 0.5;
    int picked[2] = {};
    for (int32_t id : {passerOfKind(1.0f), passerOfKind(2.0f), passerOfKind(1.0f, 100), passerOfKind(2.0f, 100)}) {
        for (bool passing : {false, true}) {
            scene.passerId = id;
            scene.passing = passing;
            const float beadScale = std::bit_cast<float>(scene.frame(1280.0f, 720.0f).passing[2]);
            EXPECT_EQ(scene.drawsSecond(), beadScale == 0.0f) << id << passing;
            ++picked[scene.drawsSecond()];
        }
    }
    EXPECT_EQ(picked[0], 2);
    EXPECT_EQ(picked[1], 6);
}

// The making asks for the two forms' pipelines, both drawn by the scene's own full-screen vertex
// function, as one RGBA16Float target without blending, depth or stencil, at one sample; each
// function it names is one the build compiled into the program's Shaders folder.
TEST(CombJellies, MakeAsksForBothFormsWithTheScenesOwnVertexFunction) {
    setenv("ZQ_START_SEED", "4242", 1);
    zq::test::RecordingDevice device;
    CombJelliesScene scene;
    orv::EffectSetup setup;
    setup.device = &device;
    EXPECT_TRUE(scene.make(setup));
    unsetenv("ZQ_START_SEED");
    CombJelliesScene seeded;
    seeded.reseed(4242);
    EXPECT_EQ(scene.slotPosition[0], seeded.slotPosition[0]);
    EXPECT_EQ(scene.passerId, seeded.passerId);

    const char* const fragments[] = {"zqCombJelliesFragment", "zqCombJelliesNoColonyFragment"};
    ASSERT_EQ(device.pipelines.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const zq::test::PipelineRequest& asked = device.pipelines[i];
        EXPECT_EQ(asked.vertex, "zqCombJelliesVertex") << i;
        EXPECT_EQ(asked.fragment, fragments[i]) << i;
        EXPECT_EQ(asked.color, orv::PixelFormat::RGBA16Float) << i;
        EXPECT_FALSE(asked.hasDepth || asked.blend || asked.hasStencil || asked.additive) << i;
        EXPECT_EQ(asked.samples, 1u) << i;
        for (const std::string& name : {asked.vertex, asked.fragment})
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(MOLLO_SHADER_FOLDER) / (name + ".spv")))
                << name;
    }
    ASSERT_NE(scene.pipeline, nullptr);
    ASSERT_NE(scene.secondPipeline, nullptr);

    // Without the first form nothing is made; without the second the first draws every frame.
    zq::test::RecordingDevice refusing;
    setup.device = &refusing;
    refusing.refusePipelines = true;
    CombJelliesScene none;
    EXPECT_FALSE(none.make(setup));
    zq::test::RecordingDevice firstOnly;
    firstOnly.pipelinesGiven = 1;
    setup.device = &firstOnly;
    CombJelliesScene single;
    EXPECT_TRUE(single.make(setup));
    EXPECT_EQ(single.secondPipeline, nullptr);
    EXPECT_EQ(single.drawnPipeline(), single.pipeline);
    EXPECT_FALSE(none.make(orv::EffectSetup{}));
}
