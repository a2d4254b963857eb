// The drifting population: its first fill and warm-up, the count it keeps, the diatoms it lets
// go, the snow, and each diatom's motion and fading.
#include "scenes/halcyra/diatoms/DiatomWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace {

using zq::Diatom;
using zq::DiatomModulation;
using zq::DiatomWorld;

// Builds seeded drifting worlds, fits them to a picture, steps them and reads their fields
// directly against hand-worked numbers. The order matters: fitView fills and warms up the
// population, and step does nothing to a world that has not been through it. Whole-world tests
// compare exact copies through sameWorld or count diatoms and motes. The motion tests skip the
// world and call move, visibility and gone on one hand-made diatom from facing. Steady bands from
// plain keep the expected speeds simple.
constexpr uint64_t kSeed = 219836581;

// Every band gets the same level, so it does not matter which band a diatom listens to. The snow
// tests pass a drift of 1, which makes the drift speed factor 0.8.
DiatomModulation plain(float drift = 0.78f, float shimmer = 0.5f, float sway = 0.5f)
{
    DiatomModulation m;
    m.drift = drift;
    std::fill(std::begin(m.shimmer), std::end(m.shimmer), shimmer);
    std::fill(std::begin(m.sway), std::end(m.sway), sway);
    return m;
}

// Diatoms fading out stay in the list, so its size can exceed the wanted count while this number
// meets it.
int aliveCount(const DiatomWorld& w)
{
    return static_cast<int>(std::count_if(w.diatoms.begin(), w.diatoms.end(), [](const Diatom& d) { return !d.leaving; }));
}

// Everything a step could touch.
bool sameWorld(const DiatomWorld& a, const DiatomWorld& b)
{
    // Comparing the generator states also catches a step that draws random numbers without moving
    // anything. The equal sizes make the shared index below valid.
    if (a.random != b.random || a.snowRandom != b.snowRandom || a.nextId != b.nextId
        || a.diatoms.size() != b.diatoms.size() || a.snow.size() != b.snow.size())
        return false;
    // An empty vector's data may be null, which memcmp does not accept even for zero bytes.
    if (!a.snow.empty() && std::memcmp(a.snow.data(), b.snow.data(), a.snow.size() * sizeof(zq::SnowMote)) != 0)
        return false;
    for (size_t i = 0; i < a.diatoms.size(); ++i) {
        const Diatom& p = a.diatoms[i];
        const Diatom& q = b.diatoms[i];
        if (p.x != q.x || p.y != q.y || p.depth != q.depth || p.age != q.age || p.shimmerPhase != q.shimmerPhase
            || p.swayPhase != q.swayPhase || p.leaving != q.leaving || p.leaveTime != q.leaveTime || p.id != q.id
            || std::memcmp(&p.orientation, &q.orientation, sizeof(p.orientation)) != 0)
            return false;
    }
    return true;
}

TEST(DiatomWorld, FreshWorldHoldsTheStartValues)
{
    const DiatomWorld w = DiatomWorld::fresh(kSeed);
    EXPECT_EQ(w.random, kSeed);
    EXPECT_EQ(w.snowRandom, 219819592u);
    EXPECT_FALSE(w.populated);
    EXPECT_TRUE(w.diatoms.empty());
    EXPECT_TRUE(w.snow.empty());
    // The start values are those of a 1280 by 720 picture: 1.1 times the root of 1280·720·16/9 is
    // 1.1·1280 = 1408, and 1280 / (2·1408) = 0.4545.
    EXPECT_EQ(w.scale, 1408.0f);
    EXPECT_NEAR(w.halfX, 0.4545f, 1e-4f);
    EXPECT_NEAR(w.halfY, 0.2557f, 1e-4f);
    EXPECT_EQ(w.extentX, 9.0f);
    EXPECT_EQ(w.extentY, 5.0f);
}

