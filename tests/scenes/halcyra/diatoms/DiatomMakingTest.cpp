// Making diatoms: where they start, which are turned towards the viewer, which spawnDiatom keeps,
// and how a colony's cells lie.
#include "scenes/halcyra/diatoms/Diatom.h"
#include "scenes/halcyra/diatoms/DiatomRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

using zq::Diatom;
using zq::DiatomCell;
using zq::diatom::Mat3;
using zq::diatom::Vec3;

constexpr float kHalfX = 1280.0f / 2816.0f;
constexpr float kHalfY = 720.0f / 2816.0f;

float peekUnit(uint64_t state) { return zq::diatomUnit(state); }

// A state whose first unit draw lies on the wanted side of 0.65.
uint64_t stateWithFirstDraw(bool atLeast, uint64_t from)
{
    for (uint64_t s = from;; ++s)
        if ((peekUnit(s) >= 0.65f) == atLeast)
            return s;
}

TEST(DiatomMaking, NotEnteringStartsInsideTheViewOrJustLeftOfIt)
{
    uint64_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        const Diatom d = zq::makeDiatom(state, false, kHalfX, kHalfY);
        ASSERT_GE(d.depth, 4.6f * 0.9999f);
        ASSERT_LT(d.depth, 27.0f * 1.0001f);
        EXPECT_GE(d.x, -1.1f * d.depth * kHalfX);
        EXPECT_LT(d.x, 0.9f * d.depth * kHalfX);
        EXPECT_GE(d.y, -d.depth * kHalfY);
        EXPECT_LT(d.y, d.depth * kHalfY);
        EXPECT_EQ(d.age, 10.0f);
        EXPECT_EQ(d.id, 0);
        EXPECT_FALSE(d.leaving);
        EXPECT_GE(d.bound, 1.3f * d.size);
        if (d.colonyKind == Diatom::Single) {
            EXPECT_EQ(d.cellCount, 1);
            EXPECT_GE(d.size, 0.35f);
            EXPECT_LT(d.size, 0.85f);
        } else {
            EXPECT_GE(d.cellCount, 5);
            EXPECT_LE(d.cellCount, 9);
            EXPECT_GE(d.size, 0.9f);
            EXPECT_LT(d.size, 1.5f);
        }
    }
}

TEST(DiatomMaking, EnteringRequestEntersOrGivesAFarDiatomFadingIn)
{
    uint64_t from = 1;
    for (int i = 0; i < 300; ++i) {
        uint64_t state = stateWithFirstDraw(true, from);
        from = state + 1;
        const Diatom far = zq::makeDiatom(state, true, kHalfX, kHalfY);
        EXPECT_GE(far.depth, 18.0f * 0.9999f);
        EXPECT_LT(far.depth, 27.0f * 1.0001f);
        EXPECT_EQ(far.age, 0.0f);
        EXPECT_GE(far.x, -1.1f * far.depth * kHalfX);
        EXPECT_LT(far.x, 0.9f * far.depth * kHalfX);

        state = stateWithFirstDraw(false, from);
        from = state + 1;
        const Diatom entering = zq::makeDiatom(state, true, kHalfX, kHalfY);
        EXPECT_EQ(entering.age, 10.0f);
        EXPECT_EQ(entering.x, -entering.depth * kHalfX - std::max(entering.bound, 1.2f * entering.size));
    }
}

bool sameMatrix(const Mat3& a, const Mat3& b)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a.m[i][j] != b.m[i][j])
                return false;
    return true;
}

