/*
 * Moves a school of rays behind an unseen leader, together with the crabs and stars on the ground
 * and the camera that trails the school. Populating comes first: it loads the kelp, places
 * everything, lets the school settle and sets the camera. A step of the rays updates the smoothed
 * centre and heading that the camera is placed from, and respawning judges what is out of view
 * from that camera's eye. Ground heights, kelp and crabs meet in the clearance, the lowest height
 * at which a ray may swim.
 */
#include "scenes/halcyra/seabed/RaySchool.h"

#include "scenes/framework/FullTurn.h"
#include "scenes/framework/SeededRandom.h"
#include "scenes/halcyra/seabed/SeabedGround.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq {

namespace {


// A sample point under a ray: the distance from its centre in body sizes, and the angle from its
// swimming direction.
struct Probe {
    double radius;
    double angle;
};

// One centre point, twelve on the rim every 30 degrees and six at 0.55 of the radius every 60
// degrees. The table is built once, at the first call.
const std::array<Probe, 19>& probes() {
    static const std::array<Probe, 19> table = [] {
        std::array<Probe, 19> t{};
        t[0] = {0.0, 0.0};
        for (int k = 0; k < 12; ++k)
            t[1 + k] = {1.0, k * std::numbers::pi / 6.0};
        for (int k = 0; k < 6; ++k)
            t[13 + k] = {0.55, k * std::numbers::pi / 3.0};
        return t;
    }();
    return table;
}

// The points are near the camera, so the plain root of the squares neither overflows nor loses
// anything that matters; std::hypot's care over that costs the school's step several times more.
double horizontalDistance(double ax, double az, double bx, double bz) {
    const double dx = ax - bx, dz = az - bz;
    return std::sqrt(dx * dx + dz * dz);
}

// Eases from 0 to 1 with no slope at either end; 0.25 gives about 0.156. The argument must already
// lie in [0, 1].
double smooth(double q) { return q * q * (3.0 - 2.0 * q); }

double length(const Vec3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Only stalks in the loaded tiles are seen, so the kelp must be refreshed around a place before
// anything is put there.
bool nearKelpStalk(const KelpField& kelp, double x, double z) {
    for (const Kelp& k : kelp.all)
        if (horizontalDistance(x, z, k.x, k.z) < 3.5)
            return true;
    return false;
}

bool rocky(double x, double z) {
    return seabedGround(static_cast<float>(x), static_cast<float>(z)).rock > 0.45f;
}

} // namespace

uint64_t RaySchool::next(uint64_t& state) { return splitMixNext(state); }

double RaySchool::uniform(uint64_t& state, double base, double span) {
    const auto u = static_cast<float>(splitMixUnit(next(state)));
    return static_cast<double>(std::fma(static_cast<float>(span), u, static_cast<float>(base)));
}

double RaySchool::normal(uint64_t& state) {
    // The first draw has a statement of its own because C++ leaves the order of evaluating
    // arguments open, and swapped draws would give another number.
    const uint64_t first = next(state);
    return static_cast<float>(splitMixNormal(first, next(state)));
}

// Rays, crabs and stars each have a stream of their own, so a crab that needs more tries does not
// shift the draws of the others.
RaySchool::RaySchool(uint64_t seed)
    : rayRandom(seed), crabRandom(seed ^ 0x63726162ull), starRandom(seed ^ 0x73746172ull) {}

Vec3d RaySchool::meanPosition() const {
    Vec3d m;
    for (const Ray& r : rays) {
        m.x += r.position.x;
        m.y += r.position.y;
        m.z += r.position.z;
    }
    m.x /= kRays;
    m.y /= kRays;
    m.z /= kRays;
    return m;
}

void RaySchool::populate(SeabedHeights& heights, KelpField& kelp) {
    // The kelp has to be loaded before the crabs are placed and the rays take their first steps,
    // since both read its flat list.
    kelp.refresh(25.0, -10.0, 150.0);
    leader = {25.0, 3.2 + std::max(heights.groundAt(25.0, -10.0), heights.groundAt(25.0, -4.0)), -10.0};
    leaderAltitude = leader.y;
    heading = 0.0;

    for (Ray& r : rays) {
        r.position.x = leader.x + 3.0 * normal(rayRandom);
        r.position.y = leader.y + 0.6 * normal(rayRandom);
        r.position.z = leader.z + 3.0 * normal(rayRandom);
        r.velocity.x = 0.3 * normal(rayRandom);
        r.velocity.y = 0.3 * normal(rayRandom);
        r.velocity.z = 3.6 + 0.3 * normal(rayRandom);
        r.phase = uniform(rayRandom, 0.0, kTwoPiF);
        r.depthOffset = uniform(rayRandom, -1.0, 2.0);
        r.size = uniform(rayRandom, 1.35f, 0.44999993f);
    }

    for (Crab& crab : crabs) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            const double z = uniform(crabRandom, 4.0, 76.0);
            // The crabs lie in a slanting strip 18 wide: at z = 40 its middle is x = 35.7, and x
            // runs from 26.7 to 44.7.
            const double x = 26.5 + 0.23 * z + uniform(crabRandom, -9.0, 18.0);
            if (rocky(x, z) || nearKelpStalk(kelp, x, z))
                continue;
            placeCrab(crab, x, z);
            break;
        }
    }
    for (SeaStar& star : stars) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            const double z = uniform(starRandom, 2.0, 78.0);
            const double x = 26.5 + 0.23 * z + uniform(starRandom, -10.0, 20.0);
            if (rocky(x, z))
                continue;
            placeStar(star, x, z);
            break;
        }
    }

    const SchoolSteer start{0.8, 1.0, 0.7, 0.0, 0.6, 0.0};
    // Sets the freshly placed crabs on the ground. It must come before the rays' steps, because
    // the clearance reads the crabs' heights.
    moveCrabsAndStars(0.0, start, heights);
    // The smoothed values start at their goals, so the camera does not have to catch up from zero.
    centroid = meanPosition();
    smoothHeading = heading;
    // Four seconds of steps let the scattered rays settle into a school before the camera is
    // placed.
    for (int n = 0; n < 120; ++n)
        stepRays(1.0 / 30.0, start, heights, kelp);
    eyeSet = false;
    placeCamera(0.0, heights);
}

