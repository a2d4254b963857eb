// What the jellyfish's shaders read, byte for byte: the target sizes and the snow's count for a
// picture, the uniform block, a bell's record, the tentacle and arm data, the bell-line list, the
// snow and the arms' ribbons.

#include "scenes/halcyra/jellyfish/JellyRecords.h"

#include "scenes/framework/GlassPlan.h"
#include "scenes/framework/SeededRandom.h"
#include "scenes/halcyra/jellyfish/JellySwimming.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

using zq::JellyGroup;
using zq::JelliesUniforms;
using zq::JellyRecord;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A group moved on from its start, so that every clock, pose and chain is off its table value.
JellyGroup movedGroup() {
    // Twenty steps of 0.05 from a fixed seed. Exact comparisons work because the expected values
    // are computed from the same group that is passed to the code under test.
    JellyGroup group;
    zq::resetBells(group, 7);
    const double parameters[6] = {1.0, 2.5, 0.5, 0.5, 0.5, 0.5};
    for (int i = 0; i < 20; ++i)
        zq::stepJellies(group, 0.05, parameters, 640.0, 360.0);
    return group;
}

float wrapped(double v, double period) {
    // The remainder takes the sign of v, so a negative one gets a period added: -1 with period 2
    // pi gives about 5.283. The work is done in double and narrowed last, as the tests compare
    // floats exactly.
    double r = std::fmod(v, period);
    return static_cast<float>(r < 0 ? r + period : r);
}

TEST(JellyTargets, SizesAndSnowFollowThePicture) {
    struct Case {
        uint32_t width, height;
        orv::PixelSize full, reference, half, quarter, eighth;
        uint32_t snow;
    };
    // The full size fits a height limit of 1440: 3840x1600 becomes 3456x1440. The reference is the
    // picture scaled until it covers 1280x720, so 720x1280 becomes 1280x2276. Snow fits 5,700
    // times the reference area over that of 1280x720, rounded: 1.34375 gives 7,659, while the tall
    // picture would need about 18,000 and stops at 12,000.
    const Case cases[] = {
        {1920, 1080, {1920, 1080}, {1280, 720}, {640, 360}, {320, 180}, {160, 90}, 5700},
        {1280, 720, {1280, 720}, {1280, 720}, {640, 360}, {320, 180}, {160, 90}, 5700},
        {3840, 2160, {2560, 1440}, {1280, 720}, {640, 360}, {320, 180}, {160, 90}, 5700},
        {3440, 1440, {3440, 1440}, {1720, 720}, {860, 360}, {430, 180}, {215, 90}, 7659},
        {3840, 1600, {3456, 1440}, {1728, 720}, {864, 360}, {432, 180}, {216, 90}, 7695},
        // Odd reference sides round up at every halving; a tall picture widens the area downward.
        {1366, 768, {1366, 768}, {1281, 720}, {641, 360}, {321, 180}, {161, 90}, 5703},
        {720, 1280, {720, 1280}, {1280, 2276}, {640, 1138}, {320, 569}, {160, 285}, 12000},
        {1, 1, {1, 1}, {1280, 1280}, {640, 640}, {320, 320}, {160, 160}, 10133},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const zq::GlassTargetSizes sizes = zq::glassTargetSizes(c.width, c.height);
        const orv::PixelSize got[] = {sizes.full, sizes.reference, sizes.half, sizes.quarter, sizes.eighth};
        const orv::PixelSize wanted[] = {c.full, c.reference, c.half, c.quarter, c.eighth};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(got[i].width, wanted[i].width) << "size " << i;
            EXPECT_EQ(got[i].height, wanted[i].height) << "size " << i;
        }
        EXPECT_EQ(zq::jellySnowCount(c.width, c.height), c.snow);
    }
}

