// A new diatom's draws, in their order, against SplitMix64 and the ranged and normal draws
// written out again here, apart from the scene's code: its depth, size, place, rotation, tumble,
// spin, bands, phases and rates, a colony's cells, and the scene's pace and drift setting the
// world's time.
#include "scenes/halcyra/diatoms/Diatom.h"
#include "scenes/halcyra/diatoms/DiatomsScene.h"
#include "tests/scenes/support/ReferenceDraws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Half the view's width per unit of depth, and below it half the height: at depth 10 the view
// reaches about 4.55 to each side.
constexpr float kHalfX = 1280.0f / 2816.0f;
constexpr float kHalfY = 720.0f / 2816.0f;

// One sequence of draws with the state as its only memory, so a draw added, dropped or moved
// changes all that follow it.
struct Stream {
    uint64_t state;
    uint64_t z()
    {
        state += zq::test::kGolden;
        return zq::test::splitMixOut(state);
    }
    // The top 53 bits make a double below 1, though narrowing to float can round the largest ones
    // up to 1.
    float u() { return float(double(z() >> 11) / 9007199254740992.0); }
    // fma rounds once, where a separate product and sum round twice; the exact comparisons below
    // depend on that last bit.
    float range(float lo, float hi) { return std::fma(hi - lo, u(), lo); }
    // The Box-Muller method, taking two draws for each value and keeping no second one. The added
    // half keeps u1 above zero, where the logarithm has no finite value.
    double normal()
    {
        const double u1 = (double(z() >> 11) + 0.5) / 9007199254740992.0;
        const double u2 = double(z() >> 11) / 9007199254740992.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }
};

} // namespace

// Follows one stream beside makeDiatom over forty starts, both entering and not. Values that
// aren't compared must still be drawn, or the later ones would be out of step.
TEST(DiatomDraws, ANewDiatomsDrawsInTheirOrder)
{
    int colonies = 0, singles = 0, entered = 0, far = 0;
    for (uint64_t start = 1000; start < 1040; ++start) {
        for (const bool entering : {false, true}) {
            SCOPED_TRACE(testing::Message() << "state " << start << (entering ? " entering" : ""));
            uint64_t state = start;
            const zq::Diatom d = zq::makeDiatom(state, entering, kHalfX, kHalfY);

            Stream s{start};
            bool enters = false;
            // Depths are even in their logarithm: these bounds are 4.6 and 27, and an entering
            // diatom that fails the 0.65 draw starts at 18 or beyond.
            float lowLog = 1.5260563f;
            if (entering) {
                enters = s.u() < 0.65f;
                if (!enters)
                    lowLog = 2.8903718f;
            }
            const float depth = std::exp(s.range(lowLog, 3.2958369f));
            EXPECT_EQ(d.depth, depth);
            const bool colony = s.u() < 0.32f;
            int kind = 0;
            // Drawn for colonies alone, giving 1 to 3; a single cell skips it and its later draws
            // come one place sooner.
            if (colony)
                kind = int(s.z() % 3 + 1);
            const float size = colony ? s.range(0.9f, 1.5f) : s.range(0.35f, 0.85f);
            EXPECT_EQ(d.colonyKind, kind);
            EXPECT_EQ(d.size, size);
            const float x = s.range(-1.1f * depth * kHalfX, 0.9f * depth * kHalfX);
            const float y = s.range(-depth * kHalfY, depth * kHalfY);
            // When the diatom enters, its x isn't this one, but the draw is still spent before y.
            if (!enters) {
                EXPECT_EQ(d.x, x);
            }
            EXPECT_EQ(d.y, y);
            // Four normals use eight draws; the rotation made from them is checked in the next
            // test.
            for (int k = 0; k < 4; ++k) // the rotation's quaternion
                s.normal();
            // Braces fix the order of evaluation from left to right, which function arguments
            // would not.
            const float axis[3] = {float(s.normal()), float(s.normal()), float(s.normal())};
            EXPECT_EQ(d.tumbleAxis.x, axis[0]);
            EXPECT_EQ(d.tumbleAxis.y, axis[1]);
            EXPECT_EQ(d.tumbleAxis.z, axis[2]);
            float tumble = s.range(0.1f, 0.28f);
            // The sign is a separate draw after the size, and an even number makes it negative.
            if (s.z() % 2 == 0)
                tumble = -tumble;
            float spin = s.range(0.15f, 0.45f);
            if (s.z() % 2 == 0)
                spin = -spin;
            EXPECT_EQ(d.tumbleRate, tumble);
            EXPECT_EQ(d.spinRate, spin);
            EXPECT_EQ(d.shimmerBand, int32_t(s.z() & 7));
            EXPECT_EQ(d.swayBand, int32_t(s.z() & 3));
            EXPECT_FLOAT_EQ(d.shimmerPhase, 6.2831855f * s.u());
            EXPECT_FLOAT_EQ(d.swayPhase, 6.2831855f * s.u());
            EXPECT_EQ(d.shimmerRate, s.range(0.18f, 0.32f));
            EXPECT_EQ(d.age, entering && !enters ? 0.0f : 10.0f);
            if (colony) {
                ++colonies;
                // Five to nine cells, from a last draw that single cells don't take.
                EXPECT_EQ(d.cellCount, int32_t(s.z() % 5 + 5));
                const float cell = size * (kind == zq::Diatom::Chain ? 0.16f : 0.3f);
                EXPECT_EQ(d.cellSize, cell);
                EXPECT_EQ(d.halfThickness, cell * 0.55f);
            } else {
                ++singles;
                EXPECT_EQ(d.cellCount, 1);
            }
            if (entering)
                ++(enters ? entered : far);
        }
    }
    // Without these counts a branch that no start reached would pass unchecked.
    EXPECT_GT(colonies, 0);
    EXPECT_GT(singles, 0);
    EXPECT_GT(entered, 0);
    EXPECT_GT(far, 0);
}

