// The height tiles: which tile and column a grid sample falls in on both sides of zero, that tiles
// hold the ground's heights and come back the same after a trim, the bilinear read, and that the
// one-entry cache answers reads inside one tile without the map.

#include "scenes/halcyra/seabed/SeabedGround.h"
#include "scenes/halcyra/seabed/SeabedHeights.h"
#include "tests/scenes/halcyra/seabed/SeabedReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>

namespace {

namespace ref = seabed_reference;

TEST(SeabedHeights, PlacesGridSamplesInTilesRoundingDown) {
    struct Case {
        long long g;
        long long tile;
        long long column;
    };
    const Case cases[] = {
        {-1, -1, 15}, {-16, -1, 0}, {-17, -2, 15}, {0, 0, 0}, {15, 0, 15}, {16, 1, 0}, {-4096, -256, 0}, {4111, 256, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.g);
        zq::SeabedHeights heights;
        // The same sample along x and along z, the other coordinate in a negative tile.
        const double alongX = heights.heightAt(c.g, -3);
        const double alongZ = heights.heightAt(-3, c.g);
        const zq::HeightTile& tileX = heights.tiles.at(zq::SeabedHeights::tileKey(c.tile, -1));
        const zq::HeightTile& tileZ = heights.tiles.at(zq::SeabedHeights::tileKey(-1, c.tile));
        EXPECT_EQ(alongX, tileX.heights[13 * 16 + c.column]);
        EXPECT_EQ(alongZ, tileZ.heights[c.column * 16 + 13]);
        const float x = static_cast<float>(c.g) * 0.1f;
        EXPECT_EQ(alongX, zq::seabedGround(x, -0.3f).height);
        EXPECT_EQ(alongZ, zq::seabedGround(-0.3f, x).height);
        EXPECT_DOUBLE_EQ(tileX.centreX, (c.tile + 0.5) * 1.6000000238418579);
        EXPECT_DOUBLE_EQ(tileX.centreZ, -0.5 * 1.6000000238418579);
    }
}

TEST(SeabedHeights, KeysKeepNegativeTilesApart) {
    EXPECT_EQ(zq::SeabedHeights::tileKey(-1, -1), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(zq::SeabedHeights::tileKey(0, -1), 0x00000000FFFFFFFFull);
    EXPECT_EQ(zq::SeabedHeights::tileKey(-1, 0), 0xFFFFFFFF00000000ull);
    EXPECT_EQ(zq::SeabedHeights::tileKey(2, 3), 0x0000000200000003ull);
}

TEST(SeabedHeights, TilesHoldTheGroundAndAreRemadeAlikeAfterATrim) {
    zq::SeabedHeights heights;
    // A tile across zero in z and one far out.
    for (long long gz = -8; gz < 8; ++gz)
        for (long long gx = -40; gx < -24; ++gx)
            EXPECT_NEAR(heights.heightAt(gx, gz), ref::gridHeight(gx, gz), 0.01) << gx << ", " << gz;
    const long long far = 3000; // 300 units out
    const double before = heights.heightAt(far, far);
    const zq::HeightTile farTile = heights.tiles.at(zq::SeabedHeights::tileKey(far / 16, far / 16));

    heights.trim(0.0, 0.0);
    EXPECT_EQ(heights.lastTile, nullptr);
    EXPECT_FALSE(heights.tiles.contains(zq::SeabedHeights::tileKey(far / 16, far / 16)));
    EXPECT_TRUE(heights.tiles.contains(zq::SeabedHeights::tileKey(-3, -1)));
    EXPECT_TRUE(heights.tiles.contains(zq::SeabedHeights::tileKey(-3, 0)));

    EXPECT_EQ(heights.heightAt(far, far), before);
    const zq::HeightTile& again = heights.tiles.at(zq::SeabedHeights::tileKey(far / 16, far / 16));
    EXPECT_EQ(again.heights, farTile.heights);
    EXPECT_EQ(again.centreX, farTile.centreX);

    // Trimmed around the far tile instead, the near ones go: 220 units is the limit.
    heights.trim(300.0 - 219.0, 300.0);
    EXPECT_EQ(heights.tiles.size(), 1u);
}

TEST(SeabedHeights, GroundAtInterpolatesBilinearlyBetweenSamples) {
    zq::SeabedHeights heights;
    const double d = zq::kSeabedGridStep;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> anywhere(-40.0, 40.0);
    for (int n = 0; n < 200; ++n) {
        const double x = anywhere(random), z = anywhere(random);
        const long long i = static_cast<long long>(std::floor(x / d)), j = static_cast<long long>(std::floor(z / d));
        const double fu = x / d - i, fv = z / d - j;
        const double expected = ref::gridHeight(i, j) * (1 - fu) * (1 - fv) + ref::gridHeight(i + 1, j) * fu * (1 - fv) +
                                ref::gridHeight(i, j + 1) * (1 - fu) * fv + ref::gridHeight(i + 1, j + 1) * fu * fv;
        EXPECT_NEAR(heights.groundAt(x, z), expected, 0.01) << x << ", " << z;
    }
    // On a grid sample it is that sample; halfway it is the mean of the two.
    EXPECT_NEAR(heights.groundAt(-17 * d, 5 * d), heights.heightAt(-17, 5), 1e-12);
    EXPECT_NEAR(heights.groundAt(-16.5 * d, 5 * d), 0.5 * (heights.heightAt(-17, 5) + heights.heightAt(-16, 5)), 1e-9);
    // Continuous across a tile border at negative coordinates.
    const double border = -16 * d;
    EXPECT_NEAR(heights.groundAt(border - 1e-9, -0.05), heights.groundAt(border + 1e-9, -0.05), 1e-6);
}

TEST(SeabedHeights, ASecondReadInsideOneTileLeavesTheMapAlone) {
    zq::SeabedHeights heights;
    const double first = heights.heightAt(-20, 7);
    EXPECT_EQ(heights.lastKey, zq::SeabedHeights::tileKey(-2, 0));
    EXPECT_EQ(heights.lastTile, heights.tiles.at(heights.lastKey).heights.data());
    // Take the tiles away (their storage moves along): a read that looked at the map would make
    // the tile again there.
    auto kept = std::move(heights.tiles);
    heights.tiles.clear();
    EXPECT_EQ(heights.heightAt(-20, 7), first);
    EXPECT_EQ(heights.heightAt(-32, 15), kept.at(heights.lastKey).heights[15 * 16 + 0]);
    EXPECT_TRUE(heights.tiles.empty());
    // A read in another tile goes to the map.
    heights.heightAt(-33, 15);
    EXPECT_EQ(heights.tiles.size(), 1u);
    EXPECT_EQ(heights.lastKey, zq::SeabedHeights::tileKey(-3, 0));
}

} // namespace
