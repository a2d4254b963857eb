/*
 * Serves ground heights from a sparse map of tiles. groundAt blends four heightAt samples;
 * heightAt tries the tile read last, then the map, and fills a missing tile from seabedGround.
 * Tiles that trim erases come back with the same values when next read, because the ground
 * function is pure.
 */
#include "scenes/halcyra/seabed/SeabedHeights.h"

#include "scenes/halcyra/seabed/SeabedGround.h"

#include <cmath>

namespace zq {

SeabedHeights::SeabedHeights() {
    tiles.max_load_factor(1.0f);
    tiles.rehash(8);
}

std::uint64_t SeabedHeights::tileKey(std::int64_t tx, std::int64_t tz) {
    // Narrowing tz to 32 bits keeps a negative one's sign out of the half that holds tx: tile (0,
    // -1) gets 0x00000000FFFFFFFF.
    return (static_cast<std::uint64_t>(tx) << 32) | static_cast<std::uint32_t>(tz);
}

double SeabedHeights::heightAt(std::int64_t gx, std::int64_t gz) {
    // Tiles are 16 samples wide; the shift divides rounding toward minus infinity (-1 is tile -1).
    const std::int64_t tx = gx >> 4;
    const std::int64_t tz = gz >> 4;
    const std::uint64_t key = tileKey(tx, tz);
    if (lastTile == nullptr || lastKey != key) {
        const auto [place, inserted] = tiles.try_emplace(key);
        HeightTile& tile = place->second;
        if (inserted) {
            for (int row = 0; row < 16; ++row) {
                const float z = static_cast<float>(16 * tz + row) * 0.1f;
                for (int col = 0; col < 16; ++col) {
                    const float x = static_cast<float>(16 * tx + col) * 0.1f;
                    tile.heights[static_cast<std::size_t>(row * 16 + col)] = seabedGround(x, z).height;
                }
            }
            tile.centreX = (static_cast<double>(tx) + 0.5) * 16.0 * kSeabedGridStep;
            tile.centreZ = (static_cast<double>(tz) + 0.5) * 16.0 * kSeabedGridStep;
        }
        lastKey = key;
        // The map's elements stay where they are when it grows, so this pointer outlasts later
        // insertions and ends only with an erase.
        lastTile = tile.heights.data();
    }
    return lastTile[(gz - 16 * tz) * 16 + (gx - 16 * tx)];
}

double SeabedHeights::groundAt(double x, double z) {
    const double u = x / kSeabedGridStep;
    const double v = z / kSeabedGridStep;
    // Rounding down keeps fu within [0, 1] left of the origin too: x = -0.05 gives u near -0.5, so
    // i = -1 and fu = 0.5.
    const double fi = std::floor(u);
    const double fj = std::floor(v);
    const std::int64_t i = static_cast<std::int64_t>(fi);
    const std::int64_t j = static_cast<std::int64_t>(fj);
    const double fu = u - fi;
    const double fv = v - fj;
    const double h0 = (1.0 - fu) * heightAt(i, j) + fu * heightAt(i + 1, j);
    const double h1 = (1.0 - fu) * heightAt(i, j + 1) + fu * heightAt(i + 1, j + 1);
    return (1.0 - fv) * h0 + fv * h1;
}

void SeabedHeights::trim(double eyeX, double eyeZ) {
    for (auto it = tiles.begin(); it != tiles.end();) {
        const double dx = it->second.centreX - eyeX;
        const double dz = it->second.centreZ - eyeZ;
        if (dx * dx + dz * dz > 48400.0)
            it = tiles.erase(it);
        else
            ++it;
    }
    // The tile read last may be among those erased.
    lastTile = nullptr;
}

} // namespace zq
