// The field: its first fill, its step, the count it keeps, the worms it lets fade and go, and where
// the eye looks.
#include "scenes/halcyra/worms/WormField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using zq::Worm;
using zq::WormField;
using zq::WormLevels;
using zq::WormVec3;

// The same three constants each time, so every test starts from the same field and exact
// expectations can hold.
WormField freshField() { return WormField(0x6F726D73, 0x6F723778, 0x6F726D64); }

// Levels that stay constant from step to step. The bend of 0.5 equals a fresh field's bendLevel,
// so stepping with it leaves that level where it was; a speed of 0 stops the eye but not the
// worms.
WormLevels plain(float speed = 0.6f)
{
    WormLevels l;
    std::fill(std::begin(l.swim), std::end(l.swim), 0.5f);
    l.bend = 0.5f;
    l.twist = 0.1f;
    l.speed = speed;
    l.phase = 1.5f;
    return l;
}

// Fading worms stay in the vector until they go, so this can be less than worms.size(): 100
// against 110 while ten of them fade.
int aliveCount(const WormField& f)
{
    return static_cast<int>(std::count_if(f.worms.begin(), f.worms.end(), [](const Worm& w) { return !w.dying; }));
}

bool sameVec(WormVec3 a, WormVec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Everything a step could touch.
bool sameField(const WormField& a, const WormField& b)
{
    // The sizes come first because the loop and the memcmp below use a's sizes to read from b.
    if (a.worms.size() != b.worms.size() || a.motes.size() != b.motes.size()
        || a.path.samples.size() != b.path.samples.size())
        return false;
    for (size_t i = 0; i < a.worms.size(); ++i) {
        const Worm& x = a.worms[i];
        const Worm& y = b.worms[i];
        if (x.id != y.id || x.travelled != y.travelled || !sameVec(x.position, y.position)
            || !sameVec(x.centre, y.centre) || x.age != y.age || x.dying != y.dying || x.dyingTime != y.dyingTime
            || x.bendSlow != y.bendSlow || x.twistSlow != y.twistSlow || x.trail.size() != y.trail.size())
            return false;
    }
    // The view size and focal length are left out on purpose: a later prepare may change them and
    // the field must still count as the same.
    return a.spawnRng == b.spawnRng && a.moteRng == b.moteRng && a.path.rng == b.path.rng
           && std::memcmp(a.motes.data(), b.motes.data(), a.motes.size() * sizeof(zq::WormMote)) == 0
           && sameVec(a.eye, b.eye) && sameVec(a.look, b.look) && sameVec(a.forward, b.forward)
           && a.eyeParam == b.eyeParam && a.phase == b.phase && a.slowAngle == b.slowAngle
           && a.bendLevel == b.bendLevel && a.nextId == b.nextId && a.prepared == b.prepared;
}

TEST(WormField, FreshFieldStartsEmpty)
{
    const WormField f = freshField();
    EXPECT_EQ(f.path.points.size(), 1u);
    EXPECT_TRUE(f.worms.empty());
    EXPECT_TRUE(f.motes.empty());
    EXPECT_EQ(f.eyeParam, 6.0);
    EXPECT_EQ(f.bendLevel, 0.5);
    EXPECT_EQ(f.focal, 1408.0f);
    EXPECT_FALSE(f.prepared);
}

TEST(WormField, FirstPrepareSpreadsTheWormsOverTheWayAhead)
{
    struct Case {
        int count;
        size_t placed;
    };
    // The count is held to 1 to 160, so 0 and -4 both place one worm and 200 places 160.
    for (const Case c : {Case{110, 110}, Case{0, 1}, Case{-4, 1}, Case{1, 1}, Case{200, 160}}) {
        SCOPED_TRACE(c.count);
        WormField f = freshField();
        f.prepare(1280.0f, 720.0f, c.count);
        ASSERT_EQ(f.worms.size(), c.placed);
        for (size_t m = 0; m < c.placed; ++m) {
            // Each worm sits in the middle of its equal share of the stretch from 8 to 66: with
            // 110 worms the first is at about 8.26, and a single worm is at 37.
            EXPECT_NEAR(f.worms[m].born, 8.0 + 58.0 * (m + 0.5) / c.placed, 1e-12);
            // Old enough to show in full from the first frame, unlike worms born in a later step,
            // which start at age 0 and fade in.
            EXPECT_EQ(f.worms[m].age, 10.0);
            EXPECT_EQ(f.worms[m].id, static_cast<int32_t>(m));
        }
        EXPECT_EQ(f.motes.size(), 2400u);
        EXPECT_EQ(f.focal, 1408.0f);
        EXPECT_TRUE(f.prepared);
        EXPECT_NEAR(zq::length(f.forward), 1.0, 1e-12);
        EXPECT_TRUE(sameVec(f.eye, f.path.at(6.0)));
    }

    // Later calls only follow the view.
    WormField f = freshField();
    // View sizes below 1 are raised to 1.
    f.prepare(0.0f, -3.0f, 110);
    EXPECT_EQ(f.viewWidth, 1.0f);
    EXPECT_EQ(f.viewHeight, 1.0f);
    const WormField before = f;
    // Both the new view and a different count are passed; only the view may take effect, and
    // doubling it doubles the focal length from 1408 to 2816.
    f.prepare(2560.0f, 1440.0f, 50);
    EXPECT_TRUE(sameField(f, before));
    EXPECT_EQ(f.viewWidth, 2560.0f);
    EXPECT_EQ(f.focal, 2816.0f);
}

TEST(WormField, NoTimeOrNoPreparationChangesNothing)
{
    WormField unprepared = freshField();
    const WormField empty = unprepared;
    unprepared.step(0.5, plain(), 110);
    EXPECT_TRUE(sameField(unprepared, empty));
    EXPECT_TRUE(unprepared.worms.empty());

    WormField f = freshField();
    f.prepare(1280.0f, 720.0f, 110);
    f.step(0.1, plain(), 110);
    const WormField before = f;
    // NaN fails every ordered comparison, so a guard written as "time <= 0" would let it through.
    // The count of 40 makes a step that did run visible, since 70 of the 110 worms would begin to
    // fade.
    for (double t : {0.0, -0.5, std::nan("")}) {
        f.step(t, plain(), 40);
        EXPECT_TRUE(sameField(f, before)) << t;
    }
}

TEST(WormField, StandingEyeStillSwimsFadesAndBears)
{
    WormField f = freshField();
    f.prepare(1280.0f, 720.0f, 110);
    const double eye = f.eyeParam;
    const double swum = f.worms[3].travelled;
    f.step(0.5, plain(0.0f), 110);
    EXPECT_EQ(f.eyeParam, eye);
    EXPECT_GT(f.worms[3].travelled, swum);
    EXPECT_EQ(f.worms[3].age, 10.5);

    // Fewer asked for: the ten placed furthest ahead fade, and are gone once 2.5 s have passed.
    f.step(0.5, plain(0.0f), 100);
    EXPECT_EQ(aliveCount(f), 100);
    ASSERT_EQ(f.worms.size(), 110u);
    for (const Worm& w : f.worms)
        EXPECT_EQ(w.dying, w.id >= 100) << w.id;
    // The step that marks a worm as dying also counts its own time toward the fade.
    EXPECT_EQ(f.worms.back().dyingTime, 0.5);

    // More asked for again while they fade: born at once 60 units ahead.
    f.step(0.5, plain(0.0f), 110);
    // The ten fading worms are not revived: 110 living and 10 fading make 120.
    ASSERT_EQ(f.worms.size(), 120u);
    EXPECT_EQ(aliveCount(f), 110);
    for (size_t i = 110; i < 120; ++i) {
        EXPECT_EQ(f.worms[i].born, eye + 60.0);
        // Ids carry on from the last one given, and new worms are appended, so index and id still
        // agree while none has been removed.
        EXPECT_EQ(f.worms[i].id, static_cast<int32_t>(i));
        EXPECT_EQ(f.worms[i].age, 0.5);
    }
    // The fade stood at 1.0 s after the last step, and three more bring it to exactly 2.5. Removal
    // needs more than 2.5, so the extra 0.01 below is what takes the ten away.
    for (int i = 0; i < 3; ++i)
        f.step(0.5, plain(0.0f), 110);
    EXPECT_EQ(f.worms.size(), 120u); // 2.5 s of fading, not yet gone
    f.step(0.01, plain(0.0f), 110);
    EXPECT_EQ(f.worms.size(), 110u);
    EXPECT_EQ(aliveCount(f), 110);
    EXPECT_EQ(f.eyeParam, eye);
}

TEST(WormField, NeverHoldsMoreThanThreeHundredAndTwenty)
{
    WormField f = freshField();
    f.prepare(1280.0f, 720.0f, 160);
    for (Worm& w : f.worms)
        w.dying = true;
    // All 160 are fading, so 160 new ones are born beside them, which reaches the limit. At 0.1 s
    // of fading none is due to go.
    f.step(0.1, plain(0.0f), 160);
    ASSERT_EQ(f.worms.size(), 320u);
    for (Worm& w : f.worms)
        w.dying = true;
    // Now all 320 are fading and there is no room, so the request for 160 goes unmet and none is
    // alive.
    f.step(0.1, plain(0.0f), 160);
    EXPECT_EQ(f.worms.size(), 320u);
    EXPECT_EQ(aliveCount(f), 0);
}

TEST(WormField, PassedWormsFadeWhileTheyShowAndGoOnceTheyDoNot)
{
    WormField f = freshField();
    f.prepare(1280.0f, 720.0f, 30);
    f.step(0.1, plain(0.0f), 30);
    const double ahead = 20.0;
    // Placed long ago but still in sight: fades.
    Worm& passedVisible = f.worms[5];
    // Both conditions are set by hand: the birth place lies 20 behind the eye, while the home lies
    // 20 ahead, where a grown worm shows in full.
    passedVisible.born = f.eyeParam - 20.0;
    passedVisible.home = f.eye + ahead * f.forward;
    // Behind the eye where nothing shows: goes now.
    f.worms[6].home = f.eye - 5.0 * f.forward;
    // Placed long ago and out of sight ahead: goes now.
    f.worms[7].born = f.eyeParam - 20.0;
    f.worms[7].home = f.eye + 70.0 * f.forward;
    // Ids are noted before the step, because it removes and adds worms, after which indices and
    // the reference above no longer point at the same ones.
    const int32_t fading = f.worms[5].id;
    const int32_t gone[] = {f.worms[6].id, f.worms[7].id};

    f.step(0.5, plain(0.0f), 30);
    auto find = [&](int32_t id) {
        return std::find_if(f.worms.begin(), f.worms.end(), [id](const Worm& w) { return w.id == id; });
    };
    for (int32_t id : gone)
        EXPECT_EQ(find(id), f.worms.end()) << id;
    ASSERT_NE(find(fading), f.worms.end());
    EXPECT_TRUE(find(fading)->dying);
    // Its place among the living is taken at once.
    EXPECT_EQ(aliveCount(f), 30);
    // The fade goes from 0.5 s to 2.5 s, at which the worm is still held; the step after that
    // passes the limit.
    for (int i = 0; i < 4; ++i)
        f.step(0.5, plain(0.0f), 30);
    ASSERT_NE(find(fading), f.worms.end());
    f.step(0.5, plain(0.0f), 30);
    EXPECT_EQ(find(fading), f.worms.end());
}

TEST(WormField, EyeLooksTowardVisibleWormsAheadElseDownThePath)
{
    WormField f = freshField();
    f.prepare(1280.0f, 720.0f, 30);
    const WormVec3 along = zq::normalised(f.path.at(f.eyeParam + 1.0) - f.eye);
    // At right angles to the path's direction, so moving a worm along it changes where the eye
    // would turn but not how far ahead the worm lies.
    const WormVec3 sideways = zq::normalised(zq::cross(along, {0.0, 1.0, 0.0}));

    // Only a worm 1.5 units ahead along the path: not counted.
    f.worms.resize(1);
    f.worms[0].home = f.eye + 1.5 * along + 10.0 * sideways;
    // The fallback is the path's own point 7 further on, so the comparisons with it can be exact.
    const WormVec3 down = f.path.at(f.eyeParam + 7.0);
    EXPECT_TRUE(sameVec(f.lookTarget(), down));
    f.worms.clear();
    EXPECT_TRUE(sameVec(f.lookTarget(), down));

    // One visible worm ahead: the eye looks 20 units toward it.
    Worm w;
    w.age = 10.0;
    w.home = f.eye + 10.0 * along + 5.0 * sideways;
    f.worms.push_back(w);
    // With a single worm its weight cancels out, leaving just the direction to its home.
    const WormVec3 toward = f.eye + 20.0 * zq::normalised(w.home - f.eye);
    const WormVec3 got = f.lookTarget();
    EXPECT_NEAR(got.x, toward.x, 1e-9);
    EXPECT_NEAR(got.y, toward.y, 1e-9);
    EXPECT_NEAR(got.z, toward.z, 1e-9);
    // A newborn hardly shows yet and weighs nothing.
    f.worms[0].age = 0.05;
    EXPECT_TRUE(sameVec(f.lookTarget(), down));
}

TEST(WormField, StepMovesTheEyeAndTheSlowAngle)
{
    WormField f = freshField();
    f.prepare(1280.0f, 720.0f, 110);
    for (int i = 0; i < 60; ++i)
        f.step(0.05, plain(0.5f), 110);
    // Sixty steps of 0.05 make 3 s; at 3.5 units a second and half speed the eye moves 5.25, from
    // 6 to 11.25. The slow angle gains 0.15 a second.
    EXPECT_NEAR(f.eyeParam, 6.0 + 3.5 * 0.5 * 3.0, 1e-9);
    EXPECT_NEAR(f.slowAngle, 0.45, 1e-12);
    EXPECT_EQ(f.phase, 1.5);
    EXPECT_EQ(f.bendLevel, 0.5);
    EXPECT_EQ(aliveCount(f), 110);
    // The speed level is held to [0, 1].
    WormField fast = f;
    // Stepped on a copy, so f keeps its state for the checks below. A level of 3 counts as 1 and
    // moves the eye 3.5, not 10.5.
    fast.step(1.0, plain(3.0f), 110);
    EXPECT_NEAR(fast.eyeParam, f.eyeParam + 3.5, 1e-9);

    // This is 0.05 short of a thousand full turns. One second adds 0.15, so the angle wraps round
    // to 0.1.
    f.slowAngle = 6283.185307179586 - 0.05;
    f.step(1.0, plain(), 110);
    EXPECT_NEAR(f.slowAngle, 0.1, 1e-9);

    // Worms drift far, the motes stay in view and the camera stays upright.
    for (int i = 0; i < 800; ++i)
        f.step(0.25, plain(1.0f), 110);
    // 800 steps of 0.25 s at full speed add 700 to where the eye already was.
    EXPECT_GT(f.eyeParam, 700.0);
    EXPECT_GT(f.path.lengths.front(), 0.0); // the path behind was forgotten
    EXPECT_EQ(aliveCount(f), 110);
    EXPECT_LE(f.worms.size(), 320u);
    // The first fill had ids 0 to 109, so the worm at the front is one born later.
    EXPECT_GT(f.worms.front().id, 110);
    EXPECT_NEAR(zq::dot(f.right, f.forward), 0.0, 1e-12);
    for (const zq::WormMote& m : f.motes) {
        // The range is half open: a mote may lie at 1.2 but not at 42.
        ASSERT_GE(m.z, 1.2f);
        ASSERT_LT(m.z, 42.0f);
    }
}

TEST(WormField, VisibilityOverDepthAgeAndDying)
{
    Worm w;
    w.age = 10.0;
    struct Case {
        double depth;
        double expected;
    };
    // Full between depths 4 and 42, nothing at -3 and nearer or at 60 and beyond. The last two
    // cases are the middles of the two ramps: 0.5 lies halfway from -3 to 4, and 51 halfway from
    // 42 to 60, where the power of 1.5 gives about 0.354.
    for (const Case c : {Case{4.0, 1.0}, Case{20.0, 1.0}, Case{42.0, 1.0}, Case{-3.0, 0.0}, Case{60.0, 0.0},
                         Case{-10.0, 0.0}, Case{80.0, 0.0}, Case{0.5, 0.5}, Case{51.0, std::pow(0.5, 1.5)}})
        EXPECT_NEAR(zq::visibility(w, c.depth), c.expected, 1e-12) << c.depth;
    w.age = 1.5;
    EXPECT_NEAR(zq::visibility(w, 20.0), 0.5, 1e-12);
    // Age is put back to full so that only the dying time lowers the result: 1.25 s is half of the
    // 2.5 s fade.
    w.age = 10.0;
    w.dying = true;
    w.dyingTime = 1.25;
    EXPECT_NEAR(zq::visibility(w, 20.0), 0.5, 1e-12);
    w.dyingTime = 2.5;
    // Exactly zero at 2.5 s, so a worm has stopped showing by the time a step removes it.
    EXPECT_EQ(zq::visibility(w, 20.0), 0.0);
}

} // namespace
