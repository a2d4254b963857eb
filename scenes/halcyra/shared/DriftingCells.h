#pragma once
// What the drifting creatures of the comb jellies and the sea angels share: each creature runs
// along an endless column of cells and takes its look from hashes of its index and its current
// cell (lowbias32, from SeededRandom.h), so one that leaves comes back as another. Here are the
// cell of a position, the slow sines whose clock wraps without a jump, the half-extent on the
// screen of a sphere seen by the scenes' camera (focal length 1.6, picture heights) and the 16-bit
// numbers their blocks carry. Pure functions; any thread.

#include "scenes/framework/SeededRandom.h"
#include "scenes/framework/StartStream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zq {

// v within [0, range] as a 16-bit number of a block.
inline uint32_t sixteenBits(double v, double range) {
    return uint32_t(std::lround(std::clamp(v / range, 0.0, 1.0) * 65535.0));
}

// The cells of a column; a position wraps at the end of the last.
inline constexpr int kDriftCells = 1024;

// The cell a position along a column of cells of that length lies in, held to the column.
uint32_t driftCell(double position, double cellLength);

// The cell a creature starts in: the lowest ten bits of the stream's next draw, or the first cell
// for seed 0 (the draw is taken all the same, so later draws keep their numbers).
uint32_t startCell(StartStream& stream, uint32_t seed);

// Where a creature starts in its cell: the middle, moved across `jitter` by the hash of the cell's
// key.
double startPlace(uint32_t cell, double cellLength, double jitter, uint32_t cellKey);

// A position moved by `step` along its column and wrapped at the column's end.
double driftAlong(double position, double step, double cellLength);

// sin(2 pi cycles clock / 600 + 2 pi phase) as a float: the clock's term in doubles, the phase's in
// floats. A whole number of cycles per 600 s turns smoothly across the clock's wrap.
float slowSine(double cycles, double clock, float phase);

// The half-extent on the screen of a sphere whose centre lies r focal lengths off the view's axis
// and whose radius is `ratio` times its distance: the angle it spans stops at asin(0.9), the angle
// to its far side at 1.45 radians.
float sphereScreenRadius(float r, float ratio);

} // namespace zq
