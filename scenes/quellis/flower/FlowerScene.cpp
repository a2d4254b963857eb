/*
 * Advances a zoom that wraps at 8, with its turn and drift, and copies them with the table's
 * values for the shader, while the smoothed spectrum mean steers Bloom.
 */
#include "scenes/quellis/flower/FlowerScene.h"

#include "scenes/framework/Hearing.h"

namespace zq {

FlowerScene::FlowerScene() : FullscreenScene(kFlowerParameters, "zqFlowerFragment") {}

void FlowerScene::reseed(uint32_t seed) {
    state.reseed(seed, 8.0);
}

void FlowerScene::advance(double dt) {
    state.advance(dt * parameters.value(Speed), 8.0, dt * parameters.value(Spin), dt * parameters.value(Drift));
}

void FlowerScene::hear(const orv::FrameInput& input) {
    // Each call keeps 97% of the old level, so the smoothing follows the number of calls, not
    // elapsed time; a level of 0.2 aims Bloom at 0.65.
    level = 0.97f * level + 0.03f * spectrumMean(input.spectrum);
    setTarget(parameters, Bloom, 0.4 + 0.5 * unit(2.5 * level));
}

void FlowerScene::uniforms(FlowerUniforms* out, float width, float height) const {
    *out = FlowerUniforms{};
    out->width = width;
    out->height = height;
    out->zoom = float(state.zoom);
    out->angle = float(state.angle);
    out->twist = parameters.value(Twist);
    out->drift = float(state.drift);
    out->bloom = parameters.value(Bloom);
}

} // namespace zq
