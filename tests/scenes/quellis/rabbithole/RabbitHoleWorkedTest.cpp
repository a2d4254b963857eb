// The rabbit hole's motion, camera, objects and block worked out here from the scene's rules, apart
// from the scene's own code: the phases from the seed's draws and each phase's rate, the camera from
// the spin, the depth and the sway, and every object the fall gathers with its place, turn, fade
// and numbers, sorted nearest first. The block of the scene must hold what is worked out here, at
// the fixed start and at a seeded start some seconds on.

#include "scenes/quellis/rabbithole/RabbitHoleScene.h"
#include "tests/scenes/quellis/seeds/WorkedDraws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr double kTau = 6.283185307179586;

// Doubles throughout, so the worked values carry far less rounding than the floats they are
// compared with.
struct V {
    double x = 0, y = 0, z = 0;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(double s, V v) { return {s * v.x, s * v.y, s * v.z}; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(V v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// A vector too short to have a direction becomes straight up, which avoids a division by zero.
V unit(V v) {
    const double l = length(v);
    return l <= 1e-9 ? V{0, 1, 0} : (1.0 / l) * v;
}

// The PCG hash of one 32-bit word, relying on unsigned overflow to wrap. Its low 24 bits over 2^24
// give a value from 0 up to but not including 1, which a single float can hold exactly.
double pcgUnit(uint32_t v) {
    const uint32_t state = v * 747796405u + 2891336453u;
    const uint32_t word = ((state >> ((state >> 28) + 4u)) ^ state) * 277803737u;
    return double(((word >> 22) ^ word) & 0xFFFFFFu) / 16777216.0;
}

// fmod keeps the sign of its input, so a negative rest is lifted by one period: -0.0125 with
// period 1 becomes 0.9875. The one kind phase that runs backwards needs this.
double wrap(double value, double period) {
    const double r = std::fmod(value, period);
    return r < 0 ? r + period : r;
}

// The phases, in the scene's order of fields.
struct Phases {
    // phasesOf fills these by position, so changing their order would silently hand draws to the
    // wrong phases.
    double depth, spin, fall, tumble, wobble, glint, kind[6], swayA, swayB, drift;
};

// The parameters at their initial values (no sound is heard, so they stay there), single floats.
constexpr double kSpeed = 0.45f, kSpinRate = 0.14f, kTumble = 0.25f, kSway = 0.35f, kDrift = 0.005f, kDown = 70.0f;

// The start of a seed, then `steps` steps of `dt`.
Phases phasesOf(uint32_t seed, int steps, double dt) {
    Phases p{};
    // Seed 0 draws nothing: the spin and the fall are fixed and the other phases stay at zero.
    if (seed == 0) {
        p.spin = 4.3633;
        p.fall = 26.2;
    } else {
        const auto u = [seed](int k) { return zq::test::seedDraw(seed, uint64_t(k)); };
        // Each draw from 0 to 1 is scaled by its phase's period. The kind phases take their draws
        // out of order: 7, 9, 11 go to the three used by kind 0, and 8, 10, 12 to the three used
        // by kind 7.
        p = {112 * u(1), kTau * u(2), 120 * u(3), u(4), u(5), u(6), {u(7), u(9), u(11), u(8), u(10), u(12)},
             kTau * u(13), kTau * u(14), u(15)};
    }
    const double kindRates[6] = {0.21, 0.25, 0.29, 0.06, -0.05, 0.075};
    for (int s = 0; s < steps; ++s) {
        p.depth = wrap(p.depth + kSpeed * dt, 112);
        p.fall = wrap(p.fall + kSpeed * dt, 120);
        p.spin = wrap(p.spin + kSpinRate * dt, kTau);
        // The tumble rate is in radians a second while the phase counts whole turns, hence the
        // division.
        p.tumble = wrap(p.tumble + kTumble / kTau * dt, 1);
        p.wobble = wrap(p.wobble + 0.05 * dt, 1);
        p.glint = wrap(p.glint + 0.08 * dt, 1);
        for (int k = 0; k < 6; ++k)
            p.kind[k] = wrap(p.kind[k] + kindRates[k] * dt, 1);
        p.swayA = wrap(p.swayA + 0.07 * dt, kTau);
        p.swayB = wrap(p.swayB + 0.049 * dt, kTau);
        p.drift = wrap(p.drift + kDrift * dt, 1);
    }
    return p;
}

struct Camera {
    V eye, forward, right, up;
};

// The eye circles the axis at radius 0.35, 1.2217 radians (70 degrees) behind the spin. Seed 0's
// 4.3633 puts it at half a turn, x = -0.35 and z near 0.
Camera cameraOf(const Phases& p) {
    const double s = double(float(p.spin));
    Camera c;
    c.eye = {0.35 * std::cos(s - 1.2217), -p.depth, 0.35 * std::sin(s - 1.2217)};
    // Sway moves the pitch by at most 0.1 * 0.35 = 0.035 radians about -70 degrees. Forward
    // therefore never nears the vertical, and the cross product for right keeps its direction.
    const double pitch = -kDown * kTau / 360.0 + 0.1 * kSway * std::sin(p.swayA);
    const double yaw = s + 0.14 * kSway * std::sin(p.swayB + 1);
    c.forward = {std::cos(pitch) * std::cos(yaw), std::sin(pitch), std::cos(pitch) * std::sin(yaw)};
    c.right = unit(cross(c.forward, {0, 1, 0}));
    c.up = cross(c.right, c.forward);
    return c;
}

struct Object {
    int number, kind;
    double fade;
    V position, rows[3];
    double params[3];
    double away; // squared, from the eye
};

std::vector<Object> objectsOf(const Phases& p, const Camera& camera) {
    const int kinds[10] = {0, 1, 7, 3, 0, 2, 5, 4, 0, 6};
    std::vector<Object> objects;
    const int top = int(std::floor(p.fall / 2));
    // Distance grows by 2 as i falls, so the first object past 26 ends the search. Seed 0 stops at
    // i = 0 with 13 objects; the bound of 14 matches the slots in the block.
    for (int i = top; i >= top - 13; --i) {
        const double distance = double(float(p.fall - 2 * i));
        if (distance > 26)
            break;
        Object o{};
        // The remainder of a negative i is negative in C++, so 60 is added: -1 becomes 59.
        o.number = ((i % 60) + 60) % 60;
        o.kind = kinds[o.number % 10];
        // Smoothstep over the first 4 units: distance 1 gives c = 0.25 and a fade of 0.0625 * 2.5
        // = 0.156.
        const double c = std::clamp(distance / 4, 0.0, 1.0);
        o.fade = c * c * (3 - 2 * c);
        double u[11];
        for (int j = 1; j <= 10; ++j)
            u[j] = pcgUnit(uint32_t(16 * o.number + 1000 + j));
        // Steps of the golden ratio spread neighbours evenly, in radius from 0.85 to 1.2 and in
        // angle by about 137.5 degrees, with small draws to break the pattern.
        const double spread = 0.618034 * o.number + 0.2 * u[1];
        const double radius = 0.85 + 0.35 * (spread - std::floor(spread));
        const double angle = kTau * (0.381966 * o.number + 0.05 * u[2]);
        const double wobble = kTau * (p.wobble + u[3]);
        // An object is level with the eye at distance 24 and starts 24 below it at distance 0.
        o.position = {radius * std::cos(angle) + 0.015 * std::cos(wobble),
                      camera.eye.y + distance - 24 + 0.03 * std::sin(wobble),
                      radius * std::sin(angle) + 0.015 * std::sin(wobble)};
        const double a = 2 * u[7] - 1;
        // These starting values serve kinds 3, 4 and 5, which have no case of their own. The comma
        // in each case joins two assignments.
        double reach = 0.65, lean = 0.3 * a;
        switch (o.kind) {
        case 1: reach = 0.8, lean = -0.314; break;
        case 2: reach = 0.9, lean = 0.35; break;
        case 6: reach = 1.0, lean = 0.9 * a; break;
        case 7: reach = 0.3, lean = 0.1 * a; break;
        case 0: reach = 0.45, lean = 0.3 * a; break;
        default: break;
        }
        double swing = reach * std::sin(kTau * (p.tumble + u[4])) + 0.3 * std::sin(kTau * (p.wobble + u[5]));
        if (o.kind == 0)
            swing += 0.7 * a;
        // Twice the tumble phase is still a whole number of turns when that phase wraps at 1, so
        // the roll does not jump.
        const double roll = 0.15 * std::sin(kTau * (2 * p.tumble + u[6]));
        const double flat = std::hypot(o.position.x, o.position.z);
        // Up minus the outward direction: the object faces the axis and upwards at 45 degrees. At
        // x = 1, z = 0 that is (-0.707, 0.707, 0).
        const V facing = flat <= 1e-9 ? unit(V{0, 2, 0})
                                      : unit(V{0, 1, 0} - (1.0 / flat) * V{o.position.x, 0, o.position.z});
        const V side = unit(V{0, 1, 0} - facing.y * facing);
        // Lean turns about `facing`, swing about `leaned`, and roll within the plane of `leaned`
        // and `swung`. Each step needs the one before it, so the order matters.
        const V leaned = unit(std::cos(lean) * side + std::sin(lean) * cross(side, facing));
        const V swung = unit(std::cos(swing) * facing + std::sin(swing) * cross(leaned, facing));
        const V rolled = unit(std::cos(roll) * leaned + std::sin(roll) * swung);
        // Roll leaves this row alone, as it is square to the plane of the roll. The third row is
        // the cross product of the first two, which keeps the basis right-handed.
        o.rows[0] = cross(leaned, swung);
        o.rows[1] = rolled;
        o.rows[2] = cross(o.rows[0], rolled);
        // Swings from 0 to 1 and back once per turn, so it runs smoothly through the phase's wrap.
        const auto h = [](double t) { return 0.5 - 0.5 * std::cos(kTau * t); };
        if (o.kind == 0) {
            // The first angle runs from 0.25 to about 1.703 and the third from about 2.892 down to
            // that same 1.703, so they never cross.
            o.params[0] = 0.25 + 2.6415927 * 0.55 * h(p.kind[0] + u[8]);
            o.params[1] = 0.25 + 2.6415927 * 0.35 * h(p.kind[1] + u[9]);
            o.params[2] = 2.8915927 - 2.6415927 * 0.45 * h(p.kind[2] + u[10]);
        } else if (o.kind == 7) {
            o.params[0] = kTau * (p.kind[3] + u[8]);
            o.params[1] = kTau * (p.kind[4] + u[9]);
            o.params[2] = kTau * (p.kind[5] + u[10]);
        }
        const V to = o.position - camera.eye;
        o.away = to.x * to.x + to.y * to.y + to.z * to.z;
        objects.push_back(o);
    }
    // The block lists objects in this order, so the comparison by index below depends on it.
    std::sort(objects.begin(), objects.end(), [](const Object& a, const Object& b) { return a.away < b.away; });
    return objects;
}

float floatAt(const zq::RabbitHoleUniforms& block, size_t offset) {
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&block) + offset, 4);
    return v;
}

// Within `room`, and y within a single float's rounding of its size besides (the eye's depth).
void expectVector(const zq::RabbitHoleUniforms& block, size_t offset, V v, double room, const char* what) {
    EXPECT_NEAR(floatAt(block, offset), v.x, room) << what << " x";
    // The eye can be up to 112 down, where neighbouring floats are about 7.6e-6 apart, more than
    // `room` allows for the eye. The extra term grows with the height to cover that.
    EXPECT_NEAR(floatAt(block, offset + 4), v.y, room + 2e-7 * std::abs(v.y)) << what << " y";
    EXPECT_NEAR(floatAt(block, offset + 8), v.z, room) << what << " z";
}

} // namespace

