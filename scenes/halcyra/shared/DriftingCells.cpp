/*
 * Starts a creature in a cell, moves it along its wrapping column and finds its cell again from
 * the position. The slow sine and the screen radius stand apart from that path.
 */
#include "scenes/halcyra/shared/DriftingCells.h"

#include "scenes/framework/Scene.h"

#include <algorithm>
#include <cmath>

namespace zq {

uint32_t driftCell(double position, double cellLength) {
    const double cell = std::floor(position / cellLength);
    // A cell that is not a number (a length of 0) counts as the first.
    return cell >= double(kDriftCells - 1) ? uint32_t(kDriftCells - 1) : (cell > 0.0 ? uint32_t(cell) : 0u);
}

uint32_t startCell(StartStream& stream, uint32_t seed) {
    stream.next();
    // The mask gives 0 to 1023, so it has to change together with kDriftCells.
    return seed != 0 ? uint32_t(stream.lastBits() & 0x3FFu) : 0u;
}

double startPlace(uint32_t cell, double cellLength, double jitter, uint32_t cellKey) {
    return (double(cell) + 0.5) * cellLength + jitter * double(hash01(cellKey ^ 0x59F9D121u) - 0.5f);
}

double driftAlong(double position, double step, double cellLength) {
    const double loop = double(kDriftCells) * cellLength;
    return loop > 0.0 ? wrapInto(position + step, loop) : position + step;
}

float slowSine(double cycles, double clock, float phase) {
    const double turn = 6.28318530717958 * cycles * clock / 600.0;
    return float(std::sin(turn + double(6.2831855f * phase)));
}

float sphereScreenRadius(float r, float ratio) {
    const float offAxis = std::atan(r);
    const float spanned = std::asin(std::min(0.9f, ratio));
    // With r = 0 and ratio 0.5 this is 1.6 tan(30 degrees), about 0.92. The 1.45 cap stays short
    // of a right angle, where the tangent runs off to infinity.
    return 1.6f * (std::tan(std::min(1.45f, offAxis + spanned)) - std::tan(offAxis));
}

} // namespace zq
