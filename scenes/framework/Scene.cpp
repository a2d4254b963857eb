/*
 * Runs one frame of a scene. A skipped frame records the drawing size and nothing more; otherwise
 * sound comes first, so targets it sets are smoothed and advanced in the same frame.
 */
#include "scenes/framework/Scene.h"

#include <cmath>

namespace zq {

double clampedStep(double dt) {
    if (!std::isfinite(dt) || dt < 0.0)
        return 0.0;
    return dt > 0.25 ? 0.25 : dt;
}

double wrapInto(double value, double range) {
    double r = std::fmod(value, range);
    // std::fmod keeps the sign of value: -1 in a range of 5 gives -1, then 4.
    if (r < 0.0)
        r += range;
    // A tiny negative remainder plus the range can round up to the range itself.
    return r >= range ? 0.0 : r;
}

void Scene::step(const orv::FrameInput& input) {
    size = input.size;
    if (input.skip)
        return;
    const double dt = clampedStep(input.dt);
    // An empty borrowed spectrum falls back to the frame's own sound.
    if (heardFrom && !heardFrom->spectrum.empty()) {
        orv::FrameInput heard = input;
        heard.samples = heardFrom->samples;
        heard.spectrum = heardFrom->spectrum;
        heard.beatPeriod = heardFrom->beatPeriod;
        hear(heard);
    } else if (!input.spectrum.empty()) {
        hear(input);
    }
    parameters.smooth(dt);
    advance(dt);
}

} // namespace zq