TEST(DiatomWorld, FirstFitPopulatesWithTheCountClamped)
{
    const struct {
        int count;
        size_t diatoms;
    } cases[] = {{-4, 1}, {0, 1}, {1, 1}, {90, 90}, {300, 300}, {301, 300}, {100000, 300}};
    for (const auto& c : cases) {
        DiatomWorld w = DiatomWorld::fresh(kSeed);
        w.fitView(1280.0f, 720.0f, c.count);
        EXPECT_TRUE(w.populated);
        EXPECT_EQ(w.diatoms.size(), c.diatoms) << c.count;
        EXPECT_EQ(aliveCount(w), static_cast<int>(c.diatoms));
        EXPECT_EQ(w.snow.size(), 1100u);
        // Ids in order of arrival, none used twice.
        for (size_t i = 1; i < w.diatoms.size(); ++i)
            EXPECT_LT(w.diatoms[i - 1].id, w.diatoms[i].id);
        // Since the ids ascend, the last one is the greatest and checking it covers them all.
        EXPECT_GT(w.nextId, w.diatoms.back().id);
    }
}

TEST(DiatomWorld, SameSeedAndSizeGiveTheSameWorld)
{
    DiatomWorld a = DiatomWorld::fresh(kSeed);
    DiatomWorld b = DiatomWorld::fresh(kSeed);
    a.fitView(1280.0f, 720.0f, 90);
    b.fitView(1280.0f, 720.0f, 90);
    EXPECT_TRUE(sameWorld(a, b));
    DiatomWorld c = DiatomWorld::fresh(kSeed);
    // The seed is the same, but the other picture shape changes the view's half extents and with
    // them the places drawn.
    c.fitView(1000.0f, 1000.0f, 90);
    EXPECT_FALSE(sameWorld(a, c));
}

TEST(DiatomWorld, ViewFollowsTheSizeButSnowKeepsItsExtents)
{
    DiatomWorld w = DiatomWorld::fresh(kSeed);
    w.fitView(1280.0f, 720.0f, 20);
    EXPECT_EQ(w.scale, 1.1f * std::sqrt(1280.0f * 720.0f * 16.0f / 9.0f));
    const float extentX = w.extentX, extentY = w.extentY;
    EXPECT_NEAR(extentX, 9.0f, 0.01f);
    EXPECT_NEAR(extentY, 5.0f, 0.01f);
    const size_t before = w.diatoms.size();

    w.fitView(500.0f, 1000.0f, 20);
    // The scale depends on the picture's area alone. Here it is about 1037, so halfX is about
    // 0.241 and halfY twice that.
    const float scale = 1.1f * std::sqrt(500.0f * 1000.0f * 16.0f / 9.0f);
    EXPECT_EQ(w.scale, scale);
    EXPECT_EQ(w.halfX, 500.0f / (2.0f * scale));
    EXPECT_EQ(w.halfY, 1000.0f / (2.0f * scale));
    EXPECT_EQ(w.width, 500.0f);
    EXPECT_EQ(w.extentX, extentX);
    EXPECT_EQ(w.extentY, extentY);
    EXPECT_EQ(w.diatoms.size(), before); // no new population

    // A size below one pixel counts as one.
    w.fitView(0.0f, -3.0f, 20);
    EXPECT_EQ(w.width, 1.0f);
    EXPECT_EQ(w.height, 1.0f);
}

TEST(DiatomWorld, StepWithoutTimeOrBeforeThePopulationChangesNothing)
{
    DiatomWorld w = DiatomWorld::fresh(kSeed);
    const DiatomWorld unpopulated = w;
    w.step(0.5f, plain(), 50);
    EXPECT_TRUE(sameWorld(w, unpopulated));

    w.fitView(1280.0f, 720.0f, 50);
    const DiatomWorld populated = w;
    // Not a number fails every comparison, so a guard written as dt <= 0 would let it through.
    // Asking for 10 of the 50 would mark diatoms as leaving if the step ran at all.
    for (float dt : {0.0f, -0.1f, std::numeric_limits<float>::quiet_NaN()}) {
        w.step(dt, plain(), 10);
        EXPECT_TRUE(sameWorld(w, populated)) << dt;
    }
    w.step(0.02f, plain(), 50);
    EXPECT_FALSE(sameWorld(w, populated));
}

