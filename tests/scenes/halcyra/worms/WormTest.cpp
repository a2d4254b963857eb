// One worm: its swimming, its trail, its body and its birth.
#include "scenes/halcyra/worms/Worm.h"
#include "scenes/halcyra/worms/WormField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using zq::Worm;
using zq::WormVec3;

void expectNear(WormVec3 a, WormVec3 b, double tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Exact equality on purpose: it is used where a value must be copied or left alone, not merely
// come out close. A NaN on either side makes it false.
bool sameVec(WormVec3 a, WormVec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Compares two worms field by field and bit for bit, apart from the sign of zero. A field left out
// of this list could change in a swim, or differ between two births, without a test noticing, so
// new state in Worm belongs here too.
bool sameWorm(const Worm& a, const Worm& b)
{
    if (a.trail.size() != b.trail.size())
        return false;
    for (size_t i = 0; i < a.trail.size(); ++i)
        if (a.trail[i].travelled != b.trail[i].travelled || !sameVec(a.trail[i].position, b.trail[i].position)
            || !sameVec(a.trail[i].side, b.trail[i].side) || !sameVec(a.trail[i].top, b.trail[i].top))
            return false;
    return a.id == b.id && a.colour == b.colour && a.length == b.length && a.thickness == b.thickness
           && a.bendSeconds == b.bendSeconds && a.twistSeconds == b.twistSeconds && a.twistBias == b.twistBias
           && sameVec(a.home, b.home) && a.born == b.born && sameVec(a.heading, b.heading)
           && sameVec(a.side, b.side) && sameVec(a.top, b.top) && sameVec(a.position, b.position)
           && a.travelled == b.travelled && a.waveAngle == b.waveAngle && sameVec(a.centre, b.centre)
           && a.bendFast == b.bendFast && a.bendSlow == b.bendSlow && a.twistFast == b.twistFast
           && a.twistSlow == b.twistSlow && a.dying == b.dying && a.dyingTime == b.dyingTime && a.age == b.age;
}

// A worm at its defaults, with only a length, sits at the origin with heading +x, side +y and top
// +z, which is what makes the expected vectors below simple.
Worm plainWorm()
{
    Worm w;
    w.length = 4.5;
    return w;
}

TEST(WormSwim, TurnsAboutItsTopAndMovesAlongTheArc)
{
    Worm w = plainWorm();
    // One second at speed 0.8 covers 0.8 units, and a bend of 1 radian per unit turns the heading
    // by 0.8 radians from +x towards the side.
    w.swim(1.0, 0.8, 1.0, 0.0);
    expectNear(w.heading, {std::cos(0.8), std::sin(0.8), 0.0}, 1e-12);
    expectNear(w.side, {-std::sin(0.8), std::cos(0.8), 0.0}, 1e-12);
    expectNear(w.top, {0.0, 0.0, 1.0}, 1e-12);
    // The true arc ends at (sin 0.8, 1 - cos 0.8) = (0.71736, 0.30329). Eight steps of 0.1, each
    // along the mean of the heading before and after it, fall short by about one part in 1200,
    // which gives these numbers.
    expectNear(w.position, {0.71676, 0.30304, 0.0}, 1e-5);
    EXPECT_NEAR(w.travelled, 0.8, 1e-12);
    // One trail point per step of 0.1. The first is stored after the first step, so the trail
    // starts at 0.1 and not at 0.
    ASSERT_EQ(w.trail.size(), 8u);
    EXPECT_NEAR(w.trail.front().travelled, 0.1, 1e-12);
    EXPECT_TRUE(sameVec(w.trail.back().position, w.position));

    // Twisting alone rolls the worm about its heading and leaves it on a straight line.
    Worm roll = plainWorm();
    roll.swim(1.0, 0.8, 0.0, 1.0);
    expectNear(roll.heading, {1.0, 0.0, 0.0}, 1e-12);
    expectNear(roll.position, {0.8, 0.0, 0.0}, 1e-12);
    expectNear(roll.side, {0.0, std::cos(0.8), std::sin(0.8)}, 1e-12);
}

TEST(WormSwim, NoDistanceChangesNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Pairs of seconds and speed. Zero, negative and NaN each have to leave the worm alone; NaN
    // needs its own cases because it compares false with everything, so a plain test for "not
    // above zero" written as <= 0 would let it through.
    const double cases[][2] = {{0.0, 0.8}, {1.0, 0.0}, {1.0, -0.5}, {-1.0, 0.8}, {nan, 0.8}, {1.0, nan}};
    Worm swum = plainWorm();
    // Swims first, so that there is a trail, a turned frame and a travelled distance that an
    // unwanted change could spoil.
    swum.swim(1.0, 0.8, 0.7, 0.2);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1]);
        Worm w = swum;
        w.swim(c[0], c[1], 0.7, 0.2);
        EXPECT_TRUE(sameWorm(w, swum));
    }
}

