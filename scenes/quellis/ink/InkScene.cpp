/*
 * Moves a slow zoom that wraps at 64, hands it to the shader with the turn, drift and table
 * values, and lets the smoothed spectrum mean steer Spread.
 */
#include "scenes/quellis/ink/InkScene.h"

#include "scenes/framework/Hearing.h"

#include <cmath>

namespace zq {

InkScene::InkScene() : FullscreenScene(kInkParameters, "zqInkFragment") {}

void InkScene::reseed(uint32_t seed) {
    state.reseed(seed, 64.0);
}

void InkScene::advance(double dt) {
    state.advance(dt * parameters.value(Pace) / 240.0, 64.0, dt * parameters.value(Swirl),
                  dt * parameters.value(Drift));
}

void InkScene::hear(const orv::FrameInput& input) {
    // The old level's share decays with the step's length, so two half steps keep as much of it as
    // one whole step. A level of 0.2 aims Spread at 0.54.
    const double a = std::exp(-clampedStep(input.dt));
    level = float(a * level + (1.0 - a) * spectrumMean(input.spectrum));
    setTarget(parameters, Spread, 0.36 + 0.36 * unit(2.5 * level));
}

void InkScene::uniforms(InkUniforms* out, float width, float height) const {
    *out = InkUniforms{};
    out->width = width;
    out->height = height;
    out->zoom = float(state.zoom);
    out->angle = float(state.angle);
    out->drift = float(state.drift);
    out->curl = parameters.value(Curl);
    out->spread = parameters.value(Spread);
}

} // namespace zq
