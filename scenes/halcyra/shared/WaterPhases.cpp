/*
 * Keeps eight slow phases, each a position within its own period, and derives the light shafts'
 * wave turns from them. drawWaterPhases sets them once, advanceWaterPhases moves them by each
 * step's dt, and shaftTurns and packedShaftTurns only read them. The shafts use the first three
 * periods of each direction.
 */
#include "scenes/halcyra/shared/WaterPhases.h"

#include "scenes/framework/Scene.h"

#include <cmath>

namespace zq {

namespace {

// Each forward phase goes round its period in 3,520 s, each backward one in a third of that.
constexpr double kForwardRates[4] = {0.006153846625238657, 0.0037296039517968893, 0.00226036598905921,
                                     0.0013699188129976392};
constexpr double kBackwardRates[4] = {-0.01846153847873211, -0.011188811622560024, -0.0067810979671776295,
                                      -0.004109756555408239};

} // namespace

void drawWaterPhases(StartStream& stream, std::span<double, 4> forward, std::span<double, 4> backward) {
    for (int j = 0; j < 4; ++j) {
        // Swapping these two draws, or splitting the loop in two, would give every seed different
        // water.
        forward[j] = kWaterPeriods[j] * stream.next();
        backward[j] = kWaterPeriods[j] * stream.next();
    }
}

void advanceWaterPhases(std::span<double, 4> forward, std::span<double, 4> backward, double dt) {
    for (int j = 0; j < 4; ++j) {
        forward[j] = wrapInto(forward[j] + dt * kForwardRates[j], kWaterPeriods[j]);
        backward[j] = wrapInto(backward[j] + dt * kBackwardRates[j], kWaterPeriods[j]);
    }
}

std::array<double, 6> shaftTurns(std::span<const double, 4> forward, std::span<const double, 4> backward) {
    constexpr double kForwardWaves[3] = {40.0, 66.0, 90.0};
    constexpr double kBackwardWaves[3] = {21.0, 37.0, 52.0};
    std::array<double, 6> turns{};
    for (int j = 0; j < 3; ++j) {
        // Whole wave counts hide the phase's own wrap: as forward[0] passes its period, f drops by
        // exactly 40 turns, which wrapInto removes.
        const double f = kForwardWaves[j] * forward[j] / kWaterPeriods[j];
        const double b = kBackwardWaves[j] * backward[j] / kWaterPeriods[j];
        turns[j] = wrapInto(f, 1.0);
        turns[3 + j] = wrapInto(b, 1.0);
    }
    return turns;
}

std::array<uint32_t, 2> packedShaftTurns(std::span<const double, 4> forward, std::span<const double, 4> backward) {
    const std::array<double, 6> turns = shaftTurns(forward, backward);
    // Rounding can reach 1024, which the mask turns into 0: a turn of 0.9998 becomes 1024 and then
    // 0, while 0.25 becomes 256. Without the mask the carry would spill into the next field.
    auto bits = [](double t) { return uint32_t(std::lround((t - std::floor(t)) * 1024.0)) & 1023u; };
    std::array<uint32_t, 2> words{};
    for (int j = 0; j < 3; ++j) {
        words[0] |= bits(turns[j]) << 10 * j;
        words[1] |= bits(turns[3 + j]) << 10 * j;
    }
    return words;
}

} // namespace zq
