/*
 * Starts each parameter at its bounded initial value, then moves it toward its target by an
 * exponential step that the row's rate may shorten.
 */
#include "scenes/framework/SceneParameters.h"

#include <cmath>

namespace zq {

float clampToRow(const SceneParameter& row, float value) {
    if (value > row.maximum)
        return row.maximum;
    if (value < row.minimum)
        return row.minimum;
    return value;
}

SceneParameters::SceneParameters(std::span<const SceneParameter> table) : rows(table.begin(), table.end()) {
    targets.reserve(rows.size());
    values.reserve(rows.size());
    for (const SceneParameter& row : rows) {
        targets.push_back(clampToRow(row, row.initial));
        values.push_back(clampToRow(row, row.initial));
    }
}

void SceneParameters::smooth(double dt) {
    if (!std::isfinite(dt) || dt <= 0.0)
        return;
    for (size_t i = 0; i < rows.size(); ++i) {
        const SceneParameter& row = rows[i];
        double diff = double(targets[i]) - double(values[i]);
        // The fraction depends on dt, so frame rate hardly alters the approach. With seconds 1, dt
        // 0.25 and a gap of 1, the step is about 0.22; a rate of 0.5 cuts it to 0.125.
        if (row.seconds > 0.0f)
            diff *= 1.0 - std::exp(-dt / double(row.seconds));
        if (row.rate >= 0.0f) {
            const double limit = double(row.rate) * dt;
            if (diff > limit)
                diff = limit;
            else if (diff < -limit)
                diff = -limit;
        }
        // Targets are public and may lie outside the bounds; this clamp keeps the value inside.
        values[i] = clampToRow(row, static_cast<float>(double(values[i]) + diff));
    }
}

} // namespace zq