TEST(DiatomWorld, FewerWantedMarksTheFarthestLeavingAndTheyGo)
{
    DiatomWorld w = DiatomWorld::fresh(kSeed);
    w.fitView(1280.0f, 720.0f, 60);
    // Marking comes after the motion in a step, so those marked here still have a leaveTime of 0
    // when it ends. An eighth is exact in binary, so the 19 steps below add up to exactly 2.375.
    w.step(0.125f, plain(), 45);
    EXPECT_EQ(aliveCount(w), 45);
    std::set<int> leaving;
    float nearestLeaving = 1e9f, farthestStaying = 0.0f;
    for (const Diatom& d : w.diatoms) {
        if (d.leaving) {
            leaving.insert(d.id);
            nearestLeaving = std::min(nearestLeaving, d.depth);
        } else {
            farthestStaying = std::max(farthestStaying, d.depth);
        }
    }
    EXPECT_EQ(leaving.size(), 15u);
    EXPECT_GE(nearestLeaving, farthestStaying);

    // They fade out and are gone 2.5 later; none is added meanwhile beyond the count.
    size_t stillThere = 0;
    for (int i = 0; i < 19; ++i)
        w.step(0.125f, plain(), 45);
    for (const Diatom& d : w.diatoms)
        if (d.leaving) {
            EXPECT_EQ(d.leaveTime, 2.375f);
            // A straight-line fade would still show 0.05 here, as 2.375 is 95% of 2.5. The bound
            // of 0.01 therefore needs a fade that flattens towards its end.
            EXPECT_LT(d.visibility(w.halfX, w.halfY), 0.01f);
            ++stillThere;
        }
    // Without this the checks in the loop could pass by never running, since a leaving diatom may
    // also go early by drifting out of view.
    EXPECT_GT(stillThere, 0u);
    w.step(0.125f, plain(), 45);
    for (const Diatom& d : w.diatoms)
        EXPECT_EQ(leaving.count(d.id), 0u) << d.id;
    EXPECT_EQ(aliveCount(w), 45);
}

TEST(DiatomWorld, NeverMoreThanSixHundredRecords)
{
    DiatomWorld w = DiatomWorld::fresh(kSeed);
    w.fitView(1280.0f, 720.0f, 300);
    // The first round adds up to 300 beside the 300 leaving. In later rounds the full list leaves
    // room only for those that drifted out. Three steps of 0.01 are far too short for a fade to
    // finish.
    for (int round = 0; round < 3; ++round) {
        for (Diatom& d : w.diatoms)
            d.leaving = true;
        w.step(0.01f, plain(), 300);
        EXPECT_LE(w.diatoms.size(), 600u);
    }
    EXPECT_EQ(w.diatoms.size(), 600u);
    EXPECT_LT(aliveCount(w), 300);
}

TEST(DiatomWorld, SnowWrapsInDepthAndAcross)
{
    DiatomWorld w = DiatomWorld::fresh(kSeed);
    w.fitView(1280.0f, 720.0f, 5);
    for (const zq::SnowMote& m : w.snow) {
        EXPECT_GE(m.depth, 1.5f);
        EXPECT_LT(m.depth, 30.0f);
        EXPECT_GE(m.weight, 0.3f);
        EXPECT_LT(m.weight, 1.0f);
    }
    // A mote 0.1 in front of the nearest depth, moved 0.3 nearer, comes back 0.2 short of 30.
    w.snow[0] = {0.0f, 0.0f, 1.6f, 0.5f};
    // One beyond the field's right edge at its depth comes back in from the left.
    const float sx = 1.0f + 20.0f * w.extentX / 10.0f;
    // With extentX near 9 the edge at depth 20 is about 1 + 18 = 19, so this mote starts at about
    // 19.5.
    w.snow[1] = {sx + 0.5f, 0.0f, 20.0f, 0.5f};
    // At full drift the approach is 0.28·0.8 per unit of time, so this step brings every mote
    // exactly 0.3 nearer.
    const float dt = 0.3f / (0.28f * 0.8f);
    w.step(dt, plain(1.0f), 5);
    EXPECT_NEAR(w.snow[0].depth, 29.8f, 1e-4f);
    const float e = 0.8f * dt;
    const float depth1 = 20.0f - 0.28f * e;
    const float sx1 = 1.0f + depth1 * w.extentX / 10.0f;
    // The edge is taken at the new depth of 19.7, about 18.73. The mote has drifted to about
    // 19.86, so its overshoot of 1.13 is carried to the left edge and it lands near -17.6.
    EXPECT_NEAR(w.snow[1].x, -sx1 + (sx + 0.5f + 0.34f * e - sx1), 1e-4f);
    for (const zq::SnowMote& m : w.snow) {
        EXPECT_GE(m.depth, 1.5f);
        EXPECT_LT(m.depth, 30.0f);
        // The field narrows as a mote comes nearer, so the limit must be worked out at each mote's
        // own depth.
        const float limit = 1.0f + m.depth * w.extentX / 10.0f;
        EXPECT_GE(m.x, -limit);
        EXPECT_LT(m.x, limit);
    }
}

