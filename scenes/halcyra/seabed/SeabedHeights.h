#pragma once
// The height tiles: the seabed's ground height sampled on a 0.1-unit grid, sixteen by sixteen
// samples a tile, each tile made the first time one of its samples is asked for and dropped when
// the camera has moved far away. Everything on the processor that needs the ground's height under
// the school reads it here, so a step reads memory instead of evaluating the ground function.
//
// Owned by the seabed scene; used from the thread that steps the scene (one thread at a time: a
// read may make a tile and moves the one-entry cache).

#include <array>
#include <cstdint>
#include <unordered_map>

namespace zq {

// Grid sample (gx, gz) stands at x = float(gx) * 0.1f, z = float(gz) * 0.1f; in doubles the grid
// step is the single-precision 0.1 widened.
inline constexpr double kSeabedGridStep = 0.10000000149011612;

struct HeightTile {
    // Sample (col, row) at row * 16 + col; of tile (tx, tz) it is grid sample (16 tx + col, 16 tz + row).
    std::array<float, 256> heights{};
    double centreX = 0.0; // the tile's centre, world units
    double centreZ = 0.0;
};

struct SeabedHeights {
    std::unordered_map<std::uint64_t, HeightTile> tiles;
    // The tile read last, ahead of the map: consecutive reads inside one tile skip the lookup.
    std::uint64_t lastKey = 0;
    const float* lastTile = nullptr; // that tile's heights; null when none

    SeabedHeights();

    // (tx << 32) | tz as an unsigned 32-bit number.
    static std::uint64_t tileKey(std::int64_t tx, std::int64_t tz);

    // The ground's height at grid sample (gx, gz), making its tile when it is not there.
    double heightAt(std::int64_t gx, std::int64_t gz);

    // The ground's height at any point, bilinear between the four grid samples around it.
    double groundAt(double x, double z);

    // Drops every tile whose centre lies more than 220 units from the eye, and forgets the last tile.
    void trim(double eyeX, double eyeZ);
};

} // namespace zq
