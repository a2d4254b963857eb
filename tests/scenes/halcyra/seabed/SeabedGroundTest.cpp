// The seabed's ground function against a plain double-precision transcription of its rules, its
// continuity across noise lattices, boulder cells and height tiles (negative coordinates
// included), its boulders' edges, and that it depends on nothing but the position.

#include "scenes/halcyra/seabed/SeabedGround.h"
#include "tests/scenes/halcyra/seabed/SeabedReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace ref = seabed_reference;

TEST(SeabedNoise, FollowsTheTranscriptionOnBothSidesOfZero) {
    // Lattice points, cell edges and negative cells, where a wrong wrap of the table shows.
    const std::vector<std::pair<float, float>> points = {
        {0.0f, 0.0f},        {-0.5f, 0.25f},       {-1.0f, -1.0f},      {-0.999f, 0.001f}, {255.5f, -255.5f},
        {-256.25f, 3.75f},   {-300.125f, -77.7f},  {1000.3f, -2000.6f}, {12.34f, -56.78f}, {-0.0001f, -0.0001f},
    };
    for (const auto& [x, y] : points)
        EXPECT_NEAR(zq::seabedNoise(x, y), ref::noise(x, y), 2e-6) << x << ", " << y;

    std::mt19937 random(11);
    std::uniform_real_distribution<float> anywhere(-600.0f, 600.0f);
    for (int n = 0; n < 20000; ++n) {
        const float x = anywhere(random), y = anywhere(random);
        ASSERT_NEAR(zq::seabedNoise(x, y), ref::noise(x, y), 2e-5) << x << ", " << y;
        for (int octaves = 2; octaves <= 4; ++octaves)
            ASSERT_NEAR(zq::seabedFbm(x, y, octaves), ref::fbm(x, y, octaves), 1e-4) << x << ", " << y;
    }
}

enum class Kind { Border, RockBoulder, SandBoulder, Trench, Rock, Sand };

struct Point {
    const char* what;
    float x, z;
    Kind kind;
};

// Heights and rock at fixed points of every kind of ground, against the transcription.
TEST(SeabedGround, MatchesTheTranscriptionAtFixedPoints) {
    const Point points[] = {
        {"origin", 0.0f, 0.0f, Kind::Border},
        {"one sample below zero", -0.1f, -0.1f, Kind::Border},
        {"boulder cell corner", -3.2f, 6.4f, Kind::Border},
        {"height tile corner, negative", -1.6f, -4.8f, Kind::Border},
        {"cell border far out", -960.0f, 329.6f, Kind::Border},
        {"rock boulder", 224.252f, 254.057f, Kind::RockBoulder},
        {"sand boulder", 69.002f, 296.858f, Kind::SandBoulder},
        {"sand boulder, negative", -341.950f, -178.142f, Kind::SandBoulder},
        {"trench", 380.796f, -285.826f, Kind::Trench},
        {"trench in rock", -296.565f, 201.712f, Kind::Trench},
        {"rock", -219.956f, -147.386f, Kind::Rock},
        {"rock, far side", 276.601f, -80.807f, Kind::Rock},
        {"sand", -234.206f, -201.689f, Kind::Sand},
        {"sand, far side", 40.638f, -343.420f, Kind::Sand},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.what);
        const zq::SeabedSample sample = zq::seabedGround(p.x, p.z);
        const ref::Ground expected = ref::ground(p.x, p.z);
        EXPECT_NEAR(sample.height, expected.height, 0.01);
        EXPECT_NEAR(sample.rock, expected.rock, 1e-4);
        // The fixture stays what its name says.
        switch (p.kind) {
        case Kind::Border: break;
        case Kind::RockBoulder: EXPECT_TRUE(expected.boulders > 0.5 && !expected.sandy); break;
        case Kind::SandBoulder: EXPECT_TRUE(expected.boulders > 0.3 && expected.sandy); break;
        case Kind::Trench: EXPECT_LT(expected.trench, -10.0); break;
        case Kind::Rock: EXPECT_TRUE(expected.rock > 0.95 && expected.boulders == 0.0); break;
        case Kind::Sand: EXPECT_TRUE(expected.rock < 0.01 && expected.sandy && expected.boulders == 0.0); break;
        }
    }
}

