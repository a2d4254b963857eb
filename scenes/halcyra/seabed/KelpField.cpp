/*
 * Grows kelp tile by tile from hashes of the tile's coordinates and keeps the tiles around a
 * moving point. A refresh first adds the missing tiles, then drops the far ones, and rebuilds the
 * flat list only if either happened. Since a tile depends on nothing but its coordinates and the
 * ground, one that was dropped grows back the same.
 */
#include "scenes/halcyra/seabed/KelpField.h"

#include "scenes/framework/SeededRandom.h"
#include "scenes/halcyra/seabed/SeabedGround.h"
#include "scenes/halcyra/seabed/SeabedHeights.h"

#include <cmath>
#include <numbers>

namespace zq {

namespace {

constexpr std::uint64_t kGolden = kSplitMixGamma;

// A uniform in [0, 1) from the state s, kept in single precision.
float uniformAt(std::uint64_t s) {
    return static_cast<float>(splitMixUnit(splitMix64(s)));
}

// A normal number from two states (Box-Muller; the half step keeps the logarithm finite).
double normalAt(std::uint64_t s1, std::uint64_t s2) {
    return splitMixNormal(splitMix64(s1), splitMix64(s2));
}

// The ground's height bilinear between the four grid samples around (x, z), evaluated directly.
double groundBetweenSamples(double x, double z) {
    // Flooring keeps the fractions in [0, 1) on the negative side too: u = -0.3 gives cell -1 and
    // fraction 0.7. With fu 0.25 and fv 0.5 the samples weigh 0.375, 0.125, 0.375 and 0.125.
    const double u = x / kSeabedGridStep;
    const double v = z / kSeabedGridStep;
    const double fi = std::floor(u);
    const double fj = std::floor(v);
    const std::int64_t i = static_cast<std::int64_t>(fi);
    const std::int64_t j = static_cast<std::int64_t>(fj);
    const double fu = u - fi;
    const double fv = v - fj;
    const auto sample = [](std::int64_t gx, std::int64_t gz) {
        return static_cast<double>(seabedGround(static_cast<float>(gx) * 0.1f, static_cast<float>(gz) * 0.1f).height);
    };
    const double h0 = (1.0 - fu) * sample(i, j) + fu * sample(i + 1, j);
    const double h1 = (1.0 - fu) * sample(i, j + 1) + fu * sample(i + 1, j + 1);
    return (1.0 - fv) * h0 + fv * h1;
}

} // namespace

KelpField::KelpField() {
    // The bucket layout can affect the map's iteration order, and with it the order of the stalks
    // in the flat list.
    tiles.max_load_factor(1.0f);
    tiles.rehash(8);
}

std::uint64_t KelpField::tileKey(std::int64_t kx, std::int64_t kz) {
    // Narrowing kz to 32 bits first stops a negative kz from spreading its sign over the half that
    // holds kx: (-1, 2) gives 0xFFFFFFFF00000002.
    return (static_cast<std::uint64_t>(kx) << 32) | static_cast<std::uint32_t>(kz);
}

void KelpField::refresh(double x, double z, double radius) {
    bool changed = false;
    const double near = radius + 16.0;
    // Only tiles that meet the square of half side `radius` are visited, and the centre test below
    // trims its corners. A tile's centre is at most about 11.3 from any of its points, so the
    // margin of 16 keeps each tile that reaches into the circle.
    const auto firstZ = static_cast<std::int64_t>(std::floor((z - radius) / 16.0));
    const auto lastZ = static_cast<std::int64_t>(std::floor((z + radius) / 16.0));
    const auto firstX = static_cast<std::int64_t>(std::floor((x - radius) / 16.0));
    const auto lastX = static_cast<std::int64_t>(std::floor((x + radius) / 16.0));
    for (std::int64_t kz = firstZ; kz <= lastZ; ++kz) {
        for (std::int64_t kx = firstX; kx <= lastX; ++kx) {
            const double dx = (static_cast<double>(kx) + 0.5) * 16.0 - x;
            const double dz = (static_cast<double>(kz) + 0.5) * 16.0 - z;
            if (dx * dx + dz * dz > near * near)
                continue;
            const std::uint64_t key = tileKey(kx, kz);
            if (tiles.find(key) == tiles.end()) {
                tiles.emplace(key, makeTile(kx, kz));
                changed = true;
            }
        }
    }
    const double far = radius + 46.0;
    for (auto it = tiles.begin(); it != tiles.end();) {
        // The key keeps both coordinates as 32-bit two's-complement halves.
        const auto kx = static_cast<std::int32_t>(static_cast<std::uint32_t>(it->first >> 32));
        const auto kz = static_cast<std::int32_t>(static_cast<std::uint32_t>(it->first));
        const double dx = (static_cast<double>(kx) + 0.5) * 16.0 - x;
        const double dz = (static_cast<double>(kz) + 0.5) * 16.0 - z;
        if (dx * dx + dz * dz > far * far) {
            // Erasing hands back the next entry, so the iterator is stepped only when the tile
            // stays.
            it = tiles.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (!changed)
        return;
    // Rebuilding invalidates pointers into the list. RaySchool holds such pointers, and stepRays
    // gathers them again before it uses them.
    all.clear();
    for (const auto& [key, stalks] : tiles)
        all.insert(all.end(), stalks.begin(), stalks.end());
}

std::vector<Kelp> KelpField::makeTile(std::int64_t kx, std::int64_t kz) {
    // "kelp" in ASCII, k in the most significant byte.
    std::uint64_t c = static_cast<std::uint64_t>(kx) * kGolden ^ static_cast<std::uint64_t>(kz) * 0xC2B2AE3D27D4EB4Full ^
                      0x6B656C70ull;
    const double cx = (static_cast<double>(kx) + static_cast<double>(uniformAt(c + kGolden))) * 16.0;
    const double cz = (static_cast<double>(kz) + static_cast<double>(uniformAt(c + 2 * kGolden))) * 16.0;
    c += 3 * kGolden;
    const std::uint64_t count = splitMix64(c) % 5 + 4;
    std::vector<Kelp> stalks;
    // Only the clump's centre is tested, so a single stalk may still stand on rockier ground
    // beside it.
    if (seabedGround(static_cast<float>(cx), static_cast<float>(cz)).rock > 0.55f)
        return stalks;
    stalks.reserve(count);
    for (std::uint64_t n = 0; n < count; ++n) {
        Kelp stalk;
        // The centre lies within the tile, but a stalk's offset from it may carry the stalk over
        // the tile's border.
        stalk.x = cx + static_cast<double>(static_cast<float>(normalAt(c + kGolden, c + 2 * kGolden)));
        stalk.z = cz + static_cast<double>(static_cast<float>(normalAt(c + 3 * kGolden, c + 4 * kGolden)));
        // The foot sits a little below the surface.
        stalk.y = groundBetweenSamples(stalk.x, stalk.z) - 0.2;
        stalk.height = static_cast<float>(3.0 + 3.5 * static_cast<double>(uniformAt(c + 5 * kGolden)));
        stalk.phase = static_cast<float>(6.28 * static_cast<double>(uniformAt(c + 6 * kGolden)));
        c += 6 * kGolden;
        stalks.push_back(stalk);
    }
    return stalks;
}

} // namespace zq
