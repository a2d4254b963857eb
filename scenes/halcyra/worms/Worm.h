#pragma once
// One glass worm of the worms scene. A worm hangs at its home in the field and swims in a space of
// its own: it moves along its heading, which turns about an axis mixed from its top and heading,
// and leaves a trail of positions and orientations. Its body is the last worm length of that
// trail, shaken sideways by a travelling wave. The field makes worms (WormField::spawnWorm), drives
// their swimming and removes them; everything here runs on the main thread, inside the scene's
// advance, except wormBody, which is a pure function.

#include "scenes/halcyra/worms/WormMaths.h"

#include <array>
#include <cstdint>
#include <deque>

namespace zq {

struct WormTrailPoint {
    double travelled = 0.0;
    WormVec3 position;
    WormVec3 side;
    WormVec3 top;
};

struct Worm {
    // Moves the worm dt * speed / 8 along its heading in eight sub-steps, turning at bend about its
    // top and at twist about its heading; nothing unless that distance is above 0.
    void swim(double dt, double speed, double bend, double twist);
    // The trail at distance d, held to the trail's ends; the present state when the trail is empty.
    WormTrailPoint trailAt(double d) const;

    int32_t id = 0;
    int32_t colour = 0; // 0 .. 3
    double length = 0.0;
    double thickness = 0.0;
    double bendSeconds = 0.0;  // its bend followers run at half this
    double twistSeconds = 0.0; // and its twist followers too
    double twistBias = 0.0;
    WormVec3 home;
    double born = 0.0; // the path's arc length it was placed at
    WormVec3 heading{1.0, 0.0, 0.0};
    WormVec3 side{0.0, 1.0, 0.0};
    WormVec3 top{0.0, 0.0, 1.0};
    WormVec3 position;
    double travelled = 0.0;
    std::deque<WormTrailPoint> trail; // oldest first
    double waveAngle = 0.0;
    WormVec3 centre; // the smoothed centre of its body
    double bendFast = 0.0;
    double bendSlow = 0.0;
    double twistFast = 0.0;
    double twistSlow = 0.0;
    bool dying = false;
    double dyingTime = 0.0;
    double age = 0.0; // at most 1,000
};

inline constexpr int kWormBodyPoints = 64;
using WormBody = std::array<WormVec3, kWormBodyPoints>;

// The body from head (0) to tail (63): the trail's last worm length, each point moved along the
// worm's wave direction by amplitude times the wave at that point for `phase` in [0, 6).
WormBody wormBody(const Worm& worm, double phase, double amplitude);

// The mean of the body's points.
WormVec3 bodyCentre(const WormBody& body);

} // namespace zq