TEST(JelliesUniforms, EveryFieldInItsPlace) {
    const JellyGroup group = movedGroup();
    JelliesUniforms u;
    // Fills the block with a non-zero pattern first, so a field or padding float that is never
    // written can't pass for a zero.
    std::memset(&u, 0xAB, sizeof u);
    zq::fillJelliesUniforms(group, 321.5, u, 3440.0f, 1440.0f, 860.0f, 360.0f);
    // Heights reach the shaders relative to this level, so the expected values below have h taken
    // off.
    const double h = group.meanHeight + 1.3;

    EXPECT_EQ(u.targetWidth, 860.0f);
    EXPECT_EQ(u.targetHeight, 360.0f);
    // The target is 360 high where the reference for this picture is 720, which gives 0.5. The
    // scale of 2 checked near the end fits the picture's 1440 over the same 720.
    EXPECT_FLOAT_EQ(u.pixelScale, 0.5f);
    EXPECT_EQ(u.focal, 1408.0f);
    EXPECT_EQ(u.eye[0], 0.0f);
    EXPECT_EQ(u.eye[1], 3.6f);
    EXPECT_EQ(u.eye[2], 12.5f);
    // The right row is the cross product of forward and up, whose y is a negative zero.
    EXPECT_EQ(u.viewRight[0], 1.0f);
    EXPECT_TRUE(std::signbit(u.viewRight[1]));
    EXPECT_EQ(u.viewRight[1], 0.0f);
    // Up and forward share the same two numbers, whose squares add up to 1, so both are unit
    // vectors and stand at right angles to each other.
    EXPECT_FLOAT_EQ(u.viewUp[1], 0.96399260f);
    EXPECT_FLOAT_EQ(u.viewUp[2], -0.26592898f);
    EXPECT_FLOAT_EQ(u.viewForward[1], -0.26592898f);
    EXPECT_FLOAT_EQ(u.viewForward[2], -0.96399260f);
    EXPECT_EQ(u.layer, 0.0f);
    EXPECT_EQ(u.layerWeight, 0.0f);
    EXPECT_EQ(u.lightSpread, 0.0f);

    // Phases that go into waves are reduced to one turn before they become floats, which keeps
    // their precision as the clock grows. The slow clock is passed on unreduced.
    EXPECT_EQ(u.flowWaves[0], wrapped(1.3 * group.flowClock, kTwoPi));
    EXPECT_EQ(u.flowWaves[1], wrapped(1.1 * group.flowClock, kTwoPi));
    EXPECT_EQ(u.slowClock, float(group.slowClock));
    EXPECT_EQ(u.kelpWaves[0], wrapped(0.18 * h + 0.6 * group.flowClock, kTwoPi));
    EXPECT_EQ(u.kelpWaves[1], wrapped(0.41 * h - 0.9 * group.flowClock, kTwoPi));
    EXPECT_EQ(u.kelpWaves[2], wrapped(0.23 * h + 0.5 * group.flowClock, kTwoPi));

    // The stand's bands from its distance to the eye, and the floats within 13 of the camera.
    const float bands[11] = {1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 3};
    for (int k = 0; k < 11; ++k) {
        SCOPED_TRACE(k);
        const zq::JellyKelp& kelp = zq::jellyKelp[k];
        EXPECT_EQ(u.kelp[k][0], float(kelp.x));
        EXPECT_EQ(u.kelp[k][1], float(kelp.z));
        EXPECT_EQ(u.kelp[k][2], float(kelp.e));
        EXPECT_EQ(u.kelp[k][3], bands[k]);
        // The floor picks the last step of 0.85 at or below the lower limit, so the first float
        // may sit slightly more than 13 under h. With e = 0 and h = 1.3 the index is -14 and the
        // float starts at -11.9 - 1.3 = -13.2.
        const double lo = std::floor((h - 13.0 - kelp.e) / 0.85);
        EXPECT_EQ(u.kelpFloats[k][0], float(kelp.e + 0.85 * lo - h));
        EXPECT_EQ(u.kelpFloats[k][1], wrapped(kelp.e + 2.4 * lo, kTwoPi));
        EXPECT_EQ(u.kelpFloats[k][2], wrapped(lo, kTwoPi));
        // The span of 26 holds about 30.6 steps of 0.85, so either 31 or 32 floats fall within it,
        // depending on where the steps lie.
        EXPECT_TRUE(u.kelpFloats[k][3] == 31.0f || u.kelpFloats[k][3] == 32.0f) << u.kelpFloats[k][3];
    }

    EXPECT_EQ(u.snowOffset, 321.5f);
    EXPECT_EQ(u.areaX, 1.34375f);
    EXPECT_EQ(u.areaY, 1.0f);
    EXPECT_EQ(u.snowCount, 7659.0f);
    EXPECT_EQ(u.pictureWidth, 3440.0f);
    EXPECT_EQ(u.pictureHeight, 1440.0f);
    EXPECT_EQ(u.scale, 2.0f);
    // Every byte not named is zero.
    const float pads[] = {u.pad0, u.viewRight[3], u.viewUp[0], u.viewUp[3], u.viewForward[0], u.viewForward[3],
                          u.pad1, u.pad2, u.pad3, u.pad4};
    // Bits are compared because a negative zero would equal 0.0f as a number.
    for (float pad : pads)
        EXPECT_EQ(std::bit_cast<uint32_t>(pad), 0u);
}

