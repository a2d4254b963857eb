#pragma once
// The slow phases of the water that the comb jellies and the sea angels share: four that turn
// forward and four that turn backward three times as fast, each kept within its own period. Pure
// functions on the scene's own numbers; the thread that steps the scene.

#include "scenes/framework/StartStream.h"

#include <array>
#include <cstdint>
#include <span>

namespace zq {

inline constexpr double kWaterPeriods[4] = {21.661540985107422, 13.128206253051758, 7.956488609313965,
                                            4.82211446762085};

// Draws the phases from the stream, forward and backward in turn for each period: forward[0],
// backward[0], forward[1], ...
void drawWaterPhases(StartStream& stream, std::span<double, 4> forward, std::span<double, 4> backward);

// Turns the phases by dt seconds.
void advanceWaterPhases(std::span<double, 4> forward, std::span<double, 4> backward, double dt);

// The phases, in turns within [0, 1), that the light shafts' three forward and three backward waves
// are drawn at, as the shared water's shader works them out from the slow phases.
std::array<double, 6> shaftTurns(std::span<const double, 4> forward, std::span<const double, 4> backward);

// The same as a shader reads them packed: the three forward turns in the first word and the three
// backward in the second, 10 bits each from the lowest, a whole turn as 0.
std::array<uint32_t, 2> packedShaftTurns(std::span<const double, 4> forward, std::span<const double, 4> backward);

} // namespace zq
