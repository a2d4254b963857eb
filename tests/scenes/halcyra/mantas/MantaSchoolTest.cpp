// The mantas' school: its start for a seed, the sub-steps, the moving snow, the motion at rest and
// the pull toward a heard beat.

#include "scenes/halcyra/mantas/MantasScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using zq::MantaSchool;
using zq::kMantas;

// Stands in for the scene without a render device: making it always succeeds and drawing does
// nothing, so these tests drive advance, reseed and hear and read the school they leave behind.
struct Mantas : zq::MantasScene {
    bool make(const orv::EffectSetup&) override { return true; }
    void drawFinal(const orv::FinalDraw&) override {}
};

// Every field bit for bit; `what` names the first difference.
bool sameSchool(const MantaSchool& a, const MantaSchool& b, bool withSizes, std::string* what = nullptr) {
    // Returns false so that the macro below can name the field and leave sameSchool in one
    // statement; a null `what` just skips the name.
    auto differ = [&](const char* name) {
        if (what)
            *what = name;
        return false;
    };
// Compares bytes, not values: a NaN equals the same NaN, while 0.0 and -0.0 count as different.
// For an array field, sizeof covers the whole array. The return leaves sameSchool itself, so the
// first field that differs is the one named.
#define SAME(field)                                                                                                    \
    if (std::memcmp(&a.field, &b.field, sizeof(a.field)) != 0)                                                         \
        return differ(#field);
    SAME(position) SAME(heading) SAME(turnRate) SAME(climb) SAME(speed) SAME(pitch) SAME(roll) SAME(orbitPhase)
    SAME(wanderA) SAME(wanderB) SAME(beatClock) SAME(beatBoost) SAME(noseAngle) SAME(paceGlow) SAME(rise)
    SAME(riseSmooth) SAME(flowPhase) SAME(distance) SAME(bubbleClock) SAME(closestRatio) SAME(sources)
    if (withSizes) {
        // These follow from the picture's shape, so callers comparing schools under different
        // picture sizes leave them out.
        SAME(extentX) SAME(extentY) SAME(snowMoving)
    }
#undef SAME
    // The sizes must be compared first, or memcmp could read past the end of the shorter snow.
    if (a.snow.size() != b.snow.size() ||
        std::memcmp(a.snow.data(), b.snow.data(), a.snow.size() * sizeof(zq::SnowPoint)) != 0)
        return differ("snow");
    return true;
}

bool allFinite(const MantaSchool& s) {
    for (int i = 0; i < kMantas; ++i) {
        for (double v : {s.position[i][0], s.position[i][1], s.position[i][2], s.heading[i], s.turnRate[i],
                         s.climb[i], s.speed[i], s.pitch[i], s.roll[i]})
            if (!std::isfinite(v))
                return false;
    }
    return std::isfinite(s.closestRatio);
}

TEST(MantaStart, ReseedZeroIsTheConstructedSchoolButForTheSizes) {
    const Mantas fresh;
    Mantas scene;
    // A wide picture changes the extents and the moving snow, which a reseed keeps.
    scene.size = {2560, 720};
    // The advance is what carries the picture size into the school. At 2560x720 the picture is
    // twice as wide as 16:9, hence the extent 2.0 by 1.0 below and 8400 moving flecks, twice the
    // 4200 of 16:9.
    scene.advance(0.5);
    scene.reseed(0);
    std::string what;
    EXPECT_TRUE(sameSchool(scene.school, fresh.school, false, &what)) << what;
    EXPECT_EQ(scene.school.extentX, 2.0);
    EXPECT_EQ(scene.school.extentY, 1.0);
    EXPECT_EQ(scene.school.snowMoving, 8400);
    // With the sizes included the schools must differ, which shows that the reseed kept the wide
    // extents.
    EXPECT_FALSE(sameSchool(scene.school, fresh.school, true));

    Mantas again;
    again.size = scene.size;
    again.advance(0.5);
    again.reseed(0);
    EXPECT_TRUE(sameSchool(scene.school, again.school, true, &what)) << what;
    // The warmed-up start: the mantas moved off their home points, the clocks did not.
    EXPECT_EQ(fresh.school.beatClock, 0.0);
    EXPECT_EQ(fresh.school.bubbleClock, 0.0);
    EXPECT_NE(fresh.school.position[0][0], zq::mantaTable[0].x);
    // The starting value, far above the ratios met in motion; the warm-up leaves no trace in it.
    EXPECT_EQ(fresh.school.closestRatio, 1e9);
    EXPECT_EQ(fresh.school.snow.size(), 12000u);
}

TEST(MantaStart, SeedsRunAheadUpToNinetySeconds) {
    uint32_t tiny = 0;
    double longest = 0.0;
    // Seed 0 is the fixed start and is left out, which also frees 0 to mean "none found yet" in
    // `tiny`.
    for (uint32_t seed = 1; seed < 20000; ++seed) {
        const double t = zq::mantaRunAhead(seed);
        ASSERT_GE(t, 0.0);
        ASSERT_LT(t, 90.0);
        longest = std::max(longest, t);
        if (!tiny && t < 1.0 / 30.0)
            tiny = seed;
    }
    // Together with the bounds in the loop this shows that the seeds use nearly the whole range,
    // not just a part of it.
    EXPECT_GT(longest, 89.0);
    ASSERT_NE(tiny, 0u);

    // A run-ahead below a thirtieth of a second is one sub-step of all of it.
    Mantas scene;
    scene.reseed(tiny);
    // Rebuilds by hand what the reseed should do: the start, one step of the whole run-ahead, then
    // the closest ratio set back. The extents are 1.0 because this scene has never been advanced
    // with another picture size.
    MantaSchool expected;
    zq::startSchool(expected);
    zq::stepSchool(expected, zq::mantaRunAhead(tiny), scene.readValues(), 1.0, 1.0);
    expected.closestRatio = 1e9;
    std::string what;
    EXPECT_TRUE(sameSchool(scene.school, expected, true, &what)) << what;

    // Two reseeds with one seed agree; another seed moves the clocks and the snow.
    Mantas other;
    other.reseed(12345);
    // This scene was already reseeded with `tiny` and the other is new, so equality also shows
    // that nothing of the earlier state survives a reseed.
    scene.reseed(12345);
    EXPECT_TRUE(sameSchool(scene.school, other.school, true, &what)) << what;
    EXPECT_GT(other.school.beatClock + other.school.bubbleClock, 0.0);
}

// The number of sub-steps is rounded up and the time shared equally: 0.05 s is 1.5 thirtieths, so
// two steps of 0.025 s, and 0.25 s is 7.5, so eight of 0.03125 s. Exact multiples such as 0.1 s
// must not gain an extra step. The comparison is bit for bit, so the order of the arithmetic
// matters too.
TEST(MantaSteps, LongStepsSplitIntoThirtiethsOfASecond) {
    struct Case {
        double dt;
        int steps;
    };
    for (const Case c : {Case{0.1, 3}, Case{1.0 / 30.0, 1}, Case{0.05, 2}, Case{0.25, 8}}) {
        MantaSchool whole, parts;
        zq::startSchool(whole);
        zq::startSchool(parts);
        zq::advanceSchool(whole, c.dt, {}, 1.0, 1.0);
        for (int k = 0; k < c.steps; ++k)
            zq::stepSchool(parts, c.dt / c.steps, {}, 1.0, 1.0);
        std::string what;
        EXPECT_TRUE(sameSchool(whole, parts, true, &what)) << c.dt << ": " << what;
    }
}

TEST(MantaSteps, NoTimeMovesOnlyTheSnowCount) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double dt : {0.0, nan}) {
        Mantas scene;
        scene.size = {1920, 1200};
        const MantaSchool before = scene.school;
        scene.advance(dt);
        std::string what;
        EXPECT_TRUE(sameSchool(scene.school, before, false, &what)) << what;
        // Checked by itself because the comparison above leaves out the sizes.
        EXPECT_EQ(scene.school.extentX, before.extentX);
        EXPECT_EQ(scene.school.snowMoving, 4667);
    }
    // Nor does a step that is negative or infinite, nor a NaN value or extent turn the school NaN.
    MantaSchool school;
    zq::startSchool(school);
    const MantaSchool before = school;
    zq::advanceSchool(school, -1.0, {}, 1.0, 1.0);
    zq::advanceSchool(school, std::numeric_limits<double>::infinity(), {}, 1.0, 1.0);
    EXPECT_TRUE(sameSchool(school, before, true));
    // NaN values and extents must act as the defaults, so the result is compared with a school
    // advanced with default values and extents of 1.0.
    zq::advanceSchool(school, 0.1, {nan, nan, nan, nan, nan}, nan, nan);
    MantaSchool defaults = before;
    zq::advanceSchool(defaults, 0.1, {}, 1.0, 1.0);
    std::string what;
    EXPECT_TRUE(sameSchool(school, defaults, true, &what)) << what;
}

