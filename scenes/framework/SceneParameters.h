#pragma once
// A scene's named, bounded parameters: a copy of its constant table, where each value is heading
// (its target) and where it is now. Values drift toward their targets with each row's time
// constant, never faster than its rate, and never leave its bounds. Owned by one scene and used
// only on the thread that steps it.

#include <span>
#include <string_view>
#include <vector>

namespace zq {

struct SceneParameter {
    std::string_view name;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float initial = 0.0f;
    // Time constant of the approach; 0 or less means at once.
    float seconds = 0.0f;
    // Largest change per second; negative means no limit.
    float rate = -1.0f;
};

struct SceneParameters {
    SceneParameters() = default;
    // Targets and values start at each row's initial value held to its bounds.
    explicit SceneParameters(std::span<const SceneParameter> table);

    // Moves every value toward its target over dt seconds; nothing unless dt is finite and above 0.
    void smooth(double dt);
    // The value of a row, 0 for a row the table lacks.
    float value(size_t row) const { return row < values.size() ? values[row] : 0.0f; }

    std::vector<SceneParameter> rows;
    std::vector<float> targets;
    std::vector<float> values;
};

// The value held to the row's bounds: above the maximum gives the maximum, else below the minimum
// gives the minimum.
float clampToRow(const SceneParameter& row, float value);

} // namespace zq
