#pragma once
// Checks the patch tests share: records compared byte for byte, and the sides of records matched
// up to find gaps between neighbouring patches.

#include "scenes/quellis/patches/PatchMaker.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace mollo::test {

inline bool sameBytes(const std::vector<zq::PatchRecord>& a, const std::vector<zq::PatchRecord>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(zq::PatchRecord)) == 0;
}

inline bool samePoint(const zq::Vec3& a, const zq::Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The four sides of every record as their four control points. Two sides whose end points are
// the same points bit for bit belong to neighbouring patches: their middle points must then be the
// same bit for bit too, else the patches part along that side.
struct SideCensus {
    size_t sides = 0;
    size_t shared = 0;     // sides with a neighbour whose side matches exactly
    size_t mismatched = 0; // sides whose ends match a neighbour's but whose middles do not
};

inline SideCensus sideCensus(const std::vector<zq::PatchRecord>& records) {
    using Side = std::array<zq::Vec3, 4>;
    static constexpr int kSides[4][4] = {{0, 1, 2, 3}, {3, 7, 11, 15}, {15, 14, 13, 12}, {12, 8, 4, 0}};
    auto bits = [](const zq::Vec3& p) {
        std::array<uint32_t, 3> b;
        std::memcpy(b.data(), &p, sizeof p);
        return b;
    };
    std::multimap<std::array<uint32_t, 6>, Side> byEnds;
    std::vector<Side> all;
    for (const zq::PatchRecord& r : records) {
        for (const auto& s : kSides) {
            Side side{r.points[s[0]], r.points[s[1]], r.points[s[2]], r.points[s[3]]};
            if (bits(side[3]) < bits(side[0]))
                side = {side[3], side[2], side[1], side[0]};
            std::array<uint32_t, 6> key;
            const auto lo = bits(side[0]), hi = bits(side[3]);
            std::copy(lo.begin(), lo.end(), key.begin());
            std::copy(hi.begin(), hi.end(), key.begin() + 3);
            byEnds.emplace(key, side);
            all.push_back(side);
        }
    }
    SideCensus census;
    census.sides = all.size();
    for (auto it = byEnds.begin(); it != byEnds.end();) {
        auto range = byEnds.equal_range(it->first);
        const size_t n = std::distance(range.first, range.second);
        if (n > 1) {
            for (auto a = range.first; a != range.second; ++a) {
                bool match = false;
                for (auto b = range.first; b != range.second; ++b)
                    if (a != b && samePoint(a->second[1], b->second[1]) && samePoint(a->second[2], b->second[2]))
                        match = true;
                ++(match ? census.shared : census.mismatched);
            }
        }
        it = range.second;
    }
    return census;
}

} // namespace mollo::test