// Height of the obstacles at a point, each a flat top with a slope of 1.1 around it. A stalk 5
// high with its foot at 0 counts as 5.35 within 1.75 of its foot, and as 3.15 at a distance of
// 3.75. The stalks come from the list that clearance has just filled; with no obstacle the result
// is hugely negative.
double RaySchool::obstacleAt(double x, double z) const {
    double f = -1e9;
    for (const Kelp* k : probeKelp) {
        const double h = k->height;
        const double d = horizontalDistance(x, z, k->x, k->z);
        f = std::max(f, (k->y + h + 0.35) - 1.1 * std::max(0.0, d - (0.25 + 0.45 + 0.21 * h)));
    }
    for (const Crab& c : crabs) {
        const double d = horizontalDistance(x, z, c.x, c.z);
        f = std::max(f, (c.y + 0.75 * c.size) - 1.1 * std::max(0.0, d - 2.25 * c.size));
    }
    return f;
}

// Lowest height for the centre of a ray at p heading along w: the highest ground or obstacle under
// its probes, plus room for the body. `scale` widens the ground probes only; the obstacle probes
// keep to the body's size, which is also the reach allowed for in the choice of stalks.
double RaySchool::clearance(const Vec3d& p, const Vec3d& w, double size, double scale, SeabedHeights& heights) {
    probeKelp.clear();
    for (const Kelp* k : nearKelp) {
        const double h = k->height;
        // Beyond this distance a stalk's slope has fallen to 6 below its foot or lower at each
        // probe, so the stalk is left out.
        if (horizontalDistance(p.x, p.z, k->x, k->z) < 0.25 + (0.45 + 0.21 * h) + size + (h + 6.35) / 1.1)
            probeKelp.push_back(k);
    }
    // The small term avoids dividing by zero when w points straight up or down.
    const double flat = std::hypot(w.x, w.z) + 1e-9;
    const double b = w.x / flat, c = w.z / flat;
    double f = -1e9;
    for (const Probe& probe : probes()) {
        const double ca = std::cos(probe.angle), sa = std::sin(probe.angle);
        const double tx = b * ca + c * sa, tz = c * ca - b * sa;
        const double g = probe.radius * scale * size;
        f = std::max(f, heights.groundAt(p.x + g * tx, p.z + g * tz));
        const double o = probe.radius * size;
        f = std::max(f, obstacleAt(p.x + o * tx, p.z + o * tz));
    }
    // A steeper course needs more room: at size 1.5 the margin is 0.645 when level and about 1.36
    // when w.y is 0.5.
    return f + (0.95 * std::abs(w.y) + 0.23) * size + 0.3;
}