TEST(DiatomMaking, OnlyNonChainsFacingAwayAreTurnedHalfwayToTheViewer)
{
    int chains = 0, turned = 0;
    uint64_t state = 99;
    for (int i = 0; i < 2000; ++i) {
        // Depth, colony, its kind and size, x and y come before the rotation; a single cell
        // makes one draw fewer.
        uint64_t replay = state;
        zq::diatomUnit(replay);
        const bool colony = zq::diatomUnit(replay) < 0.32f;
        for (int k = 0; k < (colony ? 4 : 3); ++k)
            zq::diatomNext(replay);
        const Mat3 raw = zq::randomRotation(replay);

        const Diatom d = zq::makeDiatom(state, false, kHalfX, kHalfY);
        if (d.colonyKind == Diatom::Chain || raw.m[2][2] <= -0.45f) {
            EXPECT_TRUE(sameMatrix(d.orientation, raw));
            chains += d.colonyKind == Diatom::Chain;
        } else {
            ++turned;
            // Its own axis is now halfway between where it was and straight at the viewer.
            const float before = std::acos(-raw.m[2][2]);
            const float after = std::acos(std::clamp(-d.orientation.m[2][2], -1.0f, 1.0f));
            EXPECT_NEAR(after, 0.5f * before, 2e-3f);
        }
    }
    EXPECT_GT(chains, 50);
    EXPECT_GT(turned, 500);
}

TEST(DiatomMaking, RandomRotationIsARotation)
{
    uint64_t state = 5;
    for (int i = 0; i < 500; ++i) {
        const Mat3 r = zq::randomRotation(state);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                EXPECT_NEAR(zq::diatom::dot(r.column(a), r.column(b)), a == b ? 1.0f : 0.0f, 1e-5f);
        EXPECT_NEAR(zq::diatom::dot(zq::diatom::cross(r.column(0), r.column(1)), r.column(2)), 1.0f, 1e-5f);
    }
}

TEST(DiatomMaking, SpawnKeepsTheFirstThatLeavesFarEnoughElseTheSixtyFourth)
{
    // An ordinary view: the kept diatom is the first candidate that passes.
    for (uint64_t seed : {1ull, 2ull, 3ull, 40ull, 41ull}) {
        uint64_t state = seed, replay = seed;
        const Diatom kept = zq::spawnDiatom(state, false, kHalfX, kHalfY);
        Diatom candidate;
        int tries = 0;
        do {
            candidate = zq::makeDiatom(replay, false, kHalfX, kHalfY);
            ++tries;
        } while (!(candidate.exitTime(kHalfX, kHalfY) >= 0.0f
                   && candidate.depth - 0.28f * candidate.exitTime(kHalfX, kHalfY) >= 3.6000001f)
                 && tries < 64);
        EXPECT_EQ(state, replay);
        EXPECT_EQ(kept.depth, candidate.depth);
        EXPECT_GE(kept.depth - 0.28f * kept.exitTime(kHalfX, kHalfY), 3.6000001f);
    }

    // A view that no diatom ever leaves (no exit time): 64 candidates, the last kept untested.
    const float none = std::numeric_limits<float>::quiet_NaN();
    uint64_t state = 7, replay = 7;
    const Diatom kept = zq::spawnDiatom(state, true, none, none);
    Diatom last;
    for (int i = 0; i < 64; ++i)
        last = zq::makeDiatom(replay, true, none, none);
    EXPECT_EQ(kept.exitTime(none, none), -1.0f);
    EXPECT_EQ(state, replay);
    EXPECT_EQ(kept.depth, last.depth);
    EXPECT_EQ(kept.size, last.size);
}

TEST(DiatomMaking, ExitTimeIsTheNearestEdgeThatCloses)
{
    Diatom d;
    d.depth = 10.0f;
    d.size = 0.5f;
    d.bound = 1.0f;
    const struct {
        float x, y, halfX, halfY, expected;
    } cases[] = {
        // Centred: the right edge comes first.
        {0.0f, 0.0f, 0.4545f, 0.2557f, (10.0f * 0.4545f + 1.0f) / (0.34f + 0.28f * 0.4545f)},
        // Near the top: the top edge.
        {0.0f, 3.0f, 0.4545f, 0.2557f, (10.0f * 0.2557f + 1.0f - 3.0f) / (0.05f + 0.28f * 0.2557f)},
        // Already beyond the right edge: at once.
        {9.0f, 0.0f, 0.4545f, 0.2557f, 0.0f},
        // Beyond the left edge of a view so wide that the edge outruns the drift: at once.
        {-30.0f, 0.0f, 2.0f, 2.0f, 0.0f},
        // Only the top edge approaches.
        {0.0f, 0.0f, -2.0f, 0.0f, 1.0f / 0.05f},
        // No edge approaches.
        {0.0f, 0.0f, -2.0f, -1.0f, -1.0f},
    };
    for (const auto& c : cases) {
        d.x = c.x;
        d.y = c.y;
        EXPECT_FLOAT_EQ(d.exitTime(c.halfX, c.halfY), c.expected) << c.x << " " << c.y;
    }
    // The bound never counts for less than 1.3 times the size.
    d.x = 0.0f;
    d.y = 0.0f;
    d.bound = 0.0f;
    EXPECT_FLOAT_EQ(d.exitTime(0.4545f, 0.2557f), (10.0f * 0.4545f + 0.65f) / (0.34f + 0.28f * 0.4545f));
}