TEST(SeabedGround, MatchesTheTranscriptionAnywhereNear) {
    std::mt19937 random(17);
    std::uniform_real_distribution<float> anywhere(-500.0f, 500.0f);
    int compared = 0;
    for (int n = 0; n < 20000; ++n) {
        const float x = anywhere(random), z = anywhere(random);
        const ref::Ground expected = ref::ground(x, z);
        // Where the sand test sits on its threshold under a boulder, rounding may pick either kind.
        if (expected.sandMargin < 1e-4 && expected.boulders > 0.0)
            continue;
        const zq::SeabedSample sample = zq::seabedGround(x, z);
        ASSERT_NEAR(sample.height, expected.height, 0.02) << x << ", " << z;
        ASSERT_NEAR(sample.rock, expected.rock, 1e-4) << x << ", " << z;
        ++compared;
    }
    EXPECT_GT(compared, 19900);
}

// Lines sampled every 1e-4 units across the lattices, both signs, and through boulders: no step
// between neighbours beyond what the slopes (a boulder's rim is the steepest) allow, except where
// the sand test switches the kind of a boulder standing there.
TEST(SeabedGround, HasNoStepAlongDenseLines) {
    struct Line {
        double x0, z0, x1, z1;
    };
    const Line lines[] = {
        {-6.5, -0.05, 6.5, -0.05},            // across x = 0, cells at +-3.2, tiles every 1.6
        {-3.2, -10.0, -3.2, 3.3},             // along a cell border, across z = 0
        {-0.0001, -6.45, -0.0001, 0.05},      // just below x = 0
        {219.0, 254.057, 229.5, 254.057},     // through a rock boulder
        {64.0, 296.858, 74.0, 296.858},       // through a sand boulder
        {-346.95, -178.142, -336.95, -178.142}, // a sand boulder at negative coordinates
        {-160.0, -161.6, -170.0, -151.6},     // diagonal, far out
    };
    constexpr double kStep = 1e-4;
    constexpr double kLargestStep = 0.05;
    int boulderSamples = 0;
    int switches = 0;
    for (const Line& line : lines) {
        const double length = std::hypot(line.x1 - line.x0, line.z1 - line.z0);
        const int count = static_cast<int>(length / kStep);
        float px = static_cast<float>(line.x0), pz = static_cast<float>(line.z0);
        float previous = zq::seabedGround(px, pz).height;
        for (int n = 1; n <= count; ++n) {
            const double s = static_cast<double>(n) / count;
            const float x = static_cast<float>(line.x0 + s * (line.x1 - line.x0));
            const float z = static_cast<float>(line.z0 + s * (line.z1 - line.z0));
            const float height = zq::seabedGround(x, z).height;
            if (zq::seabedBoulders(x, z, false) > 0.0f)
                ++boulderSamples;
            if (std::abs(height - previous) > kLargestStep) {
                // Allowed only where a boulder here changes with the sand test and the test flips.
                const ref::Ground a = ref::ground(px, pz), b = ref::ground(x, z);
                const bool flips = a.sandy != b.sandy || a.sandMargin < 1e-4 || b.sandMargin < 1e-4;
                const bool sandMatters = zq::seabedBoulders(x, z, true) != zq::seabedBoulders(x, z, false) ||
                                         zq::seabedBoulders(px, pz, true) != zq::seabedBoulders(px, pz, false);
                ASSERT_TRUE(flips && sandMatters) << "step of " << height - previous << " between (" << px << ", "
                                                  << pz << ") and (" << x << ", " << z << ")";
                ++switches;
            }
            previous = height;
            px = x;
            pz = z;
        }
    }
    EXPECT_GT(boulderSamples, 10000); // the lines do cross boulders
    EXPECT_LE(switches, 8);
}

// Every boulder of the cells around, from the transcription's layout.
std::vector<ref::Boulder> bouldersAround(double x, double z) {
    std::vector<ref::Boulder> found;
    const long long cellX = static_cast<long long>(std::floor(x / 3.2));
    const long long cellZ = static_cast<long long>(std::floor(z / 3.2));
    for (long long cx = cellX - 1; cx <= cellX + 1; ++cx)
        for (long long cz = cellZ - 1; cz <= cellZ + 1; ++cz)
            if (const ref::Boulder b = ref::boulderOfCell(cx, cz); b.present)
                found.push_back(b);
    return found;
}

