/*
 * Keeps a ring table beside the wrapping zoom and sends both to the shader. The spectrum's mean
 * steers Web and its centre of weight steers Symmetry; each advance then writes the rounded
 * Symmetry into the slots of the rings about to appear.
 */
#include "scenes/quellis/mandala/SandMandalaScene.h"

#include "scenes/framework/Hearing.h"

#include <cmath>
#include <cstring>

namespace zq {

SandMandalaScene::SandMandalaScene() : FullscreenScene(kSandMandalaParameters, "zqSandMandalaFragment") {
    rings.fill(16.0f);
}

void SandMandalaScene::reseed(uint32_t seed) {
    state.reseed(seed, 32.0);
}

void SandMandalaScene::advance(double dt) {
    state.advance(dt * parameters.value(Pace), 32.0, dt * parameters.value(Spin), dt * parameters.value(Drift));
    // The rings about to come in at the centre take the symmetry of now; those in sight keep theirs.
    const float symmetry = parameters.value(Symmetry);
    int k = int(symmetry + std::copysign(0.49999997f, symmetry));
    k = k < 8 ? 8 : (k > 32 ? 32 : k);
    // As the zoom grows, e falls and new rings take lower, negative indices. At zoom 0, e is -14
    // and rings -23 to -14 fill slots 9 to 18. The zoom's period equals the table's 32 slots, so a
    // wrap lands on the same slots.
    const int64_t e = int64_t(std::floor(-12.598743141839076 - state.zoom - 1.0));
    for (int64_t i = e - 9; i <= e; ++i)
        rings[size_t(uint64_t(i) & 31u)] = float(k);
}

void SandMandalaScene::hear(const orv::FrameInput& input) {
    level = 0.97f * level + 0.03f * spectrumMean(input.spectrum);
    const auto& bins = input.spectrum;
    double sum = 0.0, moment = 0.0;
    for (size_t i = 0; i < bins.size(); ++i) {
        const double bin = std::isfinite(bins[i]) ? unit(bins[i]) : 0.0;
        sum += bin;
        moment += bin * double(i);
    }
    // Near silence keeps the last centroid and avoids dividing by almost nothing; a single bin
    // would divide by zero. A centroid of 0.35 aims Symmetry at 16.75.
    if (sum > 0.001 && bins.size() >= 2)
        centroid = float(0.995 * centroid + 0.005 * moment / sum / double(bins.size() - 1));
    setTarget(parameters, Web, 0.35 + 0.55 * unit(2.5 * level));
    setTarget(parameters, Symmetry, 10.0 + 18.0 * unit((centroid - 0.2) / 0.4));
}

void SandMandalaScene::uniforms(SandMandalaUniforms* out, float width, float height) const {
    *out = SandMandalaUniforms{};
    out->width = width;
    out->height = height;
    out->zoom = float(state.zoom);
    out->angle = float(state.angle);
    out->drift = float(state.drift);
    out->web = parameters.value(Web);
    std::memcpy(out->rings, rings.data(), sizeof out->rings);
}

} // namespace zq