// The count grows with how far the shape departs from 16:9, either way, and stops at the 12000
// flecks there are. For 1920x1200 the ratio is 1.7778 / 1.6 = 1.1111, and 4200 times that is
// 4666.7, giving 4667.
TEST(MantaSteps, MovingSnowFollowsThePictureShape) {
    struct Case {
        double width, height;
        int32_t moving;
    };
    for (const Case c : {Case{1920, 1080, 4200}, Case{1280, 720, 4200}, Case{1920, 1200, 4667},
                         Case{1080, 1920, 12000}, Case{20000, 1080, 12000}})
        EXPECT_EQ(Mantas::movingSnow(c.width, c.height), c.moving) << c.width << " x " << c.height;

    Mantas scene;
    scene.size = {1920, 1200};
    scene.advance(1.0 / 60.0);
    EXPECT_EQ(scene.school.extentX, 1.0);
    // Scaled to 1280 wide, 1920x1200 is 800 high, against 720 for 16:9.
    EXPECT_DOUBLE_EQ(scene.school.extentY, 800.0 / 720.0);
    // Only the moving flecks move.
    const Mantas fresh;
    // With 4667 moving, index 4666 is the last fleck that moves and 4667 the first that stays.
    EXPECT_NE(scene.school.snow[4666].depth, fresh.school.snow[4666].depth);
    EXPECT_EQ(scene.school.snow[4667].depth, fresh.school.snow[4667].depth);
}

