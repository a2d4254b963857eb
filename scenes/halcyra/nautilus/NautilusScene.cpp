/*
 * Turns time and sound into the few numbers the nautilus shader reads. The parameters scale each
 * step before the zoom state takes it in, sound moves the target of the speed, and the view is
 * worked out afresh from that state.
 */
#include "scenes/halcyra/nautilus/NautilusScene.h"

#include "scenes/framework/Hearing.h"

#include <cmath>

namespace zq {

NautilusScene::NautilusScene() : FullscreenScene(kNautilusParameters, "zqNautilusFragment") {}

void NautilusScene::reseed(uint32_t seed) {
    state.reseed(seed, 1.0);
}

void NautilusScene::advance(double dt) {
    state.advance(dt * parameters.value(Speed), 1.0, dt * parameters.value(Turn), dt * parameters.value(Drift));
}

void NautilusScene::hear(const orv::FrameInput& input) {
    const double a = std::exp(-clampedStep(input.dt) / 1.5);
    level = float(a * level + (1.0 - a) * spectrumMean(input.spectrum));
    setTarget(parameters, Speed, (0.85 + 0.45 * unit(2.5 * level)) * 0.08);
}

void NautilusScene::uniforms(NautilusUniforms* out, float width, float height) const {
    // The scale falls from 1 towards 0.31 over one zoom cycle. At zoom 0.5, p is about 0.557 and
    // the view's scale p / 0.4 about 1.39.
    const float p = std::pow(0.31f, float(state.zoom));
    const float a = float(state.angle);
    out->width = width;
    out->height = height;
    out->viewCos = p / 0.4f * std::cos(a);
    out->viewSin = p / 0.4f * std::sin(a);
    out->centreX = p * 0.2403855f - 0.028985506f;
    out->centreY = p * 0.43025222f - 0.5956522f;
    out->zoom = float(state.zoom);
    out->drift = float(state.drift);
}

} // namespace zq