bool coveredByAnother(const std::vector<ref::Boulder>& boulders, const ref::Boulder& except, double x, double z, double scale) {
    for (const ref::Boulder& b : boulders) {
        if (b.cellX == except.cellX && b.cellZ == except.cellZ)
            continue;
        if (std::hypot(x - b.centreX, z - b.centreZ) < b.radius * scale * 1.3 + 0.01)
            return true;
    }
    return false;
}

TEST(SeabedGround, BouldersEndAtTheirRimAndNowhereElse) {
    int rims = 0, clear = 0;
    for (long long cx = -40; cx <= 40 && (rims < 40 || clear < 40); ++cx) {
        for (long long cz = -12; cz <= 12; ++cz) {
            const ref::Boulder boulder = ref::boulderOfCell(cx, cz);
            if (!boulder.present)
                continue;
            const double centreX = boulder.centreX, centreZ = boulder.centreZ;
            // The rim, as a rock boulder and (when it can be one) as a sand boulder.
            for (const bool sandy : {false, true}) {
                const double scale = sandy && boulder.mayBeSand ? 1.3 : 1.0;
                const double radius = boulder.radius * scale;
                for (const double angle : {0.3, 2.0, 4.4}) {
                    const double ux = std::cos(angle), uz = std::sin(angle);
                    const std::vector<ref::Boulder> around = bouldersAround(centreX + radius * ux, centreZ + radius * uz);
                    if (coveredByAnother(around, boulder, centreX + radius * ux, centreZ + radius * uz, 1.0))
                        continue;
                    const auto at = [&](double s) {
                        return zq::seabedBoulders(static_cast<float>(centreX + s * radius * ux),
                                                  static_cast<float>(centreZ + s * radius * uz), sandy);
                    };
                    EXPECT_GT(at(0.5), 0.3 * radius);
                    EXPECT_GT(at(0.999), 0.0f);
                    EXPECT_LT(at(0.999), 0.06 * radius);
                    EXPECT_EQ(at(1.001), 0.0f);
                    ++rims;
                }
            }
            // A point of the cell's far side that no boulder reaches, however sandy.
            const double x = cx * 3.2 + (boulder.centreX < cx * 3.2 + 1.6 ? 3.15 : 0.05);
            const double z = cz * 3.2 + (boulder.centreZ < cz * 3.2 + 1.6 ? 3.15 : 0.05);
            bool reached = false;
            for (const ref::Boulder& b : bouldersAround(x, z))
                reached = reached || std::hypot(x - b.centreX, z - b.centreZ) < b.radius * 1.3 + 0.01;
            if (!reached) {
                EXPECT_EQ(zq::seabedBoulders(static_cast<float>(x), static_cast<float>(z), true), 0.0f);
                EXPECT_EQ(zq::seabedBoulders(static_cast<float>(x), static_cast<float>(z), false), 0.0f);
                ++clear;
            }
        }
    }
    EXPECT_GE(rims, 40);
    EXPECT_GE(clear, 40);
}

// The ground has no seed and no state: the same point gives the same bits whatever ran before it
// and on whichever thread.
TEST(SeabedGround, DependsOnThePositionAlone) {
    std::vector<std::pair<float, float>> points;
    std::mt19937 random(23);
    std::uniform_real_distribution<float> anywhere(-3000.0f, 3000.0f);
    for (int n = 0; n < 500; ++n)
        points.emplace_back(anywhere(random), anywhere(random));
    std::vector<zq::SeabedSample> first;
    for (const auto& [x, z] : points)
        first.push_back(zq::seabedGround(x, z));

    std::vector<zq::SeabedSample> second(points.size());
    std::thread other([&] {
        for (size_t n = points.size(); n-- > 0;)
            second[n] = zq::seabedGround(points[n].first, points[n].second);
    });
    other.join();
    for (size_t n = 0; n < points.size(); ++n) {
        EXPECT_EQ(first[n].height, second[n].height);
        EXPECT_EQ(first[n].rock, second[n].rock);
        const zq::SeabedSample again = zq::seabedGround(points[n].first, points[n].second);
        EXPECT_EQ(first[n].height, again.height);
        EXPECT_EQ(first[n].rock, again.rock);
    }
}

} // namespace