void RaySchool::stepRays(double dt, const SchoolSteer& steer, SeabedHeights& heights, const KelpField& kelp) {
    // The rays and their leader run on this scaled time, so a glide of 0 holds them still while
    // the smoothing at the end still follows dt.
    const double e = std::clamp(steer.glide, 0.0, 2.0) * dt;
    heading = std::clamp(heading + e * 0.42 * std::clamp(steer.turn, -1.0, 1.0), -1.1, 1.1);
    const double s = std::sin(heading), c = std::cos(heading);
    leader.x += 3.6 * e * s;
    leader.z += 3.6 * e * c;

    double a = -1e300;
    for (double k : {-2.0, 0.0, 3.0, 6.0, 9.0})
        a = std::max(a, heights.groundAt(leader.x + k * s, leader.z + k * c));
    a += 2.4;
    // The leader climbs faster than it sinks: with e = 1/30 it closes about 9% of the gap going up
    // and 4% going down.
    const double tau = a < leaderAltitude ? 0.8 : 0.35;
    leaderAltitude += (a - leaderAltitude) * (1.0 - std::exp(-e / tau));
    leader.y = leaderAltitude;

    const Vec3d mean = meanPosition();
    // These pointers lead into the kelp's flat list and hold only until that list is rebuilt, so
    // they are gathered anew in each step.
    nearKelp.clear();
    for (const Kelp& k : kelp.all)
        if (horizontalDistance(mean.x, mean.z, k.x, k.z) < 30.0)
            nearKelp.push_back(&k);

    // All accelerations are worked out before any ray moves, so the result does not favour rays
    // that come earlier in the array.
    std::array<Vec3d, kRays> accel{};
    for (int i = 0; i < kRays; ++i) {
        const Ray& r = rays[i];
        const Vec3d& p = r.position;
        const Vec3d& v = r.velocity;
        Vec3d separation, meanP, meanV;
        int n = 0;
        for (int j = 0; j < kRays; ++j) {
            if (j == i)
                continue;
            const Vec3d& q = rays[j].position;
            const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
            const double E = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (E < 3.4) {
                // Two rays at one point push each other nowhere rather than to infinity.
                const double E2 = std::max(E, 1e-6) * std::max(E, 1e-6);
                // Dividing the offset by the squared distance gives a push of strength 1 / E: 0.5
                // at 2 units, 1 at 1 unit.
                separation.x += dx / E2;
                separation.y += dy / E2;
                separation.z += dz / E2;
            }
            if (E < 5.0) {
                ++n;
                meanP.x += q.x;
                meanP.y += q.y;
                meanP.z += q.z;
                meanV.x += rays[j].velocity.x;
                meanV.y += rays[j].velocity.y;
                meanV.z += rays[j].velocity.z;
            }
        }
        Vec3d cohesion, alignment;
        if (n > 0) {
            cohesion = {meanP.x / n - p.x, meanP.y / n - p.y, meanP.z / n - p.z};
            alignment = {meanV.x / n - v.x, meanV.y / n - v.y, meanV.z / n - v.z};
        }

        const double speed = std::max(length(v), 1e-12);
        const Vec3d dir{v.x / speed, v.y / speed, v.z / speed};
        // The highest clearance needed at seven points up to 3 time units ahead, which is 10.8
        // units at the cruising speed of 3.6, so a ray starts to climb before it reaches a rise.
        double want = -1e300;
        for (double k : {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0})
            want = std::max(want, clearance({p.x + k * v.x, p.y + k * v.y, p.z + k * v.z}, dir, r.size, 1.7, heights));
        want += 1.0;
        want = std::max({want, heights.groundAt(p.x, p.z) + 1.4, leader.y + r.depthOffset});
        const double M = want - p.y;
        // P stiffens the climb as the ray falls below its wanted height. At or above that height
        // the pull is 1.2 per unit; 0.6 or more below it, 3.0, with stronger damping. At M = 0.3,
        // P is 0.5 and the pull 0.3 * 2.1 = 0.63.
        const double P = smooth(std::clamp(M / 0.6, 0.0, 1.0));
        const double lift = M * (1.2 + 1.8 * P) - (P + 0.9) * v.y;

        double pushX = 0.0, pushZ = 0.0;
        for (const Kelp* k : nearKelp) {
            const double h = k->height;
            // A ray that passes over the top of the stalk is not pushed aside.
            if (!(p.y - 0.3 * r.size < k->y + h + 0.35))
                continue;
            // The push is judged from where the ray will be 1.5 time units on. Its strength is 5
            // (Q - D) / Q: 2.5 halfway in, fading to nothing at the edge.
            const double rx = p.x + 1.5 * v.x - k->x, rz = p.z + 1.5 * v.z - k->z;
            const double D = std::sqrt(rx * rx + rz * rz) + 1e-6;
            const double Q = r.size + 0.45 + 0.21 * h + 0.25;
            if (D < Q) {
                pushX += rx * 5.0 * (Q - D) / (Q * D);
                pushZ += rz * 5.0 * (Q - D) / (Q * D);
            }
        }

        // How far the leader is ahead along the heading. The gap is split there: the part along
        // the heading pulls at 0.035, the sideways part at 0.1, so rays hold the line more firmly
        // than their place in it.
        const double O = (leader.x - p.x) * s + (leader.z - p.z) * c;
        Vec3d& acc = accel[i];
        acc.x = pushX + 0.9 * (3.6 * s - v.x) + 0.035 * O * s + 0.1 * (leader.x - p.x - O * s) +
                0.9 * steer.cohere * cohesion.x + 1.4 * separation.x + 1.3 * steer.align * alignment.x;
        acc.y = lift + 0.9 * (0.0 - v.y) + 0.9 * steer.cohere * cohesion.y + 1.4 * separation.y +
                1.3 * steer.align * alignment.y;
        acc.z = pushZ + 0.9 * (3.6 * c - v.z) + 0.035 * O * c + 0.1 * (leader.z - p.z - O * c) +
                0.9 * steer.cohere * cohesion.z + 1.4 * separation.z + 1.3 * steer.align * alignment.z;
    }

    for (int i = 0; i < kRays; ++i) {
        Ray& r = rays[i];
        Vec3d& v = r.velocity;
        v.x += e * accel[i].x;
        v.y += e * accel[i].y;
        v.z += e * accel[i].z;
        const double speed = length(v) + 1e-9;
        // Speed stays between 0.55 and 1.45 times the cruising 3.6. A ray that reaches 6 is scaled
        // by 0.87 and keeps its direction.
        const double held = std::clamp(speed, 1.98, 5.22);
        v.x *= held / speed;
        v.y *= held / speed;
        v.z *= held / speed;
        r.position.x += e * v.x;
        r.position.y += e * v.y;
        r.position.z += e * v.z;
    }

    for (Ray& r : rays) {
        Vec3d& v = r.velocity;
        const double speed = std::max(length(v), 1e-12);
        // The steering above only urges a ray upward; this is the hard floor. It uses the
        // unwidened probes, lifts a ray that is too low and cancels its sinking, so it does not
        // press down again from there.
        const double A = clearance(r.position, {v.x / speed, v.y / speed, v.z / speed}, r.size, 1.0, heights);
        if (r.position.y < A) {
            r.position.y = A;
            v.y = std::max(v.y, 0.0);
        }
        r.phase = std::fmod(r.phase + e * length(v) / 3.6 * 2.638937829015426, 6283.185307179586);
    }

    const Vec3d now = meanPosition();
    // The exponential form gives the same easing however the time is cut into steps, as long as
    // the goal holds still.
    const double follow = 1.0 - std::exp(-dt / 0.6);
    centroid.x += (now.x - centroid.x) * follow;
    centroid.y += (now.y - centroid.y) * follow;
    centroid.z += (now.z - centroid.z) * follow;
    smoothHeading += (heading - smoothHeading) * (1.0 - std::exp(-dt / 1.4));
}

