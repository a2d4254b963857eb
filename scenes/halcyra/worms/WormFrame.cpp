/*
 * Turns the field's latest state into the lists the shaders draw from. Worms are sorted by depth,
 * those too faint are skipped, and each remaining one adds a record, its body points in the view
 * frame and its lights projected to pixels. The depth band sets tint and blur for worms and motes
 * alike, blended for worms and stepped for motes. A record finds its points through firstPoint, so
 * records and points must be appended in step.
 */
#include "scenes/halcyra/worms/WormFrame.h"

#include "scenes/framework/FullTurn.h"
#include "scenes/halcyra/shared/FilmColours.h"
#include "scenes/halcyra/shared/ViewSize.h"
#include "scenes/halcyra/worms/WormField.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

constexpr double kVisible = 0.005; // a smaller visibility weighs nothing
constexpr float kNearest = 0.3f;   // points nearer the eye than this give no light

// The band position of a depth: whole numbers are bands, the ramps between them blends.
double bandPosition(double depth)
{
    // Depths behind the eye count as 0. Flat stretches hold a single band, and ramps join them:
    // 5.5 gives 0.5, 14 gives 1.5.
    const double t = std::max(0.0, depth);
    if (t <= 4.0)
        return 0.0;
    if (t <= 7.0)
        return (t - 4.0) / 3.0;
    if (t <= 12.0)
        return 1.0;
    if (t <= 16.0)
        return 1.0 + (t - 12.0) / 4.0;
    if (t <= 22.0)
        return 2.0;
    if (t < 27.0)
        return 2.0 + (t - 22.0) / 5.0;
    return 3.0;
}

int moteBand(float z)
{
    // Motes take one band outright, without blending; the first two bands, nearer than 11, go to
    // the near list.
    return z < 4.0f ? 0 : z < 11.0f ? 1 : z < 19.0f ? 2 : 3;
}

// The view frame to pixels from the view's top left.
struct Projection {
    float focal;
    float cx;
    float cy;

    WormSprite sprite(float x, float y, float z, float size) const
    {
        WormSprite s;
        // Pixels run downward while the view's y runs up, hence the minus below. The caller must
        // keep z above 0: with focal 1408, x = 1 at z = 4 lands 352 pixels right of the centre.
        s.x = cx + focal * x / z;
        s.y = cy - focal * y / z;
        s.size = size;
        return s;
    }
};

void colourSprite(WormSprite& s, const float (&colour)[3])
{
    s.red = colour[0];
    s.green = colour[1];
    s.blue = colour[2];
}

} // namespace

WormBandMix wormBandAt(double depth)
{
    const double b = bandPosition(depth);
    const int whole = static_cast<int>(std::floor(b));
    WormBandMix mix;
    // Depth 14 gives lo 1, hi 2, f 0.5. From 27 on, lo and hi are both 3 and f is 0, so the table
    // is not read past its last band.
    mix.lo = std::clamp(whole, 0, 3);
    mix.hi = std::clamp(whole, 0, 2) + 1;
    mix.f = static_cast<float>(b - mix.lo);
    return mix;
}

