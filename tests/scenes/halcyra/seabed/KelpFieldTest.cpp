// The kelp: each tile's stalks against a transcription of the tile's draws, the rocky tiles that
// hold none, and the field that follows a point: which tiles it keeps, and when it rebuilds its
// flat list.

#include "scenes/halcyra/seabed/KelpField.h"
#include "tests/scenes/halcyra/seabed/SeabedReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace {

namespace ref = seabed_reference;

TEST(KelpField, TilesFollowTheirCoordinatesAlone) {
    int withKelp = 0, rocky = 0;
    for (long long kz = -6; kz <= 6; ++kz) {
        for (long long kx = -6; kx <= 6; ++kx) {
            SCOPED_TRACE(testing::Message() << "tile " << kx << ", " << kz);
            const ref::KelpTile expected = ref::kelpTile(kx, kz);
            // A clump centre right on the rock threshold may round either way.
            if (std::abs(ref::ground(expected.centreX, expected.centreZ).rock - 0.55) < 1e-4)
                continue;
            const std::vector<zq::Kelp> stalks = zq::KelpField::makeTile(kx, kz);
            EXPECT_GE(expected.count, 4u);
            EXPECT_LE(expected.count, 8u);
            ASSERT_EQ(stalks.size(), expected.stalks.size());
            (stalks.empty() ? rocky : withKelp)++;
            for (size_t n = 0; n < stalks.size(); ++n) {
                const zq::Kelp& got = stalks[n];
                const ref::Stalk& want = expected.stalks[n];
                EXPECT_DOUBLE_EQ(got.x, want.x);
                EXPECT_DOUBLE_EQ(got.z, want.z);
                EXPECT_NEAR(got.y, want.y, 0.01);
                EXPECT_EQ(got.height, static_cast<float>(want.height));
                EXPECT_EQ(got.phase, static_cast<float>(want.phase));
                EXPECT_TRUE(got.height >= 3.0f && got.height <= 6.5f);
                EXPECT_TRUE(got.phase >= 0.0f && got.phase <= 6.28f);
                // Stalks gather round the clump's centre.
                EXPECT_LT(std::hypot(got.x - expected.centreX, got.z - expected.centreZ), 8.0);
            }
            // Made again, the same bits.
            const std::vector<zq::Kelp> again = zq::KelpField::makeTile(kx, kz);
            ASSERT_EQ(again.size(), stalks.size());
            for (size_t n = 0; n < stalks.size(); ++n) {
                EXPECT_EQ(again[n].x, stalks[n].x);
                EXPECT_EQ(again[n].y, stalks[n].y);
                EXPECT_EQ(again[n].z, stalks[n].z);
                EXPECT_EQ(again[n].height, stalks[n].height);
                EXPECT_EQ(again[n].phase, stalks[n].phase);
            }
        }
    }
    EXPECT_GT(withKelp, 20);
    EXPECT_GT(rocky, 3);
}

struct TileCentre {
    long long kx, kz;
    double distance;
};

// Every kelp tile whose centre lies within `reach` of (x, z).
std::vector<TileCentre> tilesWithin(double x, double z, double reach) {
    std::vector<TileCentre> found;
    for (long long kz = static_cast<long long>(std::floor((z - reach) / 16)) - 1; kz * 16 <= z + reach + 16; ++kz)
        for (long long kx = static_cast<long long>(std::floor((x - reach) / 16)) - 1; kx * 16 <= x + reach + 16; ++kx)
            if (const double d = std::hypot((kx + 0.5) * 16 - x, (kz + 0.5) * 16 - z); d <= reach)
                found.push_back({kx, kz, d});
    return found;
}

bool present(const zq::KelpField& field, long long kx, long long kz) {
    return field.tiles.contains(zq::KelpField::tileKey(kx, kz));
}

// `all` is every tile's stalks, in the map's order.
void expectFlatList(const zq::KelpField& field) {
    std::vector<zq::Kelp> flat;
    for (const auto& [key, stalks] : field.tiles)
        flat.insert(flat.end(), stalks.begin(), stalks.end());
    ASSERT_EQ(field.all.size(), flat.size());
    for (size_t n = 0; n < flat.size(); ++n) {
        ASSERT_EQ(field.all[n].x, flat[n].x);
        ASSERT_EQ(field.all[n].z, flat[n].z);
    }
}