Diatom colony(uint8_t kind, int cells, float phase)
{
    Diatom d;
    d.colonyKind = kind;
    d.cellCount = cells;
    d.size = 1.2f;
    d.cellSize = 0.36f;
    d.halfThickness = 0.2f;
    d.swayPhase = phase;
    return d;
}

TEST(DiatomMaking, ColonyCellsLieAsTheirKindSays)
{
    DiatomCell cells[Diatom::kMaxCells];
    for (float phase : {0.0f, 1.3f, 4.0f}) {
        for (int n = 5; n <= 9; ++n) {
            // Zigzag: in the colony's own plane, facing along its own axis.
            const Diatom zigzag = colony(Diatom::Zigzag, n, phase);
            ASSERT_EQ(zq::colonyCells(zigzag, cells), n);
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(cells[i].centre.z, 0.0f);
                EXPECT_EQ(cells[i].normal.z, 1.0f);
                EXPECT_NEAR(zq::diatom::length(cells[i].axisU), 0.36f, 1e-6f);
                EXPECT_FLOAT_EQ(cells[i].phaseOffset, 0.5f * i);
            }
            // Star: centres on a cone 0.22 out of the plane per unit of radius, 1.05 cells out.
            const Diatom star = colony(Diatom::Star, n, phase);
            ASSERT_EQ(zq::colonyCells(star, cells), n);
            for (int i = 0; i < n; ++i) {
                const Vec3 c = cells[i].centre;
                EXPECT_NEAR(c.z, 0.22f * std::hypot(c.x, c.y), 1e-6f);
                EXPECT_NEAR(zq::diatom::length(c), 1.05f * 0.36f, 1e-6f);
                EXPECT_NEAR(zq::diatom::dot(cells[i].normal, cells[i].axisU), 0.0f, 1e-6f);
                EXPECT_NEAR(zq::diatom::length(cells[i].normal), 1.0f, 1e-5f);
            }
            // Chain: evenly spaced along a curving line, each facing its neighbour.
            const Diatom chain = colony(Diatom::Chain, n, phase);
            ASSERT_EQ(zq::colonyCells(chain, cells), n);
            const float spacing = 2.0f * 0.2f + 0.25f * 0.36f;
            EXPECT_FLOAT_EQ(cells[0].centre.x, -0.5f * spacing * (n - 1));
            for (int i = 1; i < n; ++i) {
                const Vec3 step = cells[i].centre - cells[i - 1].centre;
                EXPECT_NEAR(zq::diatom::length(step), spacing, 1e-5f);
                EXPECT_NEAR(zq::diatom::dot(step, cells[i].normal), spacing, 1e-5f);
            }
        }
    }
    // A single cell, and a colony whose count is out of range.
    Diatom single;
    single.size = 0.5f;
    ASSERT_EQ(zq::colonyCells(single, cells), 1);
    EXPECT_EQ(cells[0].axisU.x, 0.5f);
    EXPECT_EQ(cells[0].axisV.y, 0.5f);
    EXPECT_EQ(zq::colonyCells(colony(Diatom::Star, 40, 0.0f), cells), 9);
    EXPECT_EQ(zq::colonyCells(colony(Diatom::Star, 0, 0.0f), cells), 1);
}

} // namespace