TEST(WormSwim, TrailKeepsJustOverOneBodyLengthAndAPoint)
{
    Worm w = plainWorm();
    for (int i = 0; i < 400; ++i) {
        w.swim(1.0 / 30.0, 0.9, 0.8, 0.3);
        // The distance the trail must still reach back to: one body length behind the head and
        // half a unit to spare.
        const double keep = w.travelled - w.length - 0.5;
        if (w.trail.size() > 2) {
            // At most one point may be older than that limit. Together with the check on the front
            // point below, it means the trail is trimmed to the point just before the limit and no
            // further.
            ASSERT_GE(w.trail[1].travelled, keep);
        }
        // The first point is stored a step after the start, not at 0, so the front can be expected
        // to reach the limit only a little later than travelled = length + 0.5; hence 0.6.
        if (w.travelled > w.length + 0.6) {
            ASSERT_LE(w.trail.front().travelled, keep);
        }
        for (size_t k = 1; k < w.trail.size(); ++k)
            ASSERT_GE(w.trail[k].travelled - w.trail[k - 1].travelled, 0.01 - 1e-12);
        // Four hundred small rotations must not let the frame drift out of square or change its
        // length.
        ASSERT_NEAR(zq::dot(w.heading, w.side), 0.0, 1e-12);
        ASSERT_NEAR(zq::length(w.top), 1.0, 1e-12);
    }
    // Each call swims 0.03 units, so the loop covers about 12, well past 5.0, and the checks on a
    // full trail have really run.
    EXPECT_GT(w.travelled, w.length + 0.5);
}

TEST(WormTrail, SampledWithinItsEnds)
{
    Worm w = plainWorm();
    // With no trail yet, trailAt gives the worm's present pose, whatever distance is asked for.
    w.travelled = 2.0;
    w.position = {1.0, 2.0, 3.0};
    const zq::WormTrailPoint present = w.trailAt(5.0);
    EXPECT_EQ(present.travelled, 2.0);
    EXPECT_TRUE(sameVec(present.position, w.position));
    EXPECT_TRUE(sameVec(present.top, w.top));

    // Uneven gaps of one and two units show that the blend goes by distance travelled and not by
    // position in the list.
    w.trail = {{1.0, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}},
               {2.0, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}},
               {4.0, {1.0, 2.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, -1.0, 0.0}}};
    // Distances before the first point or after the last give that end point; nothing is
    // extrapolated.
    EXPECT_EQ(w.trailAt(0.5).position.x, 0.0);
    EXPECT_EQ(w.trailAt(1.0).position.x, 0.0);
    EXPECT_EQ(w.trailAt(9.0).position.y, 2.0);
    const zq::WormTrailPoint p = w.trailAt(3.5);
    EXPECT_DOUBLE_EQ(p.travelled, 3.5);
    expectNear(p.position, {1.0, 1.5, 0.0}, 1e-15);
    // 3.5 is three quarters of the way from 2 to 4. Side and top are blended with the same weights
    // and not made unit length again: this side is about 0.79 long, so callers needing a direction
    // must normalise it.
    expectNear(p.side, {0.0, 0.25, 0.75}, 1e-15);
    expectNear(p.top, {0.0, -0.75, 0.25}, 1e-15);
    expectNear(w.trailAt(1.5).position, {0.5, 0.0, 0.0}, 1e-15);
}

TEST(WormBody, LiesOnTheTrailShakenAlongTheWaveDirection)
{
    Worm w = plainWorm();
    w.waveAngle = 0.6;
    // Four units swum against a body of 4.5 leaves the tail asking for distances before the trail
    // begins, so the clamp to the oldest point is exercised as well.
    for (int i = 0; i < 120; ++i)
        w.swim(1.0 / 30.0, 1.0, 0.9, 0.25);

    const zq::WormBody still = zq::wormBody(w, 1.3, 0.0);
    EXPECT_TRUE(sameVec(still[0], w.trail.back().position));
    // Point 0 is the head and c = i / 63 runs to 1 at the tail, each point lying c body lengths
    // behind the head.
    for (int i = 0; i < zq::kWormBodyPoints; ++i)
        ASSERT_TRUE(sameVec(still[i], w.trailAt(w.travelled - i / 63.0 * w.length).position)) << i;

    // Shaken, each point moves by the wave's height at it, across the trail.
    const double amplitude = 0.12;
    const zq::WormBody shaken = zq::wormBody(w, 1.3, amplitude);
    for (int i = 0; i < zq::kWormBodyPoints; ++i) {
        const double c = i / 63.0;
        // At the head, phase 1.3 gives sin(2 pi x 0.65), about -0.81, so it moves by about -0.097.
        // The body holds 1.15 waves from head to tail.
        const double wave = amplitude * std::sin(2.0 * std::numbers::pi * (1.3 / 2.0 - 1.15 * c));
        const WormVec3 offset = shaken[i] - still[i];
        ASSERT_NEAR(zq::length(offset), std::abs(wave), 1e-9) << i;
        const zq::WormTrailPoint p = w.trailAt(w.travelled - c * w.length);
        // waveAngle turns the shake from the side (0) towards the top (a quarter turn).
        const WormVec3 direction = zq::normalised(std::sin(0.6) * p.top + std::cos(0.6) * p.side);
        ASSERT_NEAR(zq::dot(offset, direction), wave, 1e-9) << i;
    }
    // The wave wraps with the phase: 0 and 6 give the same body.
    EXPECT_NEAR(zq::wormBody(w, 0.0, amplitude)[17].x, zq::wormBody(w, 6.0, amplitude)[17].x, 1e-12);
}

