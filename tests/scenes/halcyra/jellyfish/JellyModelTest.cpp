// The bell model: the seeded start, the superformula shapes, the pulse and the pose.

#include "JellyGroupCompare.h"

#include "scenes/halcyra/jellyfish/JellyModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using zq::JellyBell;
using zq::JellyGroup;
using zq::JellyVec;

constexpr double kPi = std::numbers::pi;

// The superformula in its usual form r = (|cos(m t / 4) / a|^n2 + |sin(m t / 4) / b|^n3)^(-1 / n1),
// evaluated through exp and log.
double superformula(double m, double n1, double n2, double n3, double t) {
    // The a and b of the formula are both 1 here. The absolute values let negative angles through,
    // where a logarithm would otherwise fail.
    const double c = std::abs(std::cos(m * t / 4.0));
    const double s = std::abs(std::sin(m * t / 4.0));
    // A zero base adds 0 directly instead of going through log(0). Cosine and sine are never zero
    // together, so the sum stays positive for the logarithm below.
    const double sum = (c > 0 ? std::exp(n2 * std::log(c)) : 0.0) + (s > 0 ? std::exp(n3 * std::log(s)) : 0.0);
    return std::exp(-std::log(sum) / n1);
}

// The rim and profile of a shape with roundness b, written out from the superformula.
double rimOf(double lobes, double b, double turn, double phi) {
    // Roundness 1 gives the exponents 4, 3, 3 and roundness 0 gives 14, 9, 9. For b = 0.4 they are
    // 10, 6.6, 6.6. The turn shifts the lobes around the rim.
    return superformula(lobes, 4.0 + 10.0 * (1.0 - b), 3.0 + 6.0 * (1.0 - b), 3.0 + 6.0 * (1.0 - b), phi - turn);
}
double profileOf(double b, double theta) {
    return superformula(4.0, 1.0 + 5.0 * b, 1.2 + 4.8 * b, 1.2 + 4.8 * b, theta);
}

// Seed 0 is the unvaried start, so exact numbers can be expected for the first bell, while the
// chain rules are checked on all the bells.
TEST(JellyStart, SeedZeroStartsAtTheTableWithChainsHangingStraight) {
    JellyGroup group;
    zq::resetBells(group, 0);
    EXPECT_EQ(group.beat, 0.0);
    EXPECT_EQ(group.flowClock, 0.0);
    EXPECT_EQ(group.slowClock, 0.0);
    EXPECT_EQ(group.closest, 1e9);

    const JellyBell& bell = group.bells[0];
    EXPECT_EQ(bell.position, (JellyVec{0.4, -0.2, 0.0}));
    EXPECT_EQ(bell.target, (JellyVec{0.4, -0.2, 0.0}));

    // The first tentacle's root on row 1 of the outer bell, the bell tilted 0.25 about x.
    const double angle = bell.tentacleAngles[0];
    // Takes the grid column at or below the angle, of 144 around the bell. The remainder brings an
    // angle of a full turn back to column 0.
    const int column = static_cast<int>(angle / (2 * kPi) * 144.0) % 144;
    const JellyVec v = zq::jellyPoint(bell.outerShape, bell.pose, 1, column);
    const double s = 0.97 * 1.55;
    const double cp = std::cos(0.25), sp = std::sin(0.25);
    // The point is turned about x by 0.25, scaled by s = 1.5035 and moved to the bell's position.
    // The root is rebuilt here by hand and not read from the pose's rotation.
    const JellyVec anchor = {0.4 + s * v[0], -0.2 + s * (cp * v[1] - sp * v[2]), s * (sp * v[1] + cp * v[2])};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(bell.tentacles[0].points[0][i], anchor[i], 1e-12);

    for (const JellyBell& b : group.bells) {
        EXPECT_TRUE(std::is_sorted(b.tentacleAngles.begin(), b.tentacleAngles.end()));
        // ASSERT leaves only this lambda, which keeps the indexing below in bounds; the loop over
        // the chains goes on. Heights get a tolerance because they are built from k times the
        // segment, while x and z must match exactly.
        auto straight = [](const zq::JellyChain& chain) {
            ASSERT_EQ(chain.points.size(), 36u);
            for (int k = 0; k < 36; ++k) {
                EXPECT_EQ(chain.points[k][0], chain.points[0][0]);
                EXPECT_EQ(chain.points[k][2], chain.points[0][2]);
                EXPECT_NEAR(chain.points[0][1] - chain.points[k][1], k * chain.segment, 1e-12);
            }
            // Equal current and previous points mean that the chain starts with no displacement
            // between the two.
            EXPECT_EQ(chain.previous, chain.points);
        };
        for (const auto& chain : b.tentacles) {
            straight(chain);
            // The 36 points span 35 segments, so a tentacle is from 2.8 up to but not including
            // 4.4 bell sizes long. The arms below have one fixed length of 2.4 sizes.
            EXPECT_GE(chain.segment, 2.8 * b.spec.size / 35.0);
            EXPECT_LT(chain.segment, 4.4 * b.spec.size / 35.0);
        }
        for (const auto& chain : b.arms) {
            straight(chain);
            EXPECT_DOUBLE_EQ(chain.segment, 2.4 * b.spec.size / 35.0);
        }
    }
}

