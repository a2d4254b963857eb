/*
 * Moves a worm's head along a curve and lays its body along the path already swum. swim turns the
 * head's frame, advances it and records trail points by distance travelled; trailAt interpolates
 * between those points; wormBody samples them from head to tail and adds a sideways wave. The
 * trail must stay sorted by distance, since trailAt searches it by halves.
 */
#include "scenes/halcyra/worms/Worm.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq {

namespace {

// Right-handed rotation of v about the unit axis k by an angle of cosine c and sine s.
WormVec3 rotate(WormVec3 v, WormVec3 k, double c, double s)
{
    return c * v + s * cross(k, v) + (dot(k, v) * (1.0 - c)) * k;
}

WormTrailPoint lerp(const WormTrailPoint& a, const WormTrailPoint& b, double f)
{
    return {a.travelled + f * (b.travelled - a.travelled), a.position + f * (b.position - a.position),
            a.side + f * (b.side - a.side), a.top + f * (b.top - a.top)};
}

} // namespace

void Worm::swim(double dt, double speed, double bend, double twist)
{
    const double ds = dt * speed * 0.125;
    if (!(ds > 0.0))
        return;
    // The axis is worked out once for all eight steps: turning the frame about it leaves its bend
    // and twist parts unchanged.
    const WormVec3 axis = bend * top + twist * heading;
    const double n = zq::length(axis);
    const WormVec3 k = (1.0 / std::fmax(1e-12, n)) * axis;
    const double turn = ds * n;
    const double c = std::cos(turn);
    const double s = std::sin(turn);
    for (int step = 0; step < 8; ++step) {
        const WormVec3 before = heading;
        if (n > 1e-12) {
            heading = rotate(heading, k, c, s);
            side = rotate(side, k, c, s);
            top = rotate(top, k, c, s);
        }
        // Averaging the headings before and after the turn follows the curve more closely than
        // either one alone.
        position = position + (ds / 2.0) * (before + heading);
        travelled += ds;
        if (trail.empty() || travelled - trail.back().travelled >= 0.01)
            trail.push_back({travelled, position, side, top});
    }
    // Rotations drift; the frame is squared up once a swim.
    heading = normalised(heading);
    // Heading keeps its direction, side loses whatever part lies along it, and top is rebuilt from
    // both, so the order matters.
    side = normalised(side - dot(side, heading) * heading);
    top = cross(heading, side);
    // Testing the second point keeps one point at or before the tail's distance plus the 0.5
    // margin, so the tail still has something to interpolate from.
    while (trail.size() > 2 && travelled - length - 0.5 > trail[1].travelled)
        trail.pop_front();
}

WormTrailPoint Worm::trailAt(double d) const
{
    if (trail.empty())
        return {travelled, position, side, top};
    if (d <= trail.front().travelled)
        return trail.front();
    if (d >= trail.back().travelled)
        return trail.back();
    // The returns above leave d strictly between the first and last points, so both this point and
    // the one before it exist.
    const auto after = std::upper_bound(trail.begin(), trail.end(), d,
                                        [](double v, const WormTrailPoint& p) { return v < p.travelled; });
    const WormTrailPoint& p1 = *after;
    const WormTrailPoint& p0 = *(after - 1);
    return lerp(p0, p1, (d - p0.travelled) / std::fmax(1e-12, p1.travelled - p0.travelled));
}

WormBody wormBody(const Worm& worm, double phase, double amplitude)
{
    const double sa = std::sin(worm.waveAngle);
    const double ca = std::cos(worm.waveAngle);
    WormBody body;
    for (int i = 0; i < kWormBodyPoints; ++i) {
        const double c = i / 63.0;
        const WormTrailPoint p = worm.trailAt(worm.travelled - c * worm.length);
        // Blended side and top vectors are no longer of unit length, hence the inner normalising.
        const WormVec3 direction = normalised(sa * normalised(p.top) + ca * normalised(p.side));
        // Phase 2 is one full cycle, and 1.15 waves fit along the body. As phase grows, the crests
        // move towards the tail.
        const double offset = amplitude * std::sin(2.0 * std::numbers::pi * (phase / 2.0 - 1.15 * c));
        body[i] = p.position + offset * direction;
    }
    return body;
}

WormVec3 bodyCentre(const WormBody& body)
{
    WormVec3 sum;
    for (const WormVec3& p : body)
        sum = sum + p;
    return (1.0 / kWormBodyPoints) * sum;
}

} // namespace zq
