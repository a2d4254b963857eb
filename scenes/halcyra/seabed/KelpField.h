#pragma once
// The kelp: clumps of stalks generated per 16 x 16-unit tile from the tile's coordinates alone
// (the same kelp in every run and under every seed), kept within a radius of a point and listed
// flat, so that the per-step and per-frame loops walk one contiguous array.
//
// Owned by the seabed scene; used from the thread that steps the scene. makeTile is pure and may
// run on any thread.

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zq {

struct Kelp {
    double x = 0.0; // the stalk's foot, y a little below the ground
    double y = 0.0;
    double z = 0.0;
    float height = 0.0f; // 3 to 6.5 units
    float phase = 0.0f;  // 0 to 6.28, the sway's phase
};
static_assert(sizeof(Kelp) == 32);

struct KelpField {
    // Kelp tile (kx, kz) covers [16 kx, 16 kx + 16) x [16 kz, 16 kz + 16); keyed (kx << 32) | kz as
    // an unsigned 32-bit number. A tile without kelp is kept empty, so it counts as present.
    std::unordered_map<std::uint64_t, std::vector<Kelp>> tiles;
    // Every tile's stalks, concatenated in the map's order; rebuilt only when tiles come or go.
    std::vector<Kelp> all;

    KelpField();

    static std::uint64_t tileKey(std::int64_t kx, std::int64_t kz);

    // Adds the tiles whose centre lies within radius + 16 of (x, z), drops those farther than
    // radius + 46, and rebuilds `all` when the set changed. The gap keeps an eye that wanders
    // back and forth near a border from remaking tiles.
    void refresh(double x, double z, double radius);

    // The stalks of one tile: 4 to 8 around the clump's centre, none where that centre is rocky.
    static std::vector<Kelp> makeTile(std::int64_t kx, std::int64_t kz);
};

} // namespace zq
