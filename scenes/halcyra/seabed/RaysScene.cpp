#include "scenes/halcyra/seabed/RaysScene.h"

#include "scenes/framework/SeededRandom.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace zq {

namespace {

enum : size_t { Pace, Glide, Align, Cohere, Turn, Stride, Pulse, Sway };

constexpr double kSubStep = 1.0 / 30.0;

void setTarget(SceneParameters& parameters, size_t row, double value) {
    const auto v = static_cast<float>(value);
    if (!std::isfinite(value) || !std::isfinite(v) || row >= parameters.rows.size() ||
        row >= parameters.targets.size())
        return;
    parameters.targets[row] = clampToRow(parameters.rows[row], v);
}

float unitFloat(uint64_t& state) {
    return static_cast<float>(splitMixUnit(RaySchool::next(state)));
}

double unitDouble(uint64_t& state) { return splitMixUnit(RaySchool::next(state)); }

// a wrapped into [0, m), in single precision as the snow is kept.
float wrapped(float a, float m) { return std::fmod(std::fmod(a, m) + m, m); }

RaySchool populatedSchool(uint64_t seed, SeabedHeights& heights, KelpField& kelp) {
    RaySchool school(seed);
    school.populate(heights, kelp);
    return school;
}

} // namespace

SeabedSnow makeSeabedSnow(uint64_t seed) {
    SeabedSnow snow{};
    uint64_t state = seed;
    for (SeabedFleck& f : snow) {
        const float u1 = unitFloat(state), u2 = unitFloat(state), u3 = unitFloat(state), u4 = unitFloat(state);
        f.x = std::fma(18.0f, u1, -9.0f);
        f.y = std::fma(10.0f, u2, -5.0f);
        f.z = std::fma(28.5f, u3, 1.5f);
        f.w = std::fma(0.7f, u4, 0.3f);
    }
    return snow;
}

void moveSeabedSnow(SeabedSnow& snow, double t, double glide) {
    if (t == 0.0) // a step of no time moves nothing; the round trips below would still round
        return;
    const float tf = static_cast<float>(t), g = static_cast<float>(glide);
    for (SeabedFleck& f : snow) {
        f.y = static_cast<float>(f.y + glide * 0.02 * t);
        // Kept in floats throughout, the far end stays short of 30: the wrap's largest result plus
        // 1.5 is still a float below 30.
        // A fleck keeps its place across its box, which narrows as it comes toward the eye and
        // widens again where it reappears far away, so it drifts outward across the picture. Held
        // at the same offsets instead, it would leave the narrowing box, be wrapped to its other
        // edge and back at every step, and reappear far away on the edge it reached: in time all
        // the snow would stream along four lines out of the picture's middle.
        const float wasX = 1.0f + 9.0f * f.z / 10.0f, wasY = 1.0f + 5.0f * f.z / 10.0f;
        f.z = wrapped(f.z - g * 0.9f * tf - 1.5f, 28.5f) + 1.5f;
        const float hx = 1.0f + 9.0f * f.z / 10.0f;
        f.x = wrapped(f.x * (hx / wasX) + hx, 2.0f * hx) - hx;
        const float hy = 1.0f + 5.0f * f.z / 10.0f;
        f.y = wrapped(f.y * (hy / wasY) + hy, 2.0f * hy) - hy;
    }
}

RaysScene::RaysScene() : Scene(kSeabedParameters) {
    hearing.bandSeconds = 2.5f;
    hearing.wideSeconds = 2.5f;
    hearing.levelSeconds = 3.0f;
    snow = makeSeabedSnow(16);
    school = populatedSchool(6, heights, kelp);
}