// Tiles are looked for among those reaching into the square of the radius around the point, and
// taken when their centre lies within radius + 16: so none comes farther than 166 units, every one
// within 158 comes, and those in between come where they reach into that square (off its corners).
TEST(KelpField, TilesAppearWithin166UnitsAndGoBeyond196) {
    zq::KelpField field;
    const double x0 = -37.0, z0 = 21.0;
    field.refresh(x0, z0, 150.0);
    for (const TileCentre& t : tilesWithin(x0, z0, 158.0))
        EXPECT_TRUE(present(field, t.kx, t.kz)) << t.kx << ", " << t.kz;
    std::vector<TileCentre> near;
    for (const TileCentre& t : tilesWithin(x0, z0, 500.0)) {
        if (present(field, t.kx, t.kz)) {
            EXPECT_LE(t.distance, 166.0) << t.kx << ", " << t.kz;
            near.push_back(t);
        }
    }
    EXPECT_EQ(field.tiles.size(), near.size());
    EXPECT_GT(field.tiles.size(), 320u);
    EXPECT_LT(field.tiles.size(), 360u);
    expectFlatList(field);

    // Moving about 50 units: new tiles come within 166, those between 166 and 196 stay, farther ones go.
    const double x1 = x0 + 45.0, z1 = z0 - 20.0;
    field.refresh(x1, z1, 150.0);
    int kept = 0, dropped = 0;
    for (const TileCentre& t : tilesWithin(x1, z1, 158.0))
        EXPECT_TRUE(present(field, t.kx, t.kz)) << t.kx << ", " << t.kz;
    for (const TileCentre& t : near) {
        const double d = std::hypot((t.kx + 0.5) * 16 - x1, (t.kz + 0.5) * 16 - z1);
        if (d > 166.0 && d <= 196.0) {
            EXPECT_TRUE(present(field, t.kx, t.kz)) << t.kx << ", " << t.kz;
            ++kept;
        } else if (d > 196.0) {
            EXPECT_FALSE(present(field, t.kx, t.kz)) << t.kx << ", " << t.kz;
            ++dropped;
        }
    }
    for (const TileCentre& t : tilesWithin(x1, z1, 500.0)) {
        if (present(field, t.kx, t.kz)) {
            EXPECT_LE(t.distance, 196.0) << t.kx << ", " << t.kz;
        }
    }
    EXPECT_GT(kept, 10);
    EXPECT_GT(dropped, 3);
    expectFlatList(field);
}

TEST(KelpField, ARockyTileHoldsNoKelpAndStaysPresent) {
    // A tile whose clump centre is well inside rock, and a point that holds it in range.
    long long rockyX = 0, rockyZ = 0;
    bool found = false;
    for (long long kz = -10; kz <= 10 && !found; ++kz)
        for (long long kx = -10; kx <= 10 && !found; ++kx)
            if (const ref::KelpTile t = ref::kelpTile(kx, kz); ref::ground(t.centreX, t.centreZ).rock > 0.6) {
                rockyX = kx;
                rockyZ = kz;
                found = true;
            }
    ASSERT_TRUE(found);
    EXPECT_TRUE(zq::KelpField::makeTile(rockyX, rockyZ).empty());

    zq::KelpField field;
    const double x = (rockyX + 0.5) * 16, z = (rockyZ + 0.5) * 16;
    field.refresh(x, z, 150.0);
    ASSERT_TRUE(present(field, rockyX, rockyZ));
    // Present tiles are not made again: a mark left in the tile survives further refreshes.
    auto& stalks = field.tiles.at(zq::KelpField::tileKey(rockyX, rockyZ));
    EXPECT_TRUE(stalks.empty());
    stalks.push_back(zq::Kelp{1.0, 2.0, 3.0, -1.0f, -1.0f});
    field.refresh(x + 30.0, z - 30.0, 150.0);
    field.refresh(x, z, 150.0);
    ASSERT_EQ(field.tiles.at(zq::KelpField::tileKey(rockyX, rockyZ)).size(), 1u);
}

TEST(KelpField, RefreshRebuildsTheListOnlyWhenTilesComeOrGo) {
    zq::KelpField field;
    field.refresh(25.0, -10.0, 150.0);
    ASSERT_FALSE(field.all.empty());
    const size_t count = field.all.size();
    // A mark in the flat list stays as long as no tile comes or goes.
    field.all.front().phase = -1.0f;
    field.refresh(25.0, -10.0, 150.0);
    field.refresh(25.001, -10.0, 150.0);
    EXPECT_EQ(field.all.size(), count);
    EXPECT_EQ(field.all.front().phase, -1.0f);
    // A tile coming rebuilds it from the tiles.
    field.refresh(25.0 + 32.0, -10.0, 150.0);
    EXPECT_NE(field.all.front().phase, -1.0f);
    expectFlatList(field);
}

} // namespace
