/*
 * Turns sound and parameter settings into the motion of the diatom world. For a frame with sound,
 * hear must run before advance: it splits the followed spectrum into means, which become parameter
 * targets, and deviations from them, which advance eases into offsets. The world's step then
 * receives parameter and offset added together.
 */
#include "scenes/halcyra/diatoms/DiatomsScene.h"

#include "scenes/framework/Hearing.h"
#include "scenes/halcyra/diatoms/DiatomRandom.h"
#include "scenes/halcyra/shared/ViewSize.h"

#include <algorithm>
#include <cmath>

namespace zq {

DiatomsScene::DiatomsScene() : Scene(kDiatomsParameters), world(DiatomWorld::fresh(kDiatomsStartState))
{
    follower.bandSeconds = 1.5f;
    follower.wideSeconds = 2.0f;
    follower.levelSeconds = 3.0f;
}

DiatomsScene::~DiatomsScene() = default;

void DiatomsScene::reseed(uint32_t seed)
{
    // Seed 0 keeps the state the constructor starts from; another seed replaces it entirely.
    uint64_t state = kDiatomsStartState;
    if (seed != 0) {
        state = seed * kSplitMixSeedFactor;
        state = diatomNext(state);
    }
    world = DiatomWorld::fresh(state);
}

void DiatomsScene::advance(double dt)
{
    // Without sound every band settles back on the parameters alone.
    if (!heard) {
        std::fill(std::begin(shimmerTargets), std::end(shimmerTargets), 0.0f);
        std::fill(std::begin(swayTargets), std::end(swayTargets), 0.0f);
    }
    heard = false;
    const auto follow = [](float* offsets, const float* targets, int n, double seconds, double dt) {
        // An exponential approach makes the easing independent of the frame rate: with 1.5
        // seconds, a total dt of 1.5 closes about 63% of the gap.
        const auto k = static_cast<float>(1.0 - std::exp(-dt / seconds));
        for (int i = 0; i < n; ++i)
            offsets[i] = std::clamp(offsets[i] + k * (targets[i] - offsets[i]), -1.0f, 1.0f);
    };
    follow(shimmerOffsets, shimmerTargets, 8, 1.5, dt);
    follow(swayOffsets, swayTargets, 4, 2.0, dt);

    const orv::PixelSize view = halcyraViewSize(size);
    const auto count = static_cast<int32_t>(std::lround(parameters.value(Count)));
    world.fitView(static_cast<float>(view.width), static_cast<float>(view.height), count);
    // Pace scales the world's time alone; the easing above runs on the unscaled dt.
    world.step(static_cast<float>(dt * parameters.value(Pace)), modulation(), count);
}

DiatomModulation DiatomsScene::modulation() const
{
    DiatomModulation m;
    m.drift = parameters.value(Drift);
    for (int i = 0; i < 8; ++i)
        m.shimmer[i] = std::clamp(parameters.value(Shimmer) + shimmerOffsets[i], 0.0f, 1.0f);
    for (int j = 0; j < 4; ++j)
        m.sway[j] = std::clamp(parameters.value(Sway) + swayOffsets[j], 0.0f, 1.0f);
    return m;
}

void DiatomsScene::hear(const orv::FrameInput& input)
{
    float dt = static_cast<float>(input.dt);
    // The clamp alone would let a NaN through to the follower.
    dt = std::isfinite(dt) ? std::clamp(dt, 0.0f, 0.25f) : 0.0f;
    follower.hear(input.spectrum, dt);
    float mean8 = 0.0f;
    for (float b : follower.bands)
        mean8 += 0.125f * b;
    // A band at 0.7 with a mean of 0.4 gives 0.3, which modulation adds to a Shimmer of 0.4 to
    // reach 0.7 again.
    for (int i = 0; i < 8; ++i)
        shimmerTargets[i] = follower.bands[i] - mean8;
    float mean4 = 0.0f;
    for (float w : follower.wide)
        mean4 += 0.25f * w;
    for (int j = 0; j < 4; ++j)
        swayTargets[j] = follower.wide[j] - mean4;
    setTarget(parameters, Drift, 0.55 + 0.45 * follower.overall);
    setTarget(parameters, Shimmer, mean8);
    setTarget(parameters, Sway, mean4);
    heard = true;
}

} // namespace zq