TEST(JellyStart, SeedsMoveBellsSidewaysWithinTheirRangeAndKeepTheDepths) {
    JellyGroup fixed;
    zq::resetBells(fixed, 0);
    double widest = 0.0;
    // The largest 32-bit value is among the seeds, so a step that overflowed or went through a
    // signed type has a chance to show.
    for (uint32_t seed : {1u, 2u, 77u, 123456789u, 0xFFFFFFFFu}) {
        JellyGroup group;
        zq::resetBells(group, seed);
        EXPECT_GE(group.beat, 0.0);
        EXPECT_LT(group.beat, 4.0);
        for (int i = 0; i < zq::kJellyBells; ++i) {
            const JellyBell& bell = group.bells[i];
            const JellyVec& home = zq::jellySpecs[i].home;
            // The allowed shift grows with the distance from z = 12.5: a bell at z = 0 may move by
            // 0.061875 * 12.5, about 0.77, to either side.
            const double range = 0.061875 * std::abs(home[2] - 12.5);
            EXPECT_LE(std::abs(bell.position[0] - home[0]), range + 1e-12) << "seed " << seed << " bell " << i;
            // Keeps the largest shift as a share of its range. The check after the loops wants
            // more than half, so a start that barely moved the bells would fail even though it
            // kept within the limits.
            widest = std::max(widest, std::abs(bell.position[0] - home[0]) / range);
            EXPECT_EQ(bell.position[1], home[1]);
            EXPECT_EQ(bell.position[2], home[2]);
            // The target must move along with the seeded position, or the bell would begin by
            // swimming back towards its table place.
            EXPECT_EQ(bell.target, (JellyVec{bell.position[0], home[1], home[2]}));
            EXPECT_NE(bell.scallopPhase, fixed.bells[i].scallopPhase);
            EXPECT_NE(bell.driftPhase, fixed.bells[i].driftPhase);
            // What is not seeded stays.
            EXPECT_EQ(bell.tentacleAngles, fixed.bells[i].tentacleAngles);
            EXPECT_EQ(bell.pulseOffset, fixed.bells[i].pulseOffset);
        }
    }
    EXPECT_GT(widest, 0.5);

    JellyGroup again;
    zq::resetBells(again, 77);
    JellyGroup first;
    zq::resetBells(first, 77);
    EXPECT_EQ(jellytest::differenceBetween(first, again), "");
}

