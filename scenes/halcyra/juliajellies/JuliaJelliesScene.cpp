/*
 * Moves a small set of wrapped phases through time and packs them into the uniform block the
 * fragment shader draws from. reseed sets the start, advance adds dt times the parameters' rates,
 * and uniforms copies the state out without changing it. Sound acts indirectly: hear smooths the
 * spectrum's mean and sets a target for Speed, which later advance calls read. zoom and frill move
 * as a pair, one frill step for each whole unit of zoom passed.
 */
#include "scenes/halcyra/juliajellies/JuliaJelliesScene.h"

#include "scenes/framework/Hearing.h"
#include "scenes/framework/FullTurn.h"
#include "scenes/framework/StartStream.h"

#include <bit>
#include <cmath>

namespace zq {

namespace {
}

void Frill::step() {
    // From phase 0 and index 0 the two rounds give 0.382 and 3, then 0.764 and 1.
    for (int twice = 0; twice < 2; ++twice) {
        const float turned = phase + 0.381966f;
        phase = turned - std::floor(turned);
        index = (index + 3) % 5;
    }
}

JuliaJelliesScene::JuliaJelliesScene() : FullscreenScene(kJuliaJelliesParameters, "zqJuliaJelliesFragment") {}

void JuliaJelliesScene::reseed(uint32_t seed) {
    frill = Frill{};
    if (seed == 0) {
        zoom = angle = drift = morph = clock = 0.0;
        wobble = 1.3;
        return;
    }
    StartStream stream(seed);
    zoom = wrapInto(stream.next(), 1.0);
    angle = wrapInto(stream.next() * kTwoPi, kTwoPi);
    drift = wrapInto(stream.next(), 1.0);
    morph = wrapInto(stream.next() * kTwoPi, kTwoPi);
    wobble = wrapInto(stream.next() * kTwoPi, kTwoPi);
    clock = wrapInto(stream.next() * 16.0, 16.0);
    stream.next();
    const uint32_t steps = uint32_t(stream.lastBits()) % 64;
    for (uint32_t i = 0; i < steps; ++i)
        frill.step();
}

void JuliaJelliesScene::advance(double dt) {
    const double unwrapped = zoom + dt * parameters.value(Speed) * 0.5;
    // Runs on the value before wrapping: 0.9 + 0.2 = 1.1 steps the frill once and leaves zoom at
    // 0.1. A long dt can step it several times.
    for (double whole = std::floor(unwrapped); whole >= 1.0; whole -= 1.0)
        frill.step();
    zoom = wrapInto(unwrapped, 1.0);
    clock = wrapInto(clock + dt * 2.0 / 7.0, 16.0);
    angle = wrapInto(angle + dt * parameters.value(Turn), kTwoPi);
    drift = wrapInto(drift + dt * parameters.value(Drift), 1.0);
    morph = wrapInto(morph + dt * parameters.value(Morph), kTwoPi);
    wobble = wrapInto(wobble + dt * parameters.value(Morph) * 0.77, kTwoPi);
}

void JuliaJelliesScene::hear(const orv::FrameInput& input) {
    const double a = std::exp(-clampedStep(input.dt) / 1.5);
    level = float(a * level + (1.0 - a) * spectrumMean(input.spectrum));
    setTarget(parameters, Speed, (0.85 + 0.45 * unit(2.5 * level)) * 0.11);
}

void JuliaJelliesScene::uniforms(JuliaJelliesUniforms* out, float width, float height) const {
    const float z = float(zoom);
    // Falls smoothly from 2.5 at zoom 0 to 0.361 just before 1, a factor of 0.38 squared.
    const float s = std::pow(0.38f, 2.0f * z) / 0.4f;
    const float a = float(angle);
    *out = JuliaJelliesUniforms{};
    out->width = width;
    out->height = height;
    out->viewCos = s * std::cos(a);
    out->viewSin = s * std::sin(a);
    out->seedReal = std::bit_cast<float>(0xBF1DAE61u);
    out->seedImag = 0.0f;
    out->zoom = z;
    out->drift = float(drift);
    out->squash = 0.5f - 0.11f * std::cos(float(morph));
    out->wobble = 0.011f + 0.005f * std::sin(float(wobble));
    out->swim = parameters.value(Swim);
    out->clock = float(clock);
    out->frillPhase = frill.phase;
    out->frillIndex = float(frill.index);
}

} // namespace zq