void RaySchool::placeCrab(Crab& crab, double x, double z) {
    crab.size = uniform(crabRandom, 0.9f, 0.39999998f);
    crab.heading = uniform(crabRandom, 0.0, kTwoPiF);
    crab.turnRate = uniform(crabRandom, -0.05f, 0.1f);
    crab.gaitPhase = uniform(crabRandom, 0.0, 6.28f);
    crab.x = x;
    crab.z = z;
    // The crab's height is still that of its old place; clearing the flag makes the next
    // moveCrabsAndStars set it outright instead of easing.
    crab.grounded = false;
}

void RaySchool::placeStar(SeaStar& star, double x, double z) {
    star.radius = uniform(starRandom, 0.45f, 0.35000002f);
    star.armPhase = uniform(starRandom, 0.0, 6.28f);
    star.driftAngle = uniform(starRandom, 0.0, 6.28f);
    star.spin = (next(starRandom) & 1u) ? 1.0 : -1.0;
    // All stars share one growing drift distance, so what has built up is taken off here. With a
    // drift of 3 at angle 0 the star is stored at x - 3 and appears at x.
    star.x = x - starDrift * std::cos(star.driftAngle);
    star.z = z - starDrift * std::sin(star.driftAngle);
}

void RaySchool::moveCrabsAndStars(double dt, const SchoolSteer& steer, SeabedHeights& heights) {
    // The crabs walk by pulse steps, not by time. A pulse step of 1 adds half a turn to the gait
    // and, at full stride, moves a crab 0.45 of its size; negative steps count as none.
    const double k = std::max(0.0, steer.pulseStep) * std::numbers::pi;
    const double d = std::clamp(steer.stride, 0.0, 1.0);
    for (Crab& crab : crabs) {
        crab.gaitPhase += k;
        crab.heading += k * crab.turnRate;
        const double stepLength = k * 0.9 * crab.size / (2.0 * std::numbers::pi) * d;
        crab.x += stepLength * std::cos(crab.heading);
        crab.z += stepLength * std::sin(crab.heading);

        // The highest of the centre and six points around it carries the crab, so a bump under its
        // rim lifts the whole body.
        double g = heights.groundAt(crab.x, crab.z);
        const double r = 0.45 * crab.size;
        for (int n = 0; n < 6; ++n) {
            const double alpha = n * std::numbers::pi / 3.0;
            g = std::max(g, heights.groundAt(crab.x + r * std::cos(alpha), crab.z + r * std::sin(alpha)));
        }
        const double wanted = 0.55 * crab.size + g;
        if (crab.grounded)
            crab.y += (wanted - crab.y) * (1.0 - std::exp(-dt / 0.4));
        else
            crab.y = wanted;
        crab.grounded = true;
    }
    for (SeaStar& star : stars)
        star.armPhase += dt * d * 0.1 * star.spin;
    starDrift += dt * d * 0.06;
}