void RaysScene::reseed(uint32_t seed) {
    if (seed == 0) {
        school = populatedSchool(6, heights, kelp);
        snow = makeSeabedSnow(16);
        swayPhase = 0.0;
        clock = 0.0;
        return;
    }
    uint64_t state = static_cast<uint64_t>(seed) * kSplitMixSeedFactor;
    school = populatedSchool(RaySchool::next(state), heights, kelp);
    snow = makeSeabedSnow(RaySchool::next(state));
    clock = unitDouble(state) * 1219.0;
    swayPhase = unitDouble(state) * 128.0 * std::numbers::pi;
    double ahead = unitDouble(state) * 30.0;
    while (ahead > 0.0) {
        advance(std::min(0.25, ahead));
        ahead -= 0.25;
    }
}

SchoolSteer RaysScene::steering(double t) const {
    SchoolSteer steer;
    steer.glide = parameters.value(Glide);
    steer.align = parameters.value(Align);
    steer.cohere = parameters.value(Cohere);
    steer.stride = parameters.value(Stride);
    steer.pulseStep = t * parameters.value(Pulse);
    const double wander = 0.45 * std::sin(2.0 * std::numbers::pi * clock / 53.0) +
                          0.25 * std::sin(2.0 * std::numbers::pi * clock / 23.0 + 1.3);
    steer.turn = std::clamp(heardLevel * parameters.value(Turn) + (1.0 - heardLevel) * wander, -1.0, 1.0);
    return steer;
}

void RaysScene::advance(double dt) {
    const double t = parameters.value(Pace) * dt;
    heardLevel += ((heardSinceAdvance ? 1.0 : 0.0) - heardLevel) * (1.0 - std::exp(-dt / 3.0));
    heardSinceAdvance = false;
    clock += t;
    const SchoolSteer steer = steering(t);
    if (t > 0.0) {
        const int n = std::max(1, static_cast<int>(std::ceil(t / kSubStep - 1e-9)));
        for (int k = 0; k < n; ++k)
            school.stepRays(t / n, steer, heights, kelp);
        school.moveCrabsAndStars(t, steer, heights);
        school.respawn(kelp);
        school.placeCamera(t, heights);
    }
    swayPhase = std::fmod(swayPhase + t * parameters.value(Sway) * 1.382300767579509, 402.1238596594935);
    moveSeabedSnow(snow, t, parameters.value(Glide));
    kelp.refresh(school.eye.x, school.eye.z, 150.0);
    trimClock += t;
    if (trimClock > 2.0) {
        trimClock = 0.0;
        heights.trim(school.eye.x, school.eye.z);
    }
}

void RaysScene::hear(const orv::FrameInput& input) {
    float d = static_cast<float>(input.dt);
    d = std::isfinite(d) ? std::clamp(d, 0.0f, 0.25f) : 0.0f;
    hearing.hear(input.spectrum, d);
    const float* b = hearing.bands;
    const float* w = hearing.wide;
    const double level = hearing.overall;
    setTarget(parameters, Glide, 0.6 + 0.4 * level);
    setTarget(parameters, Align, 0.3 + 1.4 * w[1]);
    setTarget(parameters, Cohere, 0.2 + w[0]);
    setTarget(parameters, Stride, 0.35 + 0.65 * w[0]);
    setTarget(parameters, Sway, 0.3 + 0.7 * w[1]);

    double sum = 0.0, weighted = 0.0;
    for (int k = 0; k < BandFollower::kBands; ++k) {
        sum += b[k];
        weighted += k * b[k] / 7.0;
    }
    const double c = sum > 1e-4 ? weighted / sum : 0.5;
    if (centroidMeanSet)
        centroidMean = static_cast<float>(centroidMean + (c - centroidMean) * (1.0 - std::exp(-d / 20.0)));
    else
        centroidMean = static_cast<float>(c);
    centroidMeanSet = true;
    const double turn = 5.0 * (c - centroidMean);
    if (!std::isnan(turn))
        setTarget(parameters, Turn, std::clamp(turn, -1.0, 1.0));

    const double p = input.beatPeriod;
    if (std::isfinite(p) && p > 0.3 && p < 3.5)
        setTarget(parameters, Pulse, p);
    heardSinceAdvance = true;
}

} // namespace zq
