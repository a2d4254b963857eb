// The memory rounds' judgement on readings made up to show what it must see and what it must not.

#include "tests/app/MemoryRounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Readings = std::vector<std::vector<long>>;

// Four rounds of five scenes: each scene holds its own amount, the first round less (the caches
// it fills), and `step(round, scene)` is added to each reading.
template <typename Step>
Readings rounds(Step step) {
    const long held[5] = {240000, 251000, 238000, 262000, 245000};
    Readings readings(4, std::vector<long>(5));
    for (int r = 0; r < 4; ++r)
        for (int s = 0; s < 5; ++s)
            readings[r][s] = held[s] - (r == 0 ? 150000 : 0) + step(r, s);
    return readings;
}

struct Case {
    std::string what;
    Readings readings;
    double low, high; // kB a round
};

TEST(MemoryRounds, TheMedianGrowthSeesALeakAndNotASwing) {
    const Case cases[] = {
        {"steady", rounds([](int, int) { return 0L; }), 0, 0},
        {"4 MB leaked each round", rounds([](int r, int) { return 4096L * r; }), 4096, 4096},
        {"a swing of 30 MB in two scenes' last readings",
         rounds([](int r, int s) { return r == 3 && s < 2 ? 30000L : 0L; }), 0, 0},
        {"swings of 3 MB either way in every round",
         rounds([](int r, int s) { return ((r + s) % 2 ? 1 : -1) * 3000L; }), -3000, 3000},
        {"4 MB leaked each round under swings of 8 MB in two scenes",
         rounds([](int r, int s) { return 4096L * r + (s < 2 ? ((r % 2) ? 8000L : -8000L) : 0L); }), 4096, 4096},
        {"two rounds only", Readings(2, std::vector<long>(5, 1000)), 0, 0},
    };
    for (const Case& c : cases) {
        const double growth = mollo::test::medianGrowthPerRound(c.readings);
        EXPECT_GE(growth, c.low) << c.what;
        EXPECT_LE(growth, c.high) << c.what;
    }
}

} // namespace