void RaySchool::respawn(const KelpField& kelp) {
    const double s = std::sin(smoothHeading), c = std::cos(smoothHeading);
    const double ex = eye.x, ez = eye.z;
    // The region kept is a wedge along the smoothed heading, with a margin: 50 units ahead it
    // reaches 45 to either side, and it begins 12 behind the eye.
    const auto outOfView = [&](double x, double z) {
        const double dx = x - ex, dz = z - ez;
        const double ahead = dz * c + dx * s, aside = dx * c - dz * s;
        return ahead < -12.0 || ahead > 160.0 || std::abs(aside) > 0.6 * std::max(ahead, 0.0) + 15.0;
    };
    for (Crab& crab : crabs) {
        if (!outOfView(crab.x, crab.z))
            continue;
        // If all thirty tries fail, the crab stays where it is, out of view, and may be tried
        // again at the next call.
        for (int attempt = 0; attempt < 30; ++attempt) {
            const double a = uniform(crabRandom, -9.0, 18.0);
            const double b = uniform(crabRandom, 128.0, 12.0);
            // a runs across the view and b along it, 128 to 140 ahead. That lies inside the wedge,
            // so a crab just placed is not moved again at once.
            const double x = ex + a * c + b * s, z = ez + b * c - a * s;
            if (rocky(x, z) || nearKelpStalk(kelp, x, z))
                continue;
            placeCrab(crab, x, z);
            break;
        }
    }
    for (SeaStar& star : stars) {
        // The star's present place is its stored one plus the shared drift, the reverse of what
        // placeStar takes off.
        const double cx = star.x + starDrift * std::cos(star.driftAngle);
        const double cz = star.z + starDrift * std::sin(star.driftAngle);
        if (!outOfView(cx, cz))
            continue;
        for (int attempt = 0; attempt < 30; ++attempt) {
            const double a = uniform(starRandom, -10.0, 20.0);
            const double b = uniform(starRandom, 128.0, 12.0);
            const double x = ex + a * c + b * s, z = ez + b * c - a * s;
            if (rocky(x, z))
                continue;
            placeStar(star, x, z);
            break;
        }
    }
}

void RaySchool::placeCamera(double dt, SeabedHeights& heights) {
    const double s = std::sin(smoothHeading), c = std::cos(smoothHeading);
    eye.x = centroid.x - 8.5 * s;
    eye.z = centroid.z - 8.5 * c;
    // The ground is checked from the eye to just past the school's centre, 8.5 ahead, so that a
    // ridge between them lifts the eye as well.
    double g = -1e300;
    for (double k : {0.0, 3.0, 6.0, 9.0})
        g = std::max(g, heights.groundAt(eye.x + k * s, eye.z + k * c));
    const double wanted = std::max(g + 2.2, centroid.y + 1.8);
    // The first placing takes the height outright; later ones ease towards it over about a second.
    if (eyeSet)
        eyeHeight += (wanted - eyeHeight) * (1.0 - std::exp(-dt));
    else
        eyeHeight = wanted;
    eyeSet = true;
    eye.y = eyeHeight;
    target = {centroid.x + 7.0 * s, centroid.y - 0.5, centroid.z + 7.0 * c};
}

} // namespace zq
