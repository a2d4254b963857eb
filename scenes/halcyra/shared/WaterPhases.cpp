#include "scenes/halcyra/shared/WaterPhases.h"

#include "scenes/framework/Scene.h"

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

} // namespace zq