TEST(DiatomDraws, TheRotationOfFourNormalDraws)
{
    for (const uint64_t start : {7ull, 123456789ull, 0xFFFFFFFFFFFFull}) {
        SCOPED_TRACE(start);
        uint64_t state = start;
        const zq::diatom::Mat3 r = zq::randomRotation(state);
        Stream s{start};
        float w = float(s.normal()), x = float(s.normal()), y = float(s.normal()), z = float(s.normal());
        // The matrix below is a pure rotation for a unit quaternion alone; the lower bound avoids
        // dividing by zero.
        const float n = std::max(std::sqrt(x * x + w * w + y * y + z * z), 1e-12f);
        w /= n, x /= n, y /= n, z /= n;
        const float want[3][3] = {{w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)},
                                  {2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)},
                                  {2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(r.m[i][j], want[i][j], 1e-6f) << i << " " << j;
        // Equal states show that exactly eight draws were taken.
        EXPECT_EQ(state, s.state);
    }
}

TEST(DiatomDraws, TheScenesPaceAndDriftSetTheWorldsTime)
{
    zq::DiatomsScene scene;
    scene.size = {1280, 720};
    scene.advance(0.1); // populates and warms the world up
    scene.parameters.values[zq::DiatomsScene::Pace] = 0.5f;
    scene.parameters.values[zq::DiatomsScene::Drift] = 0.6f;
    struct Was {
        int32_t id;
        float x, age;
    };
    // Ids and values are copied because the step changes the diatoms in place and may replace
    // some.
    std::vector<Was> was;
    for (const zq::Diatom& d : scene.world.diatoms)
        was.push_back({d.id, d.x, d.age});
    scene.advance(0.2);
    // Scene time is the step times the pace; positions move in drift time, that times the drift.
    const float t = 0.2f * 0.5f, drift = t * 0.6f;
    int kept = 0;
    for (const zq::Diatom& d : scene.world.diatoms)
        for (const Was& w : was)
            if (w.id == d.id) {
                ++kept;
                EXPECT_FLOAT_EQ(d.age, std::min(w.age + t, 1000.0f)) << d.id;
                // The step gives t = 0.1 and a drift time of 0.06, so x moves by 0.34 * 0.06 =
                // 0.0204 while the age grows by 0.1.
                EXPECT_FLOAT_EQ(d.x, w.x + 0.34f * drift) << d.id;
            }
    // Diatoms without a match are passed over, so enough must have been compared.
    EXPECT_GT(kept, 50);
}
