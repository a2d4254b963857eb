#include "scenes/halcyra/diatoms/DiatomWorld.h"

#include "scenes/halcyra/diatoms/DiatomRandom.h"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

constexpr int kWarmUpSteps = 240;
constexpr float kWarmUpStep = 0.25f;
constexpr float kSnowNearest = 1.5f;
constexpr float kSnowDepthRange = 28.5f;

// The remainder in [0, period), also for a negative value.
float wrap(float value, float period) { return std::fmod(std::fmod(value, period) + period, period); }

} // namespace

DiatomWorld DiatomWorld::fresh(uint64_t seedState)
{
    DiatomWorld world;
    world.random = seedState;
    world.snowRandom = seedState ^ 0x5eedu;
    return world;
}

void removeGoneDiatoms(std::vector<Diatom>& diatoms, float halfX, float halfY)
{
    std::erase_if(diatoms, [&](const Diatom& d) { return d.gone(halfX, halfY); });
}

void DiatomWorld::fitView(float w, float h, int32_t count)
{
    w = std::max(w, 1.0f);
    h = std::max(h, 1.0f);
    scale = 1.1f * std::sqrt(w * h * 16.0f / 9.0f);
    width = w;
    height = h;
    halfX = w / (2.0f * scale);
    halfY = h / (2.0f * scale);
    if (populated)
        return;
    populated = true;

    const int32_t n = std::clamp(count, 1, kMaxCount);
    diatoms.reserve(kMaxDiatoms);
    for (int32_t i = 0; i < n; ++i) {
        diatoms.push_back(spawnDiatom(random, false, halfX, halfY));
        diatoms.back().id = nextId++;
    }

    // The snow field is sized once, for the view it was populated in. Each mote is spread across
    // the whole field at its own depth, which is wider the farther it lies.
    extentX = halfX * 9.0f / 0.4545f;
    extentY = halfY * 5.0f / 0.2557f;
    snow.resize(kSnowMotes);
    for (SnowMote& mote : snow) {
        const float u0 = diatomUnit(snowRandom);
        const float u1 = diatomUnit(snowRandom);
        const float u2 = diatomUnit(snowRandom);
        const float u3 = diatomUnit(snowRandom);
        mote.depth = kSnowNearest + kSnowDepthRange * u2;
        const SnowField field = snowField(mote.depth);
        mote.x = field.x * (-1.0f + 2.0f * u0);
        mote.y = field.y * (-1.0f + 2.0f * u1);
        mote.weight = 0.3f + 0.7f * u3;
    }

    // Sixty seconds of drift before the first picture, so that it opens on a settled scene.
    DiatomModulation warmUp;
    warmUp.drift = 0.78f;
    for (int i = 0; i < kWarmUpSteps; ++i)
        step(kWarmUpStep, warmUp, count);
}

void DiatomWorld::step(float dt, const DiatomModulation& m, int32_t count)
{
    if (!(dt > 0.0f) || !populated)
        return;
    const int32_t n = std::clamp(count, 1, kMaxCount);

    for (Diatom& d : diatoms)
        d.move(dt, m);
    removeGoneDiatoms(diatoms, halfX, halfY);

    int32_t alive = static_cast<int32_t>(
        std::count_if(diatoms.begin(), diatoms.end(), [](const Diatom& d) { return !d.leaving; }));
    if (alive > n) {
        // The farthest go first (the first of equal depths).
        for (; alive > n; --alive) {
            Diatom* farthest = nullptr;
            for (Diatom& d : diatoms)
                if (!d.leaving && (farthest == nullptr || d.depth > farthest->depth))
                    farthest = &d;
            farthest->leaving = true;
        }
    } else {
        for (int32_t i = alive; i < n; ++i) {
            if (diatoms.size() >= kMaxDiatoms)
                break;
            diatoms.push_back(spawnDiatom(random, true, halfX, halfY));
            diatoms.back().id = nextId++;
        }
    }

    const float e = m.drift * 0.8f * dt;
    for (SnowMote& mote : snow) {
        mote.x += kDriftX * e;
        mote.y += kDriftY * e;
        // Past the nearest depth a mote comes back at the far end, its overshoot kept, at a new
        // place across the field there. Kept where it was, near the middle, the motes coming back
        // would crowd into a band across the middle of the picture; and a mote that has once
        // drifted out to the field's edge would stay there, out of sight, for good.
        const float nearer = mote.depth - kDriftDepth * e;
        mote.depth = wrap(nearer - kSnowNearest, kSnowDepthRange) + kSnowNearest;
        const SnowField field = snowField(mote.depth);
        if (nearer < kSnowNearest) {
            mote.x = field.x * (-1.0f + 2.0f * diatomUnit(snowRandom));
            mote.y = field.y * (-1.0f + 2.0f * diatomUnit(snowRandom));
        }
        mote.x = wrap(mote.x + field.x, 2.0f * field.x) - field.x;
        mote.y = wrap(mote.y + field.y, 2.0f * field.y) - field.y;
    }
}

} // namespace zq