TEST(MantaMotion, AtPaceZeroTheSchoolComesToRestButTheBeatRuns) {
    MantaSchool school;
    zq::startSchool(school);
    // A turn to start from, so that the strict check on manta 3 below has something to see fade.
    school.turnRate[3] = 0.3;
    const MantaSchool before = school;
    zq::MantaValues still;
    still.pace = 0.0;
    still.beats = 2.0;
    zq::advanceSchool(school, 1.0 / 30.0, still, 1.0, 1.0);

    for (int i = 0; i < kMantas; ++i) {
        EXPECT_LT(school.speed[i], before.speed[i]) << i;
        EXPECT_GE(school.speed[i], 0.0) << i;
        EXPECT_LE(std::abs(school.turnRate[i]), std::abs(before.turnRate[i])) << i;
        // Exact equality is meant here and for the clocks below: at pace zero they must not creep
        // by even a rounding error.
        EXPECT_EQ(school.orbitPhase[i], before.orbitPhase[i]) << i;
    }
    EXPECT_LT(std::abs(school.turnRate[3]), 0.3);
    EXPECT_EQ(school.wanderA, before.wanderA);
    EXPECT_EQ(school.wanderB, before.wanderB);
    EXPECT_EQ(school.flowPhase, before.flowPhase);
    EXPECT_EQ(school.bubbleClock, before.bubbleClock);
    EXPECT_EQ(school.distance, before.distance);
    EXPECT_EQ(std::memcmp(school.sources, before.sources, sizeof(school.sources)), 0);
    EXPECT_EQ(school.paceGlow, 0.0);
    // The beat clock counts beats, so 2 beats a second for a thirtieth of a second add 2/30,
    // whatever the pace.
    EXPECT_DOUBLE_EQ(school.beatClock, 2.0 / 30.0);

    // Long at rest, the speeds and turns die away.
    zq::advanceSchool(school, 60.0, still, 1.0, 1.0);
    for (int i = 0; i < kMantas; ++i) {
        EXPECT_LT(school.speed[i], 1e-6) << i;
        EXPECT_LT(std::abs(school.turnRate[i]), 1e-6) << i;
    }
}

