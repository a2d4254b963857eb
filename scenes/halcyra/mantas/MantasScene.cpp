/*
 * Moves the school of mantas on and turns sound into its motion. Sound sets clamped parameter
 * targets, readValues hands the parameters' current values to the school, and advanceSchool steps
 * it with extents taken from the picture's shape. The drawing code then calls buildLists, which
 * turns the school into per-layer records and must run before they are uploaded.
 */
#include "scenes/halcyra/mantas/MantasScene.h"

#include "scenes/framework/ParameterTables.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

// Row numbers in kMantasParameters; the order must match that table.
enum : size_t { Pace, Beats, Speed, Flow, Nose };

// A value that is not finite, also after narrowing to float, or a row out of range leaves the
// previous target standing.
void setTarget(SceneParameters& parameters, size_t row, double value) {
    const auto v = static_cast<float>(value);
    if (!std::isfinite(value) || !std::isfinite(v) || row >= parameters.rows.size() ||
        row >= parameters.targets.size())
        return;
    parameters.targets[row] = clampToRow(parameters.rows[row], v);
}

} // namespace

MantasScene::MantasScene() : Scene(kMantasParameters) { startSchool(school); }

MantaValues MantasScene::readValues() const {
    MantaValues values;
    values.pace = parameters.value(Pace);
    values.beats = parameters.value(Beats);
    values.speed = parameters.value(Speed);
    values.flow = parameters.value(Flow);
    values.nose = parameters.value(Nose);
    return values;
}

// Seed 0 gives a run-ahead of 0, which advanceSchool ignores, so the plain start remains. The
// closest approach is reset so that the run-ahead does not count towards it.
void MantasScene::reseed(uint32_t seed) {
    startSchool(school);
    const MantaValues values = readValues();
    advanceSchool(school, mantaRunAhead(seed), values, 1.0, 1.0);
    school.closestRatio = 1e9;
}

// At 1920 x 1080 the scale is 1.5 and both ratios are 1, giving 4,200; at 2560 x 1080 the width
// ratio is 1.333, giving 5,600.
int32_t MantasScene::movingSnow(double width, double height) {
    const double w = std::max(1.0, width), h = std::max(1.0, height);
    const double s = std::min(w / 1280.0, h / 720.0);
    const double rx = std::max(1.0, (w / s) / 1280.0);
    const double ry = std::max(1.0, (h / s) / 720.0);
    const double n = std::clamp(std::round(4200.0 * rx * ry), 0.0, static_cast<double>(kSnowFlecks));
    return static_cast<int32_t>(n);
}

void MantasScene::advance(double dt) {
    const double w = std::max(1.0, static_cast<double>(size.width));
    const double h = std::max(1.0, static_cast<double>(size.height));
    const double s = std::min(w / 1280.0, h / 720.0);
    const double rx = std::max(1.0, (w / s) / 1280.0);
    const double ry = std::max(1.0, (h / s) / 720.0);
    school.snowMoving = movingSnow(w, h);
    advanceSchool(school, dt, readValues(), rx, ry);
}

void MantasScene::hear(const orv::FrameInput& input) {
    const SoundLevels levels = hearing.hear(input.spectrum, input.samples, input.beatPeriod, input.dt);
    setTarget(parameters, Pace, levels.level);
    setTarget(parameters, Speed, levels.low);
    setTarget(parameters, Flow, levels.middle);
    setTarget(parameters, Nose, levels.brightnessSlow);
    // Without a known beat the last target is kept.
    if (levels.beatKnown)
        setTarget(parameters, Beats, levels.beatPeriod);
    // The frame carries the beat's period but no beat position, so the clock keeps its own time:
    // followBeat waits for an input that gives one.
}

void MantasScene::buildLists(int32_t snow) {
    listSnow(school, snowList, snow);
    listBubbles(school, bubbleList);
    bubbleRecords(bubbleList, bubbleInstances, bubbleFirst, bubbleCount);
    snowRecords(snowList, snowInstances, snowFirst, snowCount);
}

void MantasScene::fillUniforms(MantasUniforms& block, float pictureWidth, float pictureHeight, float targetWidth,
                               float targetHeight) const {
    fillMantasUniforms(school, block, pictureWidth, pictureHeight, targetWidth, targetHeight);
}

} // namespace zq