TEST(WormBirth, SameGeneratorSameWormSwumAheadOfItsBody)
{
    zq::WormField a(0x6F726D73, 1, 0x6F726D64);
    // The second argument differs on purpose: the worms must depend on the spawn and path
    // generators alone.
    zq::WormField b(0x6F726D73, 2, 0x6F726D64);
    a.phase = b.phase = 2.5;
    for (double x : {10.0, 25.0, 40.0}) {
        a.spawnWorm(x);
        b.spawnWorm(x);
    }
    ASSERT_EQ(a.worms.size(), 3u);
    // A birth takes 22 draws, so three move the state by 66 steps. Adding or dropping a draw would
    // change every worm born after it.
    EXPECT_EQ(a.spawnRng, 0x6F726D73 + 3 * 22 * zq::worms::kGamma);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Worm& w = a.worms[i];
        EXPECT_TRUE(sameWorm(w, b.worms[i]));
        EXPECT_EQ(w.id, static_cast<int32_t>(i));
        EXPECT_GE(w.colour, 0);
        EXPECT_LE(w.colour, 3);
        EXPECT_GE(w.length, 4.2);
        EXPECT_LT(w.length, 5.0);
        EXPECT_GE(w.thickness, 0.2);
        EXPECT_LT(w.thickness, 0.25);
        // The bias may have either sign but stays at least 0.12 from zero, so no worm is born
        // without a lean to one side.
        EXPECT_GE(std::abs(w.twistBias), 0.12);
        EXPECT_LT(std::abs(w.twistBias), 0.25);
        EXPECT_GE(w.waveAngle, 0.0);
        EXPECT_LT(w.waveAngle, 2.0 * std::numbers::pi);
        EXPECT_EQ(w.bendSlow, 0.5);
        EXPECT_EQ(w.age, 0.0);
        EXPECT_FALSE(w.dying);
        // Swum 1.6 lengths before it shows, so its body never reaches past its trail.
        EXPECT_GE(w.travelled, 1.6 * w.length);
        // The swim before showing goes in small steps and stops at the first one past the goal: a
        // worm 4.5 long ends between 7.2 and 7.23.
        EXPECT_LT(w.travelled, 1.6 * w.length + 0.03);
        EXPECT_LT(w.trail.front().travelled, w.travelled - w.length);
        EXPECT_NEAR(zq::dot(w.heading, w.side), 0.0, 1e-12);
        expectNear(zq::cross(w.heading, w.side), w.top, 1e-12);
        // Home lies on a ring 4.5 to 11 units around the path just ahead of where it was placed.
        const WormVec3 centre = a.path.at(w.born + 4.0);
        const double r = zq::length(w.home - centre);
        EXPECT_GE(r, 4.5 - 1e-9);
        EXPECT_LT(r, 11.0);
        // The path's direction at the centre, from points half a unit either side of it. Home must
        // lie square to it, that is, in the plane of the ring.
        const WormVec3 along = zq::normalised(a.path.at(w.born + 4.5) - a.path.at(w.born + 3.5));
        EXPECT_NEAR(zq::dot(w.home - centre, along), 0.0, 1e-9);
        // The centre is taken from the body at rest, with no wave, so it does not tremble with the
        // phase.
        expectNear(w.centre, zq::bodyCentre(zq::wormBody(w, 2.5, 0.0)), 1e-15);
    }
    // Another generator state, another worm.
    zq::WormField c(0x6F726D74, 1, 0x6F726D64);
    c.spawnWorm(10.0);
    EXPECT_FALSE(sameVec(c.worms[0].heading, a.worms[0].heading));
}

} // namespace