// The snow in sight is spread over the whole picture, from the start and minutes later: no band
// across the middle and no side left bare. (Counted over five moments a minute apart.)
TEST(DiatomWorld, SnowInSightIsSpreadOverThePicture)
{
    DiatomWorld w = DiatomWorld::fresh(kSeed);
    w.fitView(1280.0f, 720.0f, 5);
    int seen = 0, middle = 0, left = 0;
    for (int minute = 0; minute <= 4; ++minute) {
        for (const zq::SnowMote& m : w.snow) {
            // Dividing by the view's half size at the mote's depth puts the picture's edges at -1
            // and 1. A band of ±0.25 is then a quarter of the height.
            const float across = m.x / (m.depth * w.halfX), up = m.y / (m.depth * w.halfY);
            if (std::abs(across) >= 1.0f || std::abs(up) >= 1.0f)
                continue;
            ++seen;
            middle += std::abs(up) < 0.25f;
            left += across < 0.0f;
        }
        for (int i = 0; i < 240; ++i)
            w.step(0.25f, plain(), 5);
    }
    // The shares below need enough motes to mean something: with 250 independent ones, a share of
    // a quarter would scatter by about 0.027, a third of the tolerance.
    ASSERT_GT(seen, 250);
    // The middle quarter of the picture's height holds a quarter of it, the left half a half.
    EXPECT_NEAR(double(middle) / seen, 0.25, 0.08);
    EXPECT_NEAR(double(left) / seen, 0.5, 0.08);
}

// Motes that pass the nearest depth together, in the middle of the field, come back at the far
// end spread across the whole field there.
TEST(DiatomWorld, SnowComingBackAtTheFarEndIsSpreadAcrossTheField)
{
    DiatomWorld w = DiatomWorld::fresh(kSeed);
    w.fitView(1280.0f, 720.0f, 5);
    const size_t passing = 400;
    // Near the viewer the field is only about 2.35 to either side, against 27.8 at the far end.
    // Motes that kept their x and y on wrapping would bunch in the middle, and these would all
    // count as middle.
    for (size_t i = 0; i < passing; ++i)
        w.snow[i] = {0.0f, 0.0f, 1.6f, 0.5f};
    const float dt = 0.3f / (0.28f * 0.8f);
    w.step(dt, plain(1.0f), 5);
    const DiatomWorld::SnowField far = w.snowField(29.8f);
    int middleX = 0, middleY = 0;
    for (size_t i = 0; i < passing; ++i) {
        const zq::SnowMote& m = w.snow[i];
        ASSERT_NEAR(m.depth, 29.8f, 1e-4f);
        EXPECT_LT(std::abs(m.x), far.x);
        EXPECT_LT(std::abs(m.y), far.y);
        middleX += std::abs(m.x) < 0.25f * far.x;
        middleY += std::abs(m.y) < 0.25f * far.y;
    }
    EXPECT_NEAR(double(middleX) / passing, 0.25, 0.07);
    EXPECT_NEAR(double(middleY) / passing, 0.25, 0.07);
}

// The bound is exactly 1.3 times the size, the least exitTime uses, and the age is past the
// fade-in. Starting from the identity, the matrix after one move shows the tumble and spin alone.
Diatom facing(float depth)
{
    Diatom d;
    d.depth = depth;
    d.size = 0.5f;
    d.bound = 0.65f;
    d.age = 10.0f;
    d.orientation = zq::diatom::Mat3::identity();
    d.tumbleAxis = {0.0f, 1.0f, 0.0f};
    d.tumbleRate = 0.2f;
    d.spinRate = -0.3f;
    d.shimmerRate = 0.25f;
    return d;
}