// The boost is 0.3 per beat of difference, taken the short way round the wrap. Heard 3.9 against
// 0.1 is 3.8 ahead but counts as 0.2 behind, giving -0.06; 7.9 gives the same. Heard 1.5 against
// 1.0 is 0.5 ahead, giving 0.15.
TEST(MantaMotion, TheBeatClockIsPulledTowardTheHeardBeat) {
    struct Case {
        double heard, clock, boost;
    };
    for (const Case c : {Case{3.9, 0.1, -0.06}, Case{0.1, 3.9, 0.06}, Case{7.9, 0.1, -0.06}, Case{1.5, 1.0, 0.15},
                         Case{0.5, 1.0, -0.15}, Case{2.0, 2.0, 0.0}}) {
        MantaSchool school;
        school.beatClock = c.clock;
        zq::followBeat(school, c.heard, 1.0 / 60.0);
        EXPECT_NEAR(school.beatBoost, c.boost, 1e-12) << c.heard << " against " << c.clock;
    }
    MantaSchool school;
    school.beatClock = 0.1;
    // A nonzero boost shows that a NaN beat or a step of no time leaves it alone, rather than
    // clearing it.
    school.beatBoost = 0.01;
    zq::followBeat(school, std::numeric_limits<double>::quiet_NaN(), 1.0 / 60.0);
    zq::followBeat(school, 3.9, 0.0);
    EXPECT_EQ(school.beatBoost, 0.01);

    // The boost speeds the clock and fades with a time constant of two seconds.
    school.beatClock = 0.0;
    school.beatBoost = 0.1;
    zq::MantaValues values;
    values.beats = 2.0;
    // The clock uses the boost from before the fade: 0.02 s at 2 beats a second, sped up by 1.1,
    // is 0.044 beats. Then the boost falls by exp(-0.02 / 2), to about 0.099.
    zq::stepSchool(school, 0.02, values, 1.0, 1.0);
    EXPECT_DOUBLE_EQ(school.beatClock, 0.02 * 1.1 * 2.0);
    EXPECT_DOUBLE_EQ(school.beatBoost, 0.1 * std::exp(-0.01));
}

TEST(MantaMotion, MantasAtOnePointStayFinite) {
    MantaSchool school;
    zq::startSchool(school);
    // Three mantas at one point have no direction between them, so a division by their distance
    // would spread NaN through the school.
    for (int c = 0; c < 3; ++c) {
        school.position[1][c] = school.position[0][c];
        school.position[2][c] = school.position[0][c];
    }
    zq::steerSchool(school, 1.0 / 30.0, 1.446, -0.68, 0.0, 1.27, 0.0, 1.0);
    EXPECT_TRUE(allFinite(school));
    zq::advanceSchool(school, 5.0, {}, 1.0, 1.0);
    EXPECT_TRUE(allFinite(school));
    // The overlap push-out parts them again.
    EXPECT_GT(zq::mantaDistance(school, 0, 1), 0.5);
}

TEST(MantaMotion, TheSchoolStaysInPlaceAndApartOverAMinute) {
    Mantas scene;
    scene.size = {1920, 1080};
    for (int k = 0; k < 3600; ++k)
        scene.advance(1.0 / 60.0);
    const MantaSchool& s = scene.school;
    ASSERT_TRUE(allFinite(s));
    for (int i = 0; i < kMantas; ++i) {
        const zq::MantaRow& row = zq::mantaTable[i];
        // Measured level with the ground plane, x and z, from the manta's home point; height is
        // not bounded here.
        EXPECT_LT(std::hypot(s.position[i][0] - row.x, s.position[i][2] - row.z), 3.0 * row.orbitRadius + 6.0) << i;
        // Headings are kept in a half-open turn: -pi may occur, pi may not.
        EXPECT_GE(s.heading[i], -M_PI);
        EXPECT_LT(s.heading[i], M_PI);
    }
    // The ratio starts at 1e9, so a lower value proves that it was measured during the run, and
    // the lower bound that no pair came too close.
    EXPECT_GT(s.closestRatio, 0.5);
    EXPECT_LT(s.closestRatio, 1e9);
}

TEST(MantaHearing, SoundSetsTargetsWithinTheirRows) {
    Mantas scene;
    std::vector<float> spectrum(64, 0.5f), samples(256, 0.25f);
    orv::FrameInput input;
    input.spectrum = spectrum;
    input.samples = samples;
    input.beatPeriod = 0.4;
    input.dt = 1.0 / 60.0;
    for (int k = 0; k < 30; ++k)
        scene.hear(input);
    const auto& p = scene.parameters;
    for (size_t row = 0; row < p.rows.size(); ++row) {
        EXPECT_GE(p.targets[row], p.rows[row].minimum) << row;
        EXPECT_LE(p.targets[row], p.rows[row].maximum) << row;
    }
    // The sound moves the parameter targets; the input gives a beat period but sets no beat
    // position, and the clock's boost stays exactly zero.
    EXPECT_EQ(scene.school.beatBoost, 0.0);
}

} // namespace
