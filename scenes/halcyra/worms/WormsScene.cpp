/*
 * Steps the field of worms and turns sound into targets for its parameters. hear sets
 * levelTargets, the parameter targets and the heard flag; the next advance clears that flag, eases
 * levels toward their targets, moves the phase on and steps the field with what wormLevels
 * gathers. reseed replaces the field and redraws the light numbers and the phase, so advance has
 * to prepare the field again before it steps it.
 */
#include "scenes/halcyra/worms/WormsScene.h"

#include "scenes/framework/Hearing.h"
#include "scenes/halcyra/shared/ViewSize.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq {

namespace {

using worms::kGamma;

// The field's generators for seed 0: "orms" and two variations of it.
constexpr uint64_t kFixedField = 0x6F726D73;
constexpr uint64_t kFixedLights = 7;

} // namespace

orv::PixelSize wormViewSize(orv::PixelSize drawing)
{
    return halcyraViewSize(drawing);
}

WormsScene::WormsScene() : Scene(kWormsParameters), field(0, 0, 0)
{
    hearing.bandSeconds = 1.5f;
    hearing.wideSeconds = 1.5f;
    hearing.levelSeconds = 2.5f;
    WormsScene::reseed(0);
}

void WormsScene::reseed(uint32_t seed)
{
    const uint64_t s0 = seed * kSplitMixSeedFactor;
    const uint64_t c = seed ? worms::mix(s0 + kGamma) : kFixedField;
    field = WormField(c, c ^ 0x5A0B, c ^ 0x17);
    const uint64_t f = seed ? worms::mix(s0 + 2 * kGamma) : kFixedLights;
    // Light j takes draws 3j + 1 to 3j + 3, so no two lights share one: light 2 uses 7, 8 and 9.
    for (uint64_t j = 0; j < 6; ++j) {
        lightRates[j] = worms::unitF(f + (3 * j + 1) * kGamma) + 0.6f;
        lightAngles[j] = 2.0f * std::numbers::pi_v<float> * worms::unitF(f + (3 * j + 2) * kGamma);
        lightLevels[j] = 0.4f + 0.6f * worms::unitF(f + (3 * j + 3) * kGamma);
    }
    phase = seed ? 6.0 * worms::unit(s0 + 3 * kGamma) : 0.0;
}

void WormsScene::advance(double dt)
{
    // Without sound the colour groups settle back together.
    if (!heard)
        std::fill(std::begin(levelTargets), std::end(levelTargets), 0.0f);
    heard = false;
    // The exponential makes the easing independent of the frame rate; at 60 frames a second k is
    // about 0.011. It uses dt itself, so Pace does not change it.
    const double k = 1.0 - std::exp(-dt / 1.5);
    for (int i = 0; i < 4; ++i)
        levels[i] = std::clamp(static_cast<float>(levels[i] + k * (levelTargets[i] - levels[i])), -1.0f, 1.0f);

    const double t = dt * parameters.value(Pace);
    phase = wrapInto(phase + t * parameters.value(Pulse), 6.0);

    const orv::PixelSize view = wormViewSize(size);
    const int n = static_cast<int>(std::lround(parameters.value(Count)));
    field.prepare(static_cast<float>(view.width), static_cast<float>(view.height), n);
    field.step(t, wormLevels(), n);
}

WormLevels WormsScene::wormLevels() const
{
    WormLevels l;
    for (int i = 0; i < 4; ++i)
        l.swim[i] = parameters.values.size() > Swim ? std::clamp(parameters.value(Swim) + levels[i], 0.0f, 1.0f)
                                                    : std::clamp(levels[i], 0.0f, 1.0f);
    l.bend = parameters.value(Bend);
    l.twist = parameters.value(Twist);
    l.speed = parameters.value(Speed);
    l.phase = static_cast<float>(phase);
    return l;
}

void WormsScene::hear(const orv::FrameInput& input)
{
    float d = static_cast<float>(input.dt);
    // A dt that is not a number would otherwise stay in slowWide for good; 0 leaves it unchanged.
    d = std::isfinite(d) ? std::clamp(d, 0.0f, 0.25f) : 0.0f;
    hearing.hear(input.spectrum, d);
    const float* w = hearing.wide;
    const float m = (w[0] + w[1] + w[2] + w[3]) / 4.0f;
    // Taking off the mean leaves how far a group stands out: 0.2, 0.4, 0.6 and 0.8 give -0.3,
    // -0.1, 0.1 and 0.3. wormLevels adds these back to Swim, whose target is that mean.
    for (int i = 0; i < 4; ++i)
        levelTargets[i] = w[i] - m;
    slowWide += (1.0f - std::exp(-d / 20.0f)) * (w[3] - slowWide);

    setTarget(parameters, Speed, 0.35 + 0.65 * hearing.overall);
    setTarget(parameters, Swim, m);
    setTarget(parameters, Bend, w[0]);
    // A steady top band is caught up by slowWide within some tens of seconds, so the twist target
    // returns to 0.
    setTarget(parameters, Twist, w[3] - slowWide);
    if (std::isfinite(input.beatPeriod) && input.beatPeriod > 0.3 && input.beatPeriod < 3.5)
        setTarget(parameters, Pulse, input.beatPeriod);
    heard = true;
}

} // namespace zq
