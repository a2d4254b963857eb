#include "scenes/halcyra/shared/DriftingCells.h"

#include <algorithm>
#include <cmath>

namespace zq {

uint32_t driftCell(double position, double cellLength) {
    const double cell = std::floor(position / cellLength);
    // A cell that is not a number (a length of 0) counts as the first.
    return cell >= double(kDriftCells - 1) ? uint32_t(kDriftCells - 1) : (cell > 0.0 ? uint32_t(cell) : 0u);
}

float slowSine(double cycles, double clock, float phase) {
    const double turn = 6.28318530717958 * cycles * clock / 600.0;
    return float(std::sin(turn + double(6.2831855f * phase)));
}

float sphereScreenRadius(float r, float ratio) {
    const float offAxis = std::atan(r);
    const float spanned = std::asin(std::min(0.9f, ratio));
    return 1.6f * (std::tan(std::min(1.45f, offAxis + spanned)) - std::tan(offAxis));
}

} // namespace zq
