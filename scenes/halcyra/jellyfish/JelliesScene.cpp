/*
 * Keeps the numbers of the scene moving between frames. Sound sets only the targets of the
 * parameters and, on a beat, new goals for the bells; each step then reads the parameter values,
 * moves the bells and scrolls the snow. Seeding resets the bells and the snow together.
 */
#include "scenes/halcyra/jellyfish/JelliesScene.h"

#include "scenes/framework/ParameterTables.h"
#include "scenes/framework/StartStream.h"
#include "scenes/halcyra/jellyfish/JellySwimming.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

void setTarget(SceneParameters& parameters, size_t row, double value) {
    const auto v = static_cast<float>(value);
    // Tested after narrowing to float, so a double too large for a float is dropped as infinite. A
    // rejected value leaves the old target in place.
    if (!std::isfinite(v) || row >= parameters.rows.size() || row >= parameters.targets.size())
        return;
    parameters.targets[row] = clampToRow(parameters.rows[row], v);
}

} // namespace

double jellySnowStart(uint32_t seed) {
    if (seed == 0)
        return 0.0;
    StartStream stream(seed);
    return 1024.0 * stream.next();
}

JelliesScene::JelliesScene() : Scene(kJelliesParameters) { resetBells(group, 0); }

void JelliesScene::reseed(uint32_t seed) {
    resetBells(group, seed);
    snowOffset = jellySnowStart(seed);
}

void JelliesScene::readParameters(double out[6]) const {
    for (size_t i = 0; i < 6; ++i)
        out[i] = parameters.value(i);
}

double JelliesScene::snowPeriod() const {
    double halfW = 0.0, halfH = 0.0;
    jellyReferenceHalfSize(size.width, size.height, halfW, halfH);
    // Never below 1024, the range of the seeded start. A half height of 360 gives 1024, and 720
    // gives 2048.
    return 1024.0 * std::max(1.0, 2.0 * halfH / 720.0);
}

void JelliesScene::advance(double dt) {
    double values[6];
    readParameters(values);
    double halfW = 0.0, halfH = 0.0;
    jellyReferenceHalfSize(size.width, size.height, halfW, halfH);
    stepJellies(group, dt, values, halfW, halfH);

    const double period = snowPeriod();
    // The period follows the drawing size, so the wrap also brings an offset back into range after
    // the picture shrinks. fmod keeps the sign of its input, hence the correction below.
    snowOffset = std::fmod(snowOffset + 0.12 * values[JellyPace] * dt, period);
    if (snowOffset < 0.0)
        snowOffset += period;
}

void JelliesScene::hear(const orv::FrameInput& input) {
    const SoundLevels levels = follower.hear(input.spectrum, input.samples, input.beatPeriod, input.dt);
    setTarget(parameters, JellyPace, levels.level);
    setTarget(parameters, JellySurge, levels.low);
    setTarget(parameters, JellyRipple, levels.middle);
    setTarget(parameters, JellyLean, levels.brightnessSlow);
    setTarget(parameters, JellyShapeParameter, levels.brightnessFast);
    // The frame carries the beat's period but no position within the bar, so the bar keeps its
    // own time here: nudgeJellyTempo waits for an input that gives one.
    if (levels.beatKnown)
        setTarget(parameters, JellyBeats, levels.beatPeriod);
    if (levels.beat) {
        // Counted before use, so the first beat passes 1.
        ++beatCount;
        retargetJellies(group, static_cast<uint32_t>(beatCount));
    }
}

} // namespace zq