void WormField::collectFrame(WormFrameLists& lists) const
{
    // Clearing keeps the capacity, so later frames can reuse the memory.
    lists.instances.clear();
    lists.points.clear();
    lists.sprites.clear();
    lists.farMotes.clear();
    lists.nearMotes.clear();

    // Band sizes are scaled by this, so blur and lights keep their proportion to the picture as
    // the view grows.
    const float k = focal / kHalcyraFocal;
    const Projection view{focal, viewWidth / 2.0f, viewHeight / 2.0f};
    const float phaseF = static_cast<float>(phase);

    // Far to near, so that the nearer glass lies over the farther.
    lists.order.clear();
    for (uint32_t i = 0; i < worms.size(); ++i)
        lists.order.emplace_back(dot(worms[i].home - eye, forward), i);
    // Equal depths fall back to the index, because std::sort keeps no order among equals and they
    // could otherwise swap between frames.
    std::sort(lists.order.begin(), lists.order.end(),
              [](const auto& a, const auto& b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });

    for (const auto& [depth, index] : lists.order) {
        const Worm& worm = worms[index];
        double v = visibility(worm, depth);
        if (v < kVisible)
            v = 0.0;
        if (!(v > 0.0))
            continue;
        const WormBandMix band = wormBandAt(depth);
        const auto blend = [&](float lo, float hi) { return (1.0f - band.f) * lo + band.f * hi; };
        const WormBand& near = kWormBands[band.lo];
        const WormBand& far = kWormBands[band.hi];
        const auto& group = kWormGroupColours[worm.colour & 3];

        WormInstance instance;
        for (int c = 0; c < 3; ++c) {
            instance.colour[c] = group[c];
            instance.tint[c] = blend(near.tint[c], far.tint[c]);
        }
        instance.thickness = static_cast<float>(worm.thickness);
        instance.visibility = static_cast<float>(v);
        instance.size = blend(near.size, far.size) * k;
        instance.colourGroup = static_cast<float>(worm.colour);
        instance.phase = phaseF;
        // Taken before this worm's points are appended, so it names the first of them.
        instance.firstPoint = static_cast<uint32_t>(lists.points.size());
        lists.instances.push_back(instance);

        const WormBody body = wormBody(worm, phase, 0.55 * worm.thickness);
        // The body lies in the worm's own swimming space. Subtracting its smoothed centre and
        // adding home hangs it in the field, and subtracting the eye readies it for the dot
        // products with the basis.
        const WormVec3 shift = worm.home - worm.centre - eye;
        for (int i = 0; i < kWormBodyPoints; ++i) {
            const WormVec3 p = body[i] + shift;
            lists.points.push_back({static_cast<float>(dot(p, right)), static_cast<float>(dot(p, up)),
                                    static_cast<float>(dot(p, forward)), static_cast<float>(i / 63.0)});
        }
        // The pointer holds only until points grows again, which happens with the next worm.
        const WormPoint* points = &lists.points[instance.firstPoint];

        // The lights along the body.
        const float lightSize = blend(near.lightSize, far.lightSize) * k;
        const float strength = static_cast<float>(v * 7.562500000000001);
        float light[3];
        for (int c = 0; c < 3; ++c)
            light[c] = group[c] * strength * instance.tint[c];
        for (int i = 0; i < kWormBodyPoints; ++i) {
            const WormPoint& p = points[i];
            // Dividing by a tiny or negative z would throw the light far off or mirror it. A worm
            // close to the eye may thus add fewer than its 84 sprites.
            if (!(p.z >= kNearest))
                continue;
            lists.sprites.push_back(view.sprite(p.x, p.y, p.z, lightSize));
            colourSprite(lists.sprites.back(), light);
        }

        // The soft lights around it, their colours running along the body with the wave.
        const float softStrength = static_cast<float>(22.0 * v);
        for (int l = 0; l < kWormSoftLights; ++l) {
            // The lights sit mid-share along the 63 gaps: the first at 1.575, between points 1 and
            // 2, the last at 61.425. The cap of 62 keeps n + 1 inside the body.
            const double u = (l + 0.5) / kWormSoftLights * 63.0;
            const int n = std::min(static_cast<int>(u), 62);
            const float r = static_cast<float>(u - n);
            const WormPoint& a = points[n];
            const WormPoint& b = points[n + 1];
            const float qz = a.z + r * (b.z - a.z);
            if (qz < kNearest)
                continue;
            const float qx = a.x + r * (b.x - a.x);
            const float qy = a.y + r * (b.y - a.y);
            // Counted in turns: phase running from 0 to 6 makes one full turn, so the colours do
            // not jump when it wraps, and lights six apart share a colour.
            const float q = static_cast<float>(worm.colour * 0.12 + (l - phase) / 6.0);
            const float thirds[3] = {0.0f, 0.33333334f, 0.6666667f};
            float c[3];
            for (int m = 0; m < 3; ++m)
                c[m] = 0.25f + 0.75f * (0.5f + 0.5f * std::cos(kTwoPiF * (q + thirds[m])));
            // Evens out the brightness, so that hues differ but weigh the same. Each channel is at
            // least 0.25, so the divisor cannot reach 0.
            const float level = 0.55f / (0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]);
            float colour[3];
            for (int m = 0; m < 3; ++m)
                colour[m] = c[m] * level * softStrength * instance.tint[m];
            lists.sprites.push_back(view.sprite(qx, qy, qz, lightSize));
            colourSprite(lists.sprites.back(), colour);
        }
    }

    for (const WormMote& mote : motes) {
        const int h = moteBand(mote.z);
        const WormBand& band = kWormBands[h];
        // Nearer motes shine brighter, capped at 1.6 below a depth of 3.125; at depth 10 a mote of
        // size 0.5 gets 0.25.
        const float g = std::clamp(5.0f / mote.z, 0.08f, 1.6f) * mote.size;
        WormSprite s = view.sprite(mote.x, mote.y, mote.z, k * band.size);
        s.red = 0.12f * g * band.tint[0];
        s.green = 0.18f * g * band.tint[1];
        s.blue = 0.22f * g * band.tint[2];
        (h < 2 ? lists.nearMotes : lists.farMotes).push_back(s);
    }
}

std::vector<std::array<float, 4>> wormFilmColours()
{
    const FilmTable& film = filmColours();
    std::vector<std::array<float, 4>> table(film.size());
    // The fourth float only pads each row to sixteen bytes.
    for (size_t i = 0; i < film.size(); ++i)
        table[i] = {film[i][0], film[i][1], film[i][2], 0.0f};
    return table;
}

} // namespace zq
