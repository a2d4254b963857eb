#pragma once
// The jellyfish moving on in time: the substep loop, one substep (clocks and bar, steering, pulse
// and propulsion, the tilt and rim springs, the tentacles and oral arms as Verlet chains in a
// gentle current, the camera's height), the steering, and the two reactions to sound (the bar's
// tempo nudge and new homing targets on a beat). Pure functions over the group; called from the
// jellyfish scene's advance and hear on the main thread.

#include "scenes/halcyra/jellyfish/JellyModel.h"

#include "scenes/halcyra/shared/ViewSize.h"

#include <cstdint>

namespace zq {

// The camera's fixed view direction (forward, up; right is +x) and focal length in reference
// pixels; the eye is at (0, meanHeight + 1.3 + 3.6, 12.5).
JellyVec jellyCameraForward();
JellyVec jellyCameraUp();
inline constexpr double kJellyFocal = kHalcyraFocal;

// The reference half-size of a drawing of width x height pixels (each at least 1): the shorter
// side maps to 1280 or 720.
void jellyReferenceHalfSize(double width, double height, double& halfW, double& halfH);

// Splits dt into substeps of at most 1/30 s; nothing when dt is not a positive finite number.
void stepJellies(JellyGroup& group, double dt, const double parameters[6], double halfW, double halfH);
void stepJellyGroup(JellyGroup& group, double dt, const double parameters[6], double halfW, double halfH);
// Keeps the bells in the picture and apart; the first thing a substep does.
void steerJellies(JellyGroup& group, double dt, double halfW, double halfH);

// Pulls the bar toward the heard beat position (in beats); nothing unless it is finite and dt > 0.
void nudgeJellyTempo(JellyGroup& group, double beatPosition, double dt);
// New homing targets for every bell on heard beat number n.
void retargetJellies(JellyGroup& group, uint32_t beatNumber);

} // namespace zq
