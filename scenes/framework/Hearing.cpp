/*
 * Turns a frame's spectrum into a smoothed level and that level into a speed, and keeps values
 * that are not finite out of the targets.
 */
#include "scenes/framework/Hearing.h"

#include "scenes/framework/Scene.h"

#include <cmath>

namespace zq {

float spectrumMean(std::span<const float> spectrum) {
    if (spectrum.empty())
        return 0.0f;
    double sum = 0.0;
    for (float bin : spectrum)
        sum += std::isfinite(bin) ? unit(bin) : 0.0;
    // Bins that are not finite still count in the divisor: {1, NaN} gives 0.5.
    return float(sum / double(spectrum.size()));
}

void setTarget(SceneParameters& parameters, size_t row, double value) {
    if (row >= parameters.rows.size() || !std::isfinite(value))
        return;
    parameters.targets[row] = clampToRow(parameters.rows[row], float(value));
}

double unit(double value) {
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

float followLevel(float level, const orv::FrameInput& input) {
    // A step of 1/60 s gives k of about 0.989, so the level moves 1.1% of the way.
    const float k = float(std::exp(-clampedStep(input.dt) / 1.5));
    return k * level + (1.0f - k) * spectrumMean(input.spectrum);
}

double heardSpeed(float level, double quiet) {
    // The top, 1.3 times `quiet`, is reached at a level of 0.4.
    return quiet * (0.85 + 0.45 * unit(2.5 * level));
}

} // namespace zq