TEST(RabbitHoleWorked, PhasesCameraObjectsAndBlock) {
    struct Case {
        uint32_t seed;
        int steps;
        float width, height;
    };
    // The fixed start, and a seeded one 37.5 s on (fall and depth past several objects).
    for (const Case c : {Case{0, 0, 1280.0f, 720.0f}, Case{zq::test::kWorkedSeed, 150, 1920.0f, 1080.0f}}) {
        SCOPED_TRACE(c.seed);
        zq::RabbitHoleScene scene;
        scene.reseed(c.seed);
        for (int s = 0; s < c.steps; ++s)
            scene.advance(0.25);
        const Phases p = phasesOf(c.seed, c.steps, 0.25);
        // Must list the phases in the same order as `worked`, since they are matched by index
        // alone.
        const double got[] = {scene.depth,         scene.spinAngle,     scene.fall,          scene.tumblePhase,
                              scene.wobblePhase,   scene.glintPhase,    scene.kindPhases[0], scene.kindPhases[1],
                              scene.kindPhases[2], scene.kindPhases[3], scene.kindPhases[4], scene.kindPhases[5],
                              scene.swayPhaseA,    scene.swayPhaseB,    scene.driftPhase};
        const double worked[] = {p.depth,   p.spin,    p.fall,    p.tumble,  p.wobble, p.glint, p.kind[0], p.kind[1],
                                 p.kind[2], p.kind[3], p.kind[4], p.kind[5], p.swayA,  p.swayB, p.drift};
        for (size_t k = 0; k < std::size(worked); ++k)
            EXPECT_NEAR(got[k], worked[k], 1e-9) << "phase " << k;

        const Camera camera = cameraOf(p);
        const std::vector<Object> objects = objectsOf(p, camera);
        ASSERT_FALSE(objects.empty());
        const zq::RabbitHoleUniforms block = scene.fillUniforms(c.width, c.height);
        EXPECT_EQ(floatAt(block, 0), c.width);
        EXPECT_EQ(floatAt(block, 4), c.height);
        expectVector(block, 8, camera.eye, 2e-6, "eye");
        EXPECT_EQ(floatAt(block, 20), 0.6249f);
        expectVector(block, 24, camera.forward, 2e-6, "forward");
        expectVector(block, 36, camera.right, 2e-6, "right");
        expectVector(block, 48, camera.up, 2e-6, "up");
        EXPECT_NEAR(floatAt(block, 60), p.drift, 1e-6);
        EXPECT_EQ(floatAt(block, 64), 50.0f);
        // Stops here if the counts differ, because the loop below would then compare objects with
        // the wrong slots.
        ASSERT_EQ(floatAt(block, 68), float(objects.size()));
        EXPECT_NEAR(floatAt(block, 96), p.glint, 1e-6);
        for (size_t k = 0; k < objects.size(); ++k) {
            SCOPED_TRACE(k);
            const Object& o = objects[k];
            const size_t base = 120 + 80 * k;
            EXPECT_EQ(floatAt(block, base), float(o.kind));
            EXPECT_EQ(floatAt(block, base + 4), float(37 * o.number + 11));
            EXPECT_NEAR(floatAt(block, base + 8), o.fade, 1e-5);
            EXPECT_EQ(floatAt(block, base + 12), 1.0f);
            expectVector(block, base + 16, o.position, 2e-5, "position");
            for (int r = 0; r < 3; ++r) {
                expectVector(block, base + 32 + 16 * size_t(r), o.rows[r], 2e-5, "basis row");
                // The params sit at 28, 44 and 60, each just before a basis row. Kind 7's angles
                // can reach nearly two turns, about 12.6, so the tolerance grows with the value.
                EXPECT_NEAR(floatAt(block, base + 28 + 16 * size_t(r)), o.params[r], 2e-5 * (1 + o.params[r]))
                    << "params " << r;
            }
            EXPECT_EQ(std::bit_cast<uint32_t>(floatAt(block, base + 76)), 0u);
        }
        for (size_t offset = 120 + 80 * objects.size(); offset < sizeof block; offset += 4)
            EXPECT_EQ(std::bit_cast<uint32_t>(floatAt(block, offset)), 0u) << offset;
    }
}