TEST(JellyRecord, ABellsRecordByteForByte) {
    const JellyGroup group = movedGroup();
    const double h = group.meanHeight + 1.3;
    for (int b : {0, 4}) {
        SCOPED_TRACE(b);
        const zq::JellyBell& bell = group.bells[b];
        JellyRecord r;
        // As with the uniforms, a non-zero fill exposes padding that the code forgets to clear.
        std::memset(&r, 0xCD, sizeof r);
        zq::fillJellyRecord(bell, h, r);
        EXPECT_EQ(r.position[0], float(bell.position[0]));
        EXPECT_EQ(r.position[1], float(bell.position[1] - h));
        EXPECT_EQ(r.position[2], float(bell.position[2]));
        EXPECT_EQ(r.size, float(bell.spec.size));
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(r.rotation[i][j], float(bell.pose.rotation[i][j]));
            EXPECT_EQ(std::bit_cast<uint32_t>(r.rotation[i][3]), 0u);
        }
        const float expected[5][4] = {
            {float(bell.outerShape.lobes), float(bell.outerShape.roundness), float(bell.outerShape.scallopPhase),
             float(bell.outerShape.rimTurn)},
            {float(bell.outerShape.rimMax), float(bell.outerShape.profileMax), float(bell.outerShape.norm),
             float(bell.outerShape.depth)},
            {float(bell.innerShape.rimMax), float(bell.innerShape.profileMax), float(bell.innerShape.norm),
             float(bell.innerShape.scallopPhase)},
            {float(bell.pose.pulseAmplitude), float(bell.pose.asymmetry), float(bell.pose.asymmetryAngle),
             float(bell.pose.pulsePhase)},
            {float(bell.pose.contraction), float(bell.pose.elongation), float(bell.pose.openness),
             float(bell.pose.calm)},
        };
        // Compares 80 bytes from outerShape onwards, which pins the order of the five groups of
        // four floats as well as their values. The groups must therefore follow each other without
        // a gap.
        EXPECT_EQ(std::memcmp(r.outerShape, expected, sizeof expected), 0);
        EXPECT_EQ(r.lineScale, float(bell.pose.lineScale));
        EXPECT_EQ(r.layer, float(bell.spec.layer));
        // Reads both padding floats as one 64-bit value.
        EXPECT_EQ(std::bit_cast<uint64_t>(r.pad), 0u);
        for (int i = 0; i < 9; ++i) {
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(r.palette[i][c], zq::jellyPalettes[bell.spec.palette][i][c]);
            EXPECT_EQ(std::bit_cast<uint32_t>(r.palette[i][3]), 0u);
        }
        // Row r's mean radius and height over columns 0, 9, ..., 135, from byte 304 on.
        for (int row = 0; row < 34; ++row) {
            double radius = 0.0, height = 0.0;
            // Every ninth of 144 columns makes 16 samples, hence the weight of 0.0625 each.
            for (int c = 0; c < 144; c += 9) {
                const zq::JellyVec p = zq::jellyPoint(bell.outerShape, bell.pose, row, c);
                radius += 0.0625 * std::hypot(p[0], p[2]);
                height += 0.0625 * p[1];
            }
            float entry[4];
            // Read by byte offset so that the layout itself is tested. Before it come 16 bytes of
            // position and size, 48 of rotation, 80 of shapes and pose, 16 of line scale, layer
            // and padding, and 144 of palette: 304 in all.
            std::memcpy(entry, reinterpret_cast<const char*>(&r) + 304 + 16 * row, sizeof entry);
            EXPECT_EQ(entry[0], float(radius)) << row;
            EXPECT_EQ(entry[1], float(height)) << row;
            EXPECT_EQ(std::bit_cast<uint64_t>(std::array<float, 2>{entry[2], entry[3]}), 0u) << row;
        }
    }
}

