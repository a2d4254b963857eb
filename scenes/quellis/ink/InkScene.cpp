#include "scenes/quellis/ink/InkScene.h"

#include "scenes/framework/Hearing.h"

#include <cmath>

namespace zq {

const std::array<SceneParameter, 5> InkScene::kParameters{{
    {"pace", 0.0f, 20.0f, 6.0f, 4.0f, 2.0f},
    {"swirl", -0.12f, 0.12f, 0.025f, 5.0f, 0.02f},
    {"curl", 0.0f, 1.0f, 0.55f, 4.0f, 0.12f},
    {"spread", 0.25f, 0.8f, 0.48f, 5.0f, 0.06f},
    {"drift", 0.0f, 0.03f, 0.004f, 5.0f, 0.005f},
}};

InkScene::InkScene() : FullscreenScene(kParameters, "zqInkFragment") {}

void InkScene::reseed(uint32_t seed) {
    state.reseed(seed, 64.0);
}

void InkScene::advance(double dt) {
    state.advance(dt * parameters.value(Pace) / 240.0, 64.0, dt * parameters.value(Swirl),
                  dt * parameters.value(Drift));
}

void InkScene::hear(const orv::FrameInput& input) {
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
