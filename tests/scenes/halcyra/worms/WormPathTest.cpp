// The eye's path (its generation, lookup and trimming), the camera basis and the motes.
#include "scenes/halcyra/worms/WormPath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using zq::WormBasis;
using zq::WormMote;
using zq::WormPath;
using zq::WormVec3;

// Every path below starts from this one generator state, so a failing run repeats exactly. It is
// also the state reseed(0) gives the scene's own path.
constexpr uint64_t kState = 0x6F726D64;

void expectNear(WormVec3 a, WormVec3 b, double tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(WormPath, FreshPathHoldsWholeSegmentsFromTheFirstPointAfterTheOrigin)
{
    // A negative or zero s still has to produce a first segment: the loop reads samples.front()
    // and lengths.front(), which need a path that isn't empty.
    for (double s : {-3.0, 0.0, 5.0, 9.5, 100.0, 2000.0}) {
        SCOPED_TRACE(s);
        WormPath path(kState);
        path.extend(s);
        ASSERT_FALSE(path.samples.empty());
        // Each segment adds 120 samples at once, so a count that is not a multiple of 120 means a
        // segment was cut short or its shared end point was stored twice.
        EXPECT_EQ(path.samples.size() % 120, 0u);
        EXPECT_EQ(path.samples.size(), path.lengths.size());
        EXPECT_EQ(path.lengths.front(), 0.0);
        EXPECT_GE(path.lengths.back(), s);
        // The curve passes through its control points, each 9 units from the one before.
        EXPECT_NEAR(zq::length(path.samples.front()), 9.0, 1e-12);
        // Strictly rising lengths give each arc length exactly one place in the table. Two equal
        // neighbours would make a lookup between them ambiguous.
        for (size_t i = 1; i < path.lengths.size(); ++i)
            ASSERT_GT(path.lengths[i], path.lengths[i - 1]);
        // One segment fewer would not have reached s.
        if (path.samples.size() > 120) {
            // With two segments there are 240 samples and 240 - 121 = 119, the last sample of the
            // first segment. If that already reached s, the second segment was not needed.
            EXPECT_LT(path.lengths[path.lengths.size() - 121], s);
        }
    }
}

TEST(WormPath, PointAtArcLength)
{
    WormPath path(kState);
    // The path has not been extended by hand here, so at() has to do it. Anything before the start
    // gives the first sample itself, hence the exact comparisons.
    const WormVec3 first = path.at(-5.0);
    EXPECT_EQ(first.x, path.samples.front().x);
    EXPECT_EQ(first.y, path.samples.front().y);
    EXPECT_EQ(first.z, path.samples.front().z);

    // Always far enough ahead that s + 1 is covered.
    for (double s : {0.0, 17.3, 45.0, 400.0}) {
        // Called only for its side effect of extending the path; the point it returns is not
        // needed.
        path.at(s);
        EXPECT_GE(path.lengths.back(), s + 1.0);
    }
    // On a sample, the sample; between two, the straight line between them.
    const size_t i = 200;
    expectNear(path.at(path.lengths[i]), path.samples[i], 1e-12);
    // This arc length is three quarters of the way from sample i to i + 1, so the expected point
    // carries the same weights, 0.25 and 0.75.
    const double mid = 0.25 * path.lengths[i] + 0.75 * path.lengths[i + 1];
    expectNear(path.at(mid), 0.25 * path.samples[i] + 0.75 * path.samples[i + 1], 1e-9);
}

TEST(WormPath, WalkKeepsItsPitchAndDropsOldControlPointsInThirtyTwos)
{
    WormPath path(kState);
    double lowestYaw = 0.0, highestYaw = 0.0;
    int drops = 0;
    for (int segment = 0; segment < 400; ++segment) {
        const size_t pointsBefore = path.points.size();
        const uint64_t indexBefore = path.nextIndex;
        const WormVec3 lastBefore = path.points.back();
        // Asking for a hair more than the path covers adds exactly one segment per pass, which
        // lets the checks below compare the state before and after a single segment.
        path.extend(path.lengths.empty() ? 0.0 : path.lengths.back() + 1e-9);
        ASSERT_GE(path.pitch, -0.3);
        ASSERT_LE(path.pitch, 0.3);
        lowestYaw = std::min(lowestYaw, path.yaw);
        highestYaw = std::max(highestYaw, path.yaw);
        ASSERT_LE(path.nextIndex, 64u);
        // A segment starting at index n uses points n to n + 3, and nextIndex then becomes n + 1.
        // So at least nextIndex + 3 points remain, and the next segment needs at most one new one.
        ASSERT_GE(path.points.size(), path.nextIndex + 3);
        if (indexBefore == 64) {
            ++drops;
            // The segment at index 64 moves the index to 65, and dropping 32 old points brings it
            // to 33. Index and points must shift by the same 32, or the next segment would start
            // from the wrong point.
            EXPECT_EQ(path.nextIndex, 33u);
            // The segment first completes its four points; the cut then keeps the newest.
            const size_t added = pointsBefore < 68 ? 68 - pointsBefore : 0;
            // With 67 points before, one is added to reach 68 (indices 64 to 67), and 36 are left
            // after the cut: 33 + 3, the least the check above allows.
            EXPECT_EQ(path.points.size() + 32, pointsBefore + added);
            if (added == 0) {
                EXPECT_EQ(path.points.back().x, lastBefore.x);
            }
        } else if (segment > 0) {
            EXPECT_EQ(path.nextIndex, indexBefore + 1);
        }
    }
    // After a drop the index climbs from 33 back to 64 and the next segment drops again, one drop
    // in 32 segments, so 400 segments leave room for more than ten.
    EXPECT_GE(drops, 10);
    // The heading is free to wander past any bound.
    EXPECT_GT(highestYaw - lowestYaw, 0.0);
}

TEST(WormPath, TrimForgetsOnlyLargeBatchesFarBehindTheEye)
{
    WormPath path(kState);
    int trims = 0;
    for (double eye = 6.0; eye < 6000.0; eye += 3.7) {
        // Taken before the trim, so that the same lookup afterwards shows whether removing old
        // samples shifted the curve. The comparison is exact because the remaining samples and
        // lengths must be untouched.
        const WormVec3 before = path.at(eye);
        const size_t count = path.samples.size();
        path.trim(eye);
        if (path.samples.size() != count) {
            ++trims;
            EXPECT_GE(count - path.samples.size(), 4097u);
        }
        // Counts the samples that lie more than 40 units behind the eye and could go. Whether trim
        // just cut or chose to wait, fewer than 4097 of them may remain.
        size_t behind = 0;
        while (behind + 1 < path.lengths.size() && path.lengths[behind + 1] < eye - 40.0)
            ++behind;
        ASSERT_LT(behind, 4097u);
        // Around the eye nothing moved.
        const WormVec3 after = path.at(eye);
        ASSERT_EQ(after.x, before.x);
        ASSERT_EQ(after.z, before.z);
    }
    EXPECT_GT(trims, 0);

    WormPath small(kState);
    // Samples and lengths are set together because they are parallel arrays. The eye is 1e9 units
    // ahead, yet two samples are too small a batch to be worth removing.
    small.samples = {{}, {1.0, 0.0, 0.0}};
    small.lengths = {0.0, 1.0};
    small.trim(1e9);
    EXPECT_EQ(small.samples.size(), 2u);
}

TEST(WormCamera, AimGivesALevelRightHandedBasis)
{
    const WormVec3 eye{1.0, 2.0, 3.0};
    // None of the directions is limited to unit length, and the last one points steeply down,
    // where up must still have a positive y.
    for (WormVec3 to : {WormVec3{0.0, 0.0, -1.0}, WormVec3{3.0, 1.0, 0.5}, WormVec3{-0.2, -4.0, 2.0}}) {
        const WormBasis b = zq::aim(eye, eye + to);
        expectNear(b.forward, zq::normalised(to), 1e-12);
        EXPECT_EQ(b.right.y, 0.0);
        EXPECT_NEAR(zq::length(b.right), 1.0, 1e-12);
        EXPECT_NEAR(zq::dot(b.right, b.forward), 0.0, 1e-12);
        // Right cross up points backwards, against the view. For a view along -z that is x cross y
        // = +z.
        expectNear(zq::cross(b.right, b.up), -1.0 * b.forward, 1e-12);
        EXPECT_GT(b.up.y, 0.0);
    }
    // Looking along -z, the view frame is the world's.
    const WormBasis b = zq::aim({}, {0.0, 0.0, -5.0});
    expectNear(b.right, {1.0, 0.0, 0.0}, 1e-15);
    expectNear(b.up, {0.0, 1.0, 0.0}, 1e-15);
}

bool insideBox(const WormMote& m)
{
    // The half sides grow with depth, from 2.32 by 1.78 at z = 1.2 to 47.2 by 28.3 at z = 42. The
    // small tolerance covers positions kept as floats against bounds worked out in double.
    const double hx = m.z * 11.0 / 10.0 + 1.0;
    const double hy = m.z * 6.5 / 10.0 + 1.0;
    return m.z >= 1.2f && m.z < 42.0f && std::abs(m.x) <= hx + 1e-5 && std::abs(m.y) <= hy + 1e-5;
}

TEST(WormMotes, MadeWithinTheirRangesFromTheGenerator)
{
    uint64_t rng = 0x6F723778;
    const std::vector<WormMote> motes = zq::makeMotes(rng);
    ASSERT_EQ(motes.size(), 2400u);
    // Each mote takes four draws, and each draw moves the state by kGamma, so 2400 motes move it
    // 9600 steps. The sum wraps modulo 2^64 on both sides alike.
    EXPECT_EQ(rng, 0x6F723778 + 2400 * 4 * zq::worms::kGamma);
    for (const WormMote& m : motes) {
        ASSERT_GE(m.x, -11.0f);
        ASSERT_LT(m.x, 11.0f);
        ASSERT_GE(m.y, -6.5f);
        ASSERT_LT(m.y, 6.5f);
        ASSERT_GE(m.z, 1.2f);
        ASSERT_LT(m.z, 42.0f);
        ASSERT_GE(m.size, 0.25f);
        ASSERT_LE(m.size, 1.0f);
    }
    uint64_t again = 0x6F723778;
    EXPECT_EQ(zq::makeMotes(again)[1234].z, motes[1234].z);
}

TEST(WormMotes, LeavingTheViewBoxComesBackOnTheOtherSide)
{
    // Passing the same basis as old and new rules out turning, so the cases show only the drift,
    // the eye's travel and the wrap.
    const WormBasis still = zq::aim({}, {0.0, 0.0, -1.0});
    struct Case {
        const char* what;
        WormMote mote;
        double t;
        double eyeSpeed;
        WormMote expected;
    };
    // At z = 10 the box's half sides are 12 and 7.5.
    const Case cases[] = {
        {"past the left", {-11.99f, 0.0f, 10.0f, 0.5f}, 1.0, 0.0, {11.99f, 0.02f, 10.0f, 0.5f}},
        {"past the top", {0.0f, 7.49f, 10.0f, 0.5f}, 1.0, 0.0, {-0.02f, -7.49f, 10.0f, 0.5f}},
        {"past the eye", {0.0f, 0.0f, 1.3f, 0.5f}, 1.0, 0.2, {-0.02f, 0.02f, 41.9f, 0.5f}},
        {"past the far end", {0.0f, 0.0f, 41.9f, 0.5f}, 1.0, -0.2, {-0.02f, 0.02f, 1.3f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<WormMote> motes{c.mote};
        zq::moveMotes(motes, c.t, c.eyeSpeed, still, still);
        EXPECT_NEAR(motes[0].x, c.expected.x, 1e-4);
        EXPECT_NEAR(motes[0].y, c.expected.y, 1e-4);
        EXPECT_NEAR(motes[0].z, c.expected.z, 1e-4);
        EXPECT_EQ(motes[0].size, c.expected.size);
    }

    // Turning and travelling, every mote stays in the box.
    uint64_t rng = 99;
    std::vector<WormMote> motes = zq::makeMotes(rng);
    WormBasis basis = still;
    for (int i = 0; i < 300; ++i) {
        const double a = 0.03 * i;
        // The heading gains 0.03 radians a step, about 9 radians over the loop, so the view turns
        // more than once around while it also nods up and down.
        const WormBasis next = zq::aim({}, {std::sin(a), 0.2 * std::sin(3.0 * a), -std::cos(a)});
        zq::moveMotes(motes, 1.0 / 30.0, 3.5, basis, next);
        // Mote positions are relative to the view, so the next move must start from the basis the
        // last one ended in.
        basis = next;
        // The made ranges allow an x of 11 at a depth of 1.2, where the half side is only 2.32, so
        // the very first move already has to bring any such mote inside.
        for (const WormMote& m : motes)
            ASSERT_TRUE(insideBox(m)) << m.x << ' ' << m.y << ' ' << m.z;
    }
}

} // namespace