TEST(JellyPointData, TentaclesAndArmsInTheirPlaces) {
    const JellyGroup group = movedGroup();
    const double h = group.meanHeight + 1.3;
    std::vector<float> tentacles, arms;
    zq::fillTentacleData(group, h, tentacles);
    zq::fillArmData(group, h, arms);
    // 6 bells of 40 tentacles with 36 points, at 16 bytes a point. The arms are 6 bells of 4 with
    // 110 samples, at 64 bytes each. Asserting the sizes keeps the indexing below in bounds.
    ASSERT_EQ(tentacles.size() * sizeof(float), 138240u);
    ASSERT_EQ(arms.size() * sizeof(float), 168960u);

    // The first, a middle and the very last point: {5, 39, 35} is point 7200 + 1404 + 35 = 8639 of
    // 8,640. A wrong stride would show at the later two.
    for (auto [b, t, k] : {std::array<int, 3>{0, 0, 0}, {2, 17, 5}, {5, 39, 35}}) {
        const zq::JellyVec& p = group.bells[b].tentacles[t].points[k];
        const float* at = &tentacles[(size_t(b) * 40 * 36 + t * 36 + k) * 4];
        EXPECT_EQ(at[0], float(p[0]));
        EXPECT_EQ(at[1], float(p[1] - h));
        EXPECT_EQ(at[2], float(p[2]));
        EXPECT_EQ(at[3], 0.0f);
    }
    for (auto [b, a] : {std::array<int, 2>{0, 0}, {3, 2}, {5, 3}}) {
        std::vector<zq::JellyRibbonSample> ribbon(110);
        zq::armRibbon(group.bells[b], a, ribbon.data(), 110);
        for (int i : {0, 54, 109}) {
            const float* at = &arms[((size_t(b) * 4 + a) * 110 + i) * 16];
            const zq::JellyVec* parts[4] = {&ribbon[i].left, &ribbon[i].centre, &ribbon[i].right, &ribbon[i].normal};
            for (int part = 0; part < 4; ++part) {
                // The normal is a direction, so it must not be moved with the three positions.
                const double shift = part < 3 ? h : 0.0;
                EXPECT_EQ(at[4 * part], float((*parts[part])[0]));
                EXPECT_EQ(at[4 * part + 1], float((*parts[part])[1] - shift));
                EXPECT_EQ(at[4 * part + 2], float((*parts[part])[2]));
                EXPECT_EQ(at[4 * part + 3], 0.0f);
            }
        }
    }
}

TEST(JellyRibbon, EvenSamplesFromRootToTipAndNothingForAShortArm) {
    JellyGroup group;
    zq::resetBells(group, 0);
    zq::JellyBell& bell = group.bells[0];
    // At the start the arm hangs straight down: the centres walk down it evenly, the normal is
    // square to it, and the edges lie the half-width apart across it.
    std::vector<zq::JellyRibbonSample> ribbon(110);
    zq::armRibbon(bell, 1, ribbon.data(), 110);
    const zq::JellyChain& arm = bell.arms[1];
    // An arm of 36 points has 35 segments, while its 110 ribbon samples leave 109 intervals, so
    // most samples fall between the chain's points.
    const double length = 35.0 * arm.segment;
    for (int i : {0, 1, 55, 108, 109}) {
        SCOPED_TRACE(i);
        const zq::JellyRibbonSample& s = ribbon[i];
        EXPECT_NEAR(s.centre[0], arm.points[0][0], 1e-9);
        EXPECT_NEAR(s.centre[1], arm.points[0][1] - i * length / 109.0, 1e-9);
        EXPECT_NEAR(s.normal[1], 0.0, 1e-9);
        EXPECT_NEAR(std::hypot(s.normal[0], s.normal[2]), 1.0, 1e-9);
        const double u = i / 109.0;
        // The half-width narrows from 0.13 bell sizes at the root to 0.0695 at the tip.
        const double halfWidth = bell.spec.size * (0.02 + 0.11 * (1.0 - 0.55 * u));
        const double across = std::hypot(s.right[0] - s.left[0], s.right[2] - s.left[2]);
        // This is only a lower limit: the ribbon may be wider than twice the half-width, but not
        // narrower.
        EXPECT_GE(across, 2.0 * halfWidth - 1e-9);
        EXPECT_NEAR(s.left[1], s.centre[1], 1e-9);
    }

    // Fewer than two points, or no samples: nothing is written.
    zq::JellyRibbonSample untouched{};
    // The 7s are a marker: any sample that gets written would lose them.
    untouched.centre = {7.0, 7.0, 7.0};
    std::vector<zq::JellyRibbonSample> kept(110, untouched);
    // The first call has a single point and so no direction to follow; the second has a sound arm
    // but asks for no samples.
    bell.arms[2].points.resize(1);
    zq::armRibbon(bell, 2, kept.data(), 110);
    zq::armRibbon(bell, 1, kept.data(), 0);
    for (const zq::JellyRibbonSample& s : kept)
        EXPECT_EQ(s.centre[0], 7.0);
}

