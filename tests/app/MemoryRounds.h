#pragma once
// The judgement of the memory rounds: every scene made round after round, the memory the program
// holds read after each making. One reading swings with what the allocator and the driver happen
// to hold at that moment, by several MB either way, so no single reading is compared with another.
// Each scene is compared with itself a round later instead, and the middle of those growths is
// taken: a leak lifts every scene's reading round after round, while a swing lifts a few of them
// once. The first round is left out: it fills the caches that are kept for the whole run (made
// pipelines, the driver's compiled code).

#include <algorithm>
#include <cstddef>
#include <vector>

namespace mollo::test {

// readings[r][s]: kB held after scene s of round r. The median over the scenes of each scene's
// growth from the second round to the last, divided by the rounds between: kB a round. Zero
// with fewer than three rounds.
inline double medianGrowthPerRound(const std::vector<std::vector<long>>& readings) {
    if (readings.size() < 3)
        return 0.0;
    const std::vector<long>& from = readings[1];
    const std::vector<long>& to = readings.back();
    std::vector<double> growth;
    for (size_t s = 0; s < std::min(from.size(), to.size()); ++s)
        growth.push_back(double(to[s] - from[s]) / double(readings.size() - 2));
    if (growth.empty())
        return 0.0;
    std::sort(growth.begin(), growth.end());
    const size_t middle = growth.size() / 2;
    return growth.size() % 2 ? growth[middle] : (growth[middle - 1] + growth[middle]) / 2.0;
}

} // namespace mollo::test