// Reseeding with 0 after another seed and an advance must wipe all that went before, so the group
// can't be told from a newly constructed one.
TEST(JellyStart, ReseedZeroEqualsConstructionAndSeedsScrollTheSnow) {
    jellytest::Jellies made;
    jellytest::Jellies reseeded;
    reseeded.reseed(99);
    reseeded.advance(0.25);
    reseeded.reseed(0);
    EXPECT_EQ(jellytest::differenceBetween(made.group, reseeded.group), "");
    EXPECT_EQ(reseeded.snowOffset, 0.0);
    EXPECT_EQ(made.snowOffset, 0.0);

    // The first SplitMix64 draw of the seed.
    for (uint32_t seed : {1u, 4000000000u}) {
        // The seed is widened to 64 bits before the multiplication, so the product wraps at 64
        // bits and not at 32.
        uint64_t z = uint64_t{seed} * 0xD1B54A32D192ED03ull + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // The shift by 11 keeps the top 53 bits, which a double holds exactly, and the scale of
        // 2^-53 brings them into 0 to just below 1. The snow offset is therefore at least 0 and
        // below 1024.
        const double u = double((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
        reseeded.reseed(seed);
        EXPECT_EQ(reseeded.snowOffset, 1024.0 * u);
    }
}

TEST(JellyShapes, ShapeParameterAndOffsetGiveTheRoundness) {
    struct Case {
        double shape, offset, roundness;
    };
    // The rows fit 0.1 + 0.6 * shape + offset, held within 0 and 1. Shape 1 with offset 0.25 gives
    // 0.95, with 0.6 it would give 1.3 and stops at 1, and shape 0 with offset -0.15 would give
    // -0.05 and stops at 0.
    for (const Case c : {Case{1.0, 0.25, 0.95}, Case{1.0, 0.3, 1.0}, Case{1.0, 0.6, 1.0}, Case{0.0, -0.15, 0.0},
                         Case{0.5, 0.0, 0.4}, Case{0.0, 0.1, 0.2}}) {
        JellyGroup group;
        zq::resetBells(group, 0);
        JellyBell& bell = group.bells[0];
        bell.spec.shapeOffset = c.offset;
        const double parameters[6] = {1.0, 2.5, 0.5, 0.5, 0.5, c.shape};
        zq::updateJellyPose(group, bell, parameters);
        EXPECT_NEAR(bell.outerShape.roundness, c.roundness, 1e-12) << c.shape << " + " << c.offset;
        // The inner bell keeps its own roundness and lobes whatever the shape parameter says.
        EXPECT_EQ(bell.innerShape.roundness, 0.3);
        EXPECT_EQ(bell.innerShape.lobes, 4.0);
    }
}

TEST(JellyShapes, RimAndProfileFollowTheSuperformula) {
    for (double b : {0.0, 0.37, 1.0}) {
        const zq::JellyShape shape = zq::makeJellyShape(7, b, 0.3, 0.4, 1.15, 0.12, -0.28, 144, 34);
        for (double phi : {0.0, 0.1, 0.9, 2.0, 4.4, 6.2}) {
            EXPECT_NEAR(zq::jellyRim(shape, phi), rimOf(7, b, 0.4, phi), 1e-12) << b << " " << phi;
            // Taking 3 away makes most of these angles negative, so the profile is tried on both
            // sides of zero.
            EXPECT_NEAR(zq::jellyProfile(shape, phi - 3.0), profileOf(b, phi - 3.0), 1e-12);
        }
    }
    // Roundness 0: the sharpest lobes, q = 9 and p = 14 (at u = pi / 4 the two terms are equal).
    const zq::JellyShape sharp = zq::makeJellyShape(4, 0.0, 0.0, 0.0, 1.15, 0.12, -0.28, 144, 34);
    // Each term is 0.5^4.5, so the sum is 2^-3.5, and the power -1/14 turns that into 2^0.25,
    // about 1.189.
    EXPECT_NEAR(zq::jellyRim(sharp, kPi / 4.0), std::pow(2.0 * std::pow(std::sqrt(0.5), 9.0), -1.0 / 14.0), 1e-14);
}

TEST(JellyShapes, NormalisersAgainstAnIndependentEvaluation) {
    struct Case {
        double lobes, roundness, turn, scale, depth, margin;
        int columns, rows;
    };
    // The cases vary lobes, roundness and turn, and one has a coarser grid with its own scale,
    // depth and margin, so that constants of the larger grid can't slip in unnoticed.
    for (const Case c : {Case{8, 0.4, 1.1, 1.15, 0.12, -0.28, 144, 34}, Case{16, 0.0, 0.2, 1.15, 0.12, -0.28, 144, 34},
                         Case{4, 0.3, 2.5, 0.8, 0.38, -0.1, 96, 20}, Case{6, 1.0, 0.0, 1.15, 0.12, -0.28, 144, 34}}) {
        const zq::JellyShape s = zq::makeJellyShape(c.lobes, c.roundness, 0.7, c.turn, c.scale, c.depth, c.margin,
                                                    c.columns, c.rows);
        // The maxima are taken over the grid's own columns and rows and not over the continuous
        // curve, so a shape's normalisers are tied to its grid size.
        double rimMax = 0.0, profileMax = 0.0;
        for (int k = 0; k < c.columns; ++k)
            rimMax = std::max(rimMax, rimOf(c.lobes, c.roundness, c.turn, 2 * kPi * k / c.columns));
        // Rows run evenly from the margin to 0.02 short of the top, both ends included, hence the
        // division by rows - 1. For 34 rows and margin -0.28 that is -0.28 to about 1.551.
        auto theta = [&](int r) { return c.margin + (kPi / 2 - 0.02 - c.margin) * r / (c.rows - 1); };
        for (int r = 0; r < c.rows; ++r)
            profileMax = std::max(profileMax, profileOf(c.roundness, theta(r)));
        double g = 0.0, h = 0.0;
        for (int k = 0; k < c.columns; ++k) {
            const double phi = 2 * kPi * k / c.columns;
            // Depth says how much of the rim may be cut in: at 0.12 the factor lies between 0.88
            // and 1, and is 1 where the lobe is at its maximum.
            const double rim = 1 - c.depth + c.depth * rimOf(c.lobes, c.roundness, c.turn, phi) / rimMax;
            g = std::max({g, rim * std::abs(std::cos(phi)), rim * std::abs(std::sin(phi))});
        }
        for (int r = 0; r < c.rows; ++r)
            h = std::max(h, profileOf(c.roundness, theta(r)) / profileMax * std::cos(theta(r)));
        EXPECT_NEAR(s.rimMax, rimMax, 1e-12);
        EXPECT_NEAR(s.profileMax, profileMax, 1e-12);
        // A point's sideways reach is a factor of the column times a factor of the row, neither
        // negative, so the widest reach over the grid is the product of the two separate maxima.
        EXPECT_NEAR(s.norm, g * h, 1e-12);
        EXPECT_EQ(s.lobes, c.lobes);
        EXPECT_EQ(s.scallopPhase, 0.7);
    }
}

TEST(JellyShapes, PointsOfARestingBellFillTheUnitWidth) {
    // A bell at rest (no pulse, no contraction) on the outer grid: the normaliser makes its widest
    // point exactly 1 across, and every point lies where the superformula puts it.
    zq::JellyPose rest;
    rest.pulseAmplitude = 0.0;
    rest.contraction = 0.0;
    rest.elongation = 1.0;
    for (double b : {0.0, 0.55, 1.0}) {
        const zq::JellyShape s = zq::makeJellyShape(10, b, 1.3, 0.6, 1.15, 0.12, -0.28, 144, 34);
        double widest = 0.0;
        for (int r = 0; r < 34; ++r) {
            for (int c = 0; c < 144; ++c) {
                const JellyVec p = zq::jellyPoint(s, rest, r, c);
                widest = std::max({widest, std::abs(p[0]), std::abs(p[2])});
                // The width above uses every point, while the full formula is checked only on a
                // scattered few. The factor 7 shifts the chosen column from row to row.
                if ((r * 7 + c) % 97 != 0)
                    continue;
                const double phi = 2 * kPi * c / 144, theta = -0.28 + (kPi / 2 - 0.02 + 0.28) * r / 33.0;
                const double H = profileOf(b, theta) / s.profileMax;
                const double rim = 0.88 + 0.12 * rimOf(10, b, 0.6, phi) / s.rimMax;
                // The scallop's weight is 1 at the margin and fades to 0 at 0.8 above it. It is
                // squared below, so the wave dies out smoothly.
                const double w = std::clamp(1 - (theta + 0.28) / 0.8, 0.0, 1.0);
                // The wave has half as many periods as there are lobes, 5 for 10. It follows the
                // rim's turn of 0.6 and is offset by the scallop phase of 1.3.
                const double y = (1.15 * H * std::sin(theta) + 0.055 * w * w * std::sin(5 * (phi - 0.6) - 1.3)) / s.norm;
                EXPECT_NEAR(p[0], std::cos(phi) * std::cos(theta) * H * rim / s.norm, 1e-12);
                EXPECT_NEAR(p[1], y, 1e-12);
                EXPECT_NEAR(p[2], std::sin(phi) * std::cos(theta) * H * rim / s.norm, 1e-12);
            }
        }
        EXPECT_NEAR(widest, 1.0, 1e-12) << b;
    }
}

TEST(JellyShapes, AContractedBellIsSqueezedMostAtItsMargin) {
    zq::JellyPose rest;
    rest.pulseAmplitude = 0.0;
    // Elongation isn't set here, so the ratio of 1.3 expected below relies on a new pose having an
    // elongation of 1.
    rest.contraction = 0.0;
    zq::JellyPose drawn = rest;
    drawn.contraction = 0.2;
    drawn.asymmetry = 0.0;
    drawn.elongation = 1.3;
    const zq::JellyShape s = zq::makeJellyShape(8, 0.5, 0.0, 0.0, 1.15, 0.12, -0.28, 144, 34);
    // At the margin (row 0) the rim spring alone acts: squeeze = 1 - 1.0 * 0.2.
    const JellyVec a = zq::jellyPoint(s, rest, 0, 20), b = zq::jellyPoint(s, drawn, 0, 20);
    EXPECT_NEAR(b[0], 0.8 * a[0], 1e-12);
    EXPECT_NEAR(b[2], 0.8 * a[2], 1e-12);
    EXPECT_NEAR(b[1], 1.3 * a[1], 1e-12);
    // From d = 0.3 up (row 10 and above) the rim spring no longer reaches.
    const JellyVec c = zq::jellyPoint(s, rest, 12, 20), d = zq::jellyPoint(s, drawn, 12, 20);
    EXPECT_NEAR(d[0], c[0], 1e-12);
}

TEST(JellyPulse, RisesToOneAndFallsBackByTheTable) {
    struct Case {
        double L, pulse;
    };
    // The pulse climbs from 0 to 1 over the first 0.19 of the cycle, passes 0.5 halfway up, is
    // back at 0 by 0.64 and rests there until the cycle ends.
    for (const Case c : {Case{0.0, 0.0}, Case{0.095, 0.5}, Case{0.19, 1.0}, Case{0.64, 0.0}, Case{0.8, 0.0},
                         Case{0.999, 0.0}}) {
        EXPECT_NEAR(zq::jellyPulse(c.L), c.pulse, 1e-12) << c.L;
    }
    double last = -1.0;
    for (double L = 0.0; L <= 0.19; L += 0.01) {
        EXPECT_GE(zq::jellyPulse(L), last);
        last = zq::jellyPulse(L);
    }
    // The variable last carries over from the rise, so the first falling sample is held against
    // the last rising one.
    for (double L = 0.2; L < 0.64; L += 0.01) {
        EXPECT_LE(zq::jellyPulse(L), last);
        last = zq::jellyPulse(L);
    }
}

TEST(JellyPose, PoseFollowsTheBarPaceAndTilt) {
    JellyGroup group;
    zq::resetBells(group, 0);
    JellyBell& bell = group.bells[2]; // beat slot 1
    group.beat = 1.5;
    bell.pitch = 0.1;
    bell.roll = -0.2;
    bell.vigour = 2.0;
    const double parameters[6] = {0.6, 2.5, 0.5, 0.5, 0.5, 0.5};
    zq::updateJellyPose(group, bell, parameters);
    // Beat 1.5 is half a beat past slot 1, and a quarter of that gives 0.125 of a cycle before the
    // bell's own offset is taken off. The floor below wraps a negative phase back into 0 to 1.
    const double phase = 0.5 * 0.25 - bell.pulseOffset;
    EXPECT_NEAR(bell.pose.pulsePhase, phase - std::floor(phase), 1e-12);
    // The first parameter scales the amplitude: 0.2 * 0.6 * 1.15 = 0.138. A vigour of 2.0 is
    // expected to count as a factor of 1.15, not 2.
    EXPECT_NEAR(bell.pose.pulseAmplitude, 0.2 * 0.6 * 1.15, 1e-12);
    // The rotation is orthonormal and its column 1 (the axis) leans by pitch + 0.25 and roll.
    const auto& m = bell.pose.rotation;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double dot = 0.0;
            // Columns i and j are multiplied together: 1 with themselves and 0 with each other
            // means the matrix turns the bell without stretching it.
            for (int k = 0; k < 3; ++k)
                dot += m[k][i] * m[k][j];
            EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-12);
        }
    // The pitch of 0.1 adds to the fixed tilt of 0.25, which is where 0.35 comes from.
    EXPECT_NEAR(m[1][1], std::cos(-0.2) * std::cos(0.35), 1e-12);
    EXPECT_NEAR(m[2][1], std::sin(0.35), 1e-12);

    // No pace, no contraction: the bell rests open at its natural height.
    const double still[6] = {0.0, 2.5, 0.5, 0.5, 0.5, 0.5};
    // Contraction is kept in the bell and not derived from the parameters, so it has to be cleared
    // by hand before the pose is made again.
    bell.contraction = 0.0;
    zq::updateJellyPose(group, bell, still);
    EXPECT_EQ(bell.pose.pulseAmplitude, 0.0);
    EXPECT_EQ(bell.pose.openness, 1.0);
    // The root of 1.3225 is 1.15, so the expected elongation is 1.
    EXPECT_NEAR(bell.pose.elongation, std::sqrt(1.3225) / 1.15, 1e-12);
    EXPECT_EQ(bell.pose.calm, 0.5);
}

} // namespace