TEST(JellyTables, TheBellLinesInTheirOrder) {
    const std::vector<zq::JellyBellLine> lines = zq::makeBellLines();
    ASSERT_EQ(lines.size(), 2320u);
    auto expectLine = [&](size_t i, float r0, float c0, float r1, float c1, float kind) {
        SCOPED_TRACE(i);
        const zq::JellyBellLine& l = lines[i];
        EXPECT_EQ((std::array<float, 8>{l.row0, l.column0, l.row1, l.column1, l.kind, l.pad[0], l.pad[1], l.pad[2]}),
                  (std::array<float, 8>{r0, c0, r1, c1, kind, 0, 0, 0}));
    };
    // 496 meridian segments, 240 fork segments, the 144 of the margin, then 1,440 of the rings.
    expectLine(0, 2, 0, 3, 0, 0);
    expectLine(30, 32, 0, 33, 0, 0);
    expectLine(31, 2, 9, 3, 9, 0);
    expectLine(495, 32, 135, 33, 135, 0);
    // A fork leaves its meridian at row 17, moves two columns aside within one row and then runs
    // straight to row 2. That makes 15 segments, so the branch on the other side starts at 511.
    expectLine(496, 17, 9, 16, 7, 1);
    expectLine(497, 16, 7, 15, 7, 1);
    expectLine(510, 3, 7, 2, 7, 1);
    expectLine(511, 17, 9, 16, 11, 1);
    expectLine(735, 3, 137, 2, 137, 1);
    expectLine(736, 1, 0, 1, 1, 2);
    // The closing segment ends at column 144 and not 0, so its columns still increase by one
    // across the seam.
    expectLine(879, 1, 143, 1, 144, 2);
    expectLine(880, 3, 0, 3, 1, 3);
    expectLine(2319, 30, 143, 30, 144, 3);
    // The kind is used as an index, so the totals also show that the four kinds together account
    // for the whole list.
    int kinds[4] = {};
    for (const zq::JellyBellLine& l : lines)
        ++kinds[int(l.kind)];
    EXPECT_EQ((std::array<int, 4>{kinds[0], kinds[1], kinds[2], kinds[3]}), (std::array<int, 4>{496, 240, 144, 1440}));
}

TEST(JellyTables, EveryFlakeDividesTheScrollIntoWholeCells) {
    const std::vector<zq::JellyFlake> flakes = zq::makeJellySnow();
    ASSERT_EQ(flakes.size(), 12000u);
    double smallest = 1e9, largest = 0;
    for (size_t k = 0; k < flakes.size(); ++k) {
        const zq::JellyFlake& f = flakes[k];
        // The cell size follows from the flake's size, and 1024 must be a whole number of cells
        // for the snow to look the same after a full scroll. The small tolerance below allows for
        // the size being stored as a float.
        const double cells = 1024.0 / (1.3 * f.size + 2.0);
        // A fatal check ends the test at the first bad flake instead of reporting thousands.
        ASSERT_NEAR(cells, std::round(cells), 1e-4) << k;
        ASSERT_GE(std::round(cells), 18.0) << k;
        ASSERT_LE(std::round(cells), 287.0) << k;
        ASSERT_GE(f.x, -1.0f);
        ASSERT_LT(f.x, 1.0f);
        ASSERT_GE(f.brightness, 0.25f);
        ASSERT_LT(f.brightness, 1.0f);
        smallest = std::min(smallest, cells);
        largest = std::max(largest, cells);
    }
    // Both ends of the range are reached.
    EXPECT_EQ(std::round(smallest), 18.0);
    EXPECT_EQ(std::round(largest), 287.0);
    // The first flake from its four draws.
    EXPECT_EQ(flakes[0].x, float(2.0 * zq::pcg01(991) - 1.0));
    EXPECT_EQ(flakes[0].y, float(2.0 * zq::pcg01(992) - 1.0));
    EXPECT_EQ(flakes[0].brightness, float(0.25 + 0.75 * zq::pcg01(994)));
}

} // namespace
