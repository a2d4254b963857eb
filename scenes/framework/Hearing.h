#pragma once
// Small sums that the full-screen scenes' hearing shares: the mean level of a spectrum and a
// target set only when it is a finite number and its row exists. Main thread.

#include "render/EffectModule.h"
#include "scenes/framework/SceneParameters.h"

#include <span>

namespace zq {

// The average of the bins, each taken as 0 when not finite and held to 0 to 1; 0 for no bins.
float spectrumMean(std::span<const float> spectrum);

// Sets the row's target, held to its bounds, when the value is finite and the row exists.
void setTarget(SceneParameters& parameters, size_t row, double value);

// Held to 0 to 1.
double unit(double value);

// A level followed one frame toward the mean of the frame's spectrum, with a time constant of
// 1.5 s, in 32-bit floats.
float followLevel(float level, const orv::FrameInput& input);

// The drift speed a followed level asks of a scene whose speed is `quiet` in silence: up to 30%
// faster or 15% slower.
double heardSpeed(float level, double quiet);

} // namespace zq