TEST(DiatomMotion, MoveDriftsTurnsAndKeepsARotation)
{
    Diatom d = facing(10.0f);
    d.shimmerBand = 3;
    d.swayBand = 2;
    // The other bands stay at 0, so reading a wrong one gives wrong angles and phases.
    DiatomModulation m = plain(0.5f, 0.0f, 0.0f);
    m.shimmer[3] = 1.0f;
    m.sway[2] = 0.7f;
    d.move(2.0f, m);
    EXPECT_FLOAT_EQ(d.x, 0.34f);
    EXPECT_FLOAT_EQ(d.y, 0.05f);
    EXPECT_FLOAT_EQ(d.depth, 10.0f - 0.28f);
    // Tumbled about y by (0.7 + 0.3)·0.2·2, spun about its own axis by (1.3 + 0.25)·-0.3·2.
    const float beta = 0.4f, alpha = -0.93f;
    // These entries fit the tumble applied after the spin. In the opposite order m[1][0] would be
    // sin(alpha)·cos(beta).
    EXPECT_NEAR(d.orientation.m[2][2], std::cos(beta), 1e-5f);
    EXPECT_NEAR(d.orientation.m[0][2], std::sin(beta), 1e-5f);
    EXPECT_NEAR(d.orientation.m[1][0], std::sin(alpha), 1e-5f);
    EXPECT_NEAR(d.shimmerPhase, 2.0f * 1.0f * 6.2831853f * 0.25f, 1e-5f);
    EXPECT_NEAR(d.swayPhase, 2.0f * (0.8f * 0.7f + 0.2f) * 1.38230085f, 1e-5f);
    EXPECT_EQ(d.age, 12.0f);

    // Thousands of multiplied rotations gather rounding error, which must not stretch or skew the
    // matrix. The age would reach 1262 but stops at 1000.
    for (int i = 0; i < 5000; ++i)
        d.move(0.25f, m);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(zq::diatom::dot(d.orientation.column(a), d.orientation.column(b)), a == b ? 1.0f : 0.0f, 1e-5f);
    EXPECT_EQ(d.age, 1000.0f);
    EXPECT_GE(d.shimmerPhase, 0.0f);
    EXPECT_LT(d.shimmerPhase, 6.2831853f);
}

TEST(DiatomMotion, VisibilityAndGone)
{
    const float hx = 0.4545f, hy = 0.2557f;
    // Visibility and gone are separate answers: a new diatom is invisible yet stays, and one
    // outside the view is fully visible yet goes.
    struct Case {
        const char* what;
        float depth, x, age, leaveTime;
        bool leaving;
        float visibility;
        bool gone;
    };
    const Case cases[] = {
        {"settled, far, leaves sideways in time", 20.0f, 0.0f, 10.0f, 0.0f, false, 1.0f, false},
        {"just made far away", 20.0f, 0.0f, 0.0f, 0.0f, false, 0.0f, false},
        {"half faded in", 20.0f, 0.0f, 0.75f, 0.0f, false, 0.5f, false},
        {"half faded out", 20.0f, 0.0f, 10.0f, 1.25f, true, 0.5f, false},
        {"done leaving", 20.0f, 0.0f, 10.0f, 2.5f, true, 0.0f, true},
        {"too near", 3.39f, 0.0f, 10.0f, 0.0f, false, 0.0f, true},
        {"out of view", 10.0f, 10.0f, 10.0f, 0.0f, false, 1.0f, true},
    };
    for (const Case& c : cases) {
        Diatom d = facing(c.depth);
        d.x = c.x;
        d.age = c.age;
        d.leaving = c.leaving;
        d.leaveTime = c.leaveTime;
        EXPECT_NEAR(d.visibility(hx, hy), c.visibility, 1e-6f) << c.what;
        EXPECT_EQ(d.gone(hx, hy), c.gone) << c.what;
    }
    // One that would come nearer than 3.6 before leaving fades between depths 5 and 3.4.
    Diatom near = facing(4.2f);
    // The right edge is reached after about 5.48, at a depth near 2.67. Depth 4.2 is midway
    // between 3.4 and 5, hence the half visibility below.
    const float t = near.exitTime(hx, hy);
    ASSERT_LT(near.depth - 0.28f * t, 3.4f);
    EXPECT_NEAR(near.visibility(hx, hy), 0.5f, 1e-5f);
}

TEST(DiatomWorld, RemovalKeepsTheOrder)
{
    std::vector<Diatom> list;
    for (int i = 0; i < 6; ++i) {
        // Alternating kept and removed entries would expose a removal that fills gaps from the end
        // of the list.
        Diatom d = facing(i % 2 == 0 ? 10.0f : 2.0f);
        d.id = i;
        list.push_back(d);
    }
    zq::removeGoneDiatoms(list, 0.4545f, 0.2557f);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, 0);
    EXPECT_EQ(list[1].id, 2);
    EXPECT_EQ(list[2].id, 4);
}

} // namespace
