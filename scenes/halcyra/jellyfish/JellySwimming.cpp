/*
 * Moves the bells on in time: where they swim, how they tilt and pulse, and how their tentacles
 * and arms trail behind. A frame's time is cut into short substeps, and each first steers the
 * whole group from its positions, then moves the bells one by one with their springs, pose and
 * chains. Steering doesn't tilt a bell directly; it sets resting angles, swimming strength and
 * drift, which the same substep then follows. Propulsion reads the pose left by the substep
 * before, so a bell needs a valid pose before its first step. Beat and target calls just leave
 * values in the group for later substeps to use up.
 */
#include "scenes/halcyra/jellyfish/JellySwimming.h"

#include "scenes/framework/FullTurn.h"
#include "scenes/framework/SeededRandom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq {

namespace {

// The rim spring's angular frequency, 1.3 cycles a second.
constexpr double kRimOmega = kTwoPi * 1.3;

// Also right below zero: -0.25 gives 0.75, which a bell whose beat is still to come relies on.
double fract(double v) { return v - std::floor(v); }

double wrap(double v, double period) {
    // fmod keeps the sign of v, so a negative rest is lifted by one period.
    double r = std::fmod(v, period);
    if (r < 0.0)
        r += period;
    return r;
}

// Also takes e0 above e1, and then rises as x falls: from -0.4 to -0.85 it is 0 at -0.4, 0.5 at
// -0.625 and 1 at -0.85.
double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// A bell's vertical extent reaches much further down than up, to take in what trails below it. The
// first bell (size 1.55, y -0.2) spans 1.815 down to -6.71.
double top(const JellyBell& bell) { return bell.position[1] + 1.3 * bell.spec.size; }
double bottom(const JellyBell& bell) { return bell.position[1] - 4.2 * bell.spec.size; }

// The stroke of the swim at bar place ph: a main push peaking at 0.17, a smaller one at 0.52.
double thrust(double ph) {
    // The first term is 0 at ph = 0, exactly 1 at 0.17 and about 0.002 at the bar's end, so the
    // stroke hardly jumps where the bar wraps.
    const double x = ph / 0.17;
    const double second = (ph - 0.52) / 0.07;
    return x * x * std::exp(2.0 * (1.0 - x)) + 0.32 * std::exp(-second * second);
}

// One Verlet step of a chain under a force, pinned at its anchor and relaxed ten times.
template <typename Force>
void moveChain(JellyChain& chain, const JellyVec& anchor, double dt, double damp, Force force) {
    // The speed isn't stored: it is the difference between a point and its previous place, so both
    // vectors must have the same length.
    auto& p = chain.points;
    auto& previous = chain.previous;
    if (p.empty())
        return;
    const double dt2 = dt * dt;
    for (size_t k = 0; k < p.size(); ++k) {
        const JellyVec f = force(p[k]);
        JellyVec next;
        for (int i = 0; i < 3; ++i)
            next[i] = p[k][i] + damp * (p[k][i] - previous[k][i]) + dt2 * f[i];
        previous[k] = p[k];
        p[k] = next;
    }
    // Overrides the root's free motion, so the chain hangs from the bell and is dragged along by
    // it.
    p[0] = anchor;
    for (int pass = 0; pass < 10; ++pass) {
        for (size_t k = 1; k < p.size(); ++k) {
            const JellyVec e = {p[k][0] - p[k - 1][0], p[k][1] - p[k - 1][1], p[k][2] - p[k - 1][2]};
            // The tiny addend avoids a division by zero when two neighbours coincide.
            const double len = 1e-9 + std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            // Each end takes half of the error: a link of 0.14 with a rest length of 0.1 moves
            // both its ends by 0.02 towards each other.
            const double c = 0.5 * (len - chain.segment) / len;
            for (int i = 0; i < 3; ++i) {
                p[k][i] -= c * e[i];
                p[k - 1][i] += c * e[i];
            }
        }
        // The first link has just shifted the root too, so it is pinned again before the next
        // pass.
        p[0] = anchor;
    }
}

// Waves in height and time, so points at different heights sway out of step. The sideways force
// stays within 0.55 in x and 0.28 in z.
double currentX(double y, double a) { return 0.35 * std::sin(0.6 * y + 0.55 * a) + 0.2 * std::sin(1.0 + 0.37 * y - 0.31 * a); }
double currentZ(double y, double a) { return 0.28 * std::cos(0.5 * y + 0.47 * a + 2.0); }

} // namespace

JellyVec jellyCameraForward() {
    // Looks 4 down over 14.5 ahead, about (0, -0.266, -0.964).
    const double length = std::sqrt(4.0 * 4.0 + 14.5 * 14.5);
    return {0.0, -4.0 / length, -14.5 / length};
}

JellyVec jellyCameraUp() {
    const JellyVec f = jellyCameraForward();
    // right (1, 0, 0) cross forward
    return {0.0, -f[2], f[1]};
}

void jellyReferenceHalfSize(double width, double height, double& halfW, double& halfH) {
    const double w = std::max(1.0, width);
    const double h = std::max(1.0, height);
    // The tighter side sets the scale, and the other half-size grows: 1920 x 1080 gives 640 and
    // 360, 2560 x 720 gives 1280 and 360.
    const double s = std::min(w / 1280.0, h / 720.0);
    halfW = w / s / 2.0;
    halfH = h / s / 2.0;
}

void stepJellies(JellyGroup& group, double dt, const double parameters[6], double halfW, double halfH) {
    if (!std::isfinite(dt) || dt <= 0.0)
        return;
    // Substeps last at most a thirtieth of a second, since long ones would upset the springs and
    // chains: 0.05 s becomes two of 0.025. The 1e-9 keeps a dt of exactly 1/30 from being rounded
    // up to two.
    const int n = std::max(1, static_cast<int>(std::ceil(dt / (1.0 / 30.0) - 1e-9)));
    for (int i = 0; i < n; ++i)
        stepJellyGroup(group, dt / n, parameters, halfW, halfH);
}

void stepJellyGroup(JellyGroup& group, double dt, const double parameters[6], double halfW, double halfH) {
    const double pace = std::clamp(parameters[JellyPace], 0.0, 1.0);
    const double ripple = parameters[JellyRipple];
    const double surge = parameters[JellySurge];
    const double lean = parameters[JellyLean];

    // A pace of 0 stops both clocks and the stroke, while the beat, the elapsed time and the
    // chains go on.
    group.flowClock += dt * pace * 0.7;
    group.slowClock += dt * pace * 0.1;
    group.elapsed += dt;
    group.beat = std::fmod(group.beat + dt * (1.0 + group.tempoNudge) * parameters[JellyBeats], 4.0);
    if (group.beat < 0.0)
        group.beat += 4.0;
    // The nudge halves in about 1.4 s, so without fresh beats the tempo returns to its own rate.
    group.tempoNudge *= std::exp(-0.5 * dt);

    // Has to come before the loop: it sees all the bells before any has moved, and sets the
    // vigour, drift and resting angles used below.
    steerJellies(group, dt, halfW, halfH);

    // The chains keep 0.92 of their speed per thirtieth of a second; the power gives the same loss
    // for other substeps, such as 0.959 for a sixtieth.
    const double damp = std::pow(0.92, 30.0 * dt);
    double heights = 0.0;
    for (JellyBell& bell : group.bells) {
        bell.scallopPhase = wrap(bell.scallopPhase + dt * kTwoPi * pace * (0.12 + 0.3 * ripple), 4.0 * std::numbers::pi);
        bell.rimTurn = wrap(bell.rimTurn + dt * kTwoPi * pace * (0.006 + 0.018 * ripple), kTwoPi);
        // The lean is added outside rollBase, so the roll spring doesn't pull against it. A lean
        // of 0.5 adds nothing.
        bell.roll = bell.rollBase + bell.spec.spin * 0.45 * (lean - 0.5);

        // Place in the bell's own bar: at beat 1 a bell of slot 2 stands at 0.75, less its offset.
        const double ph = fract((group.beat - bell.spec.beatSlot) * 0.25 - bell.pulseOffset);
        const double d = thrust(ph);

        // Propulsion along the axis of the last substep's pose, plus the drift.
        const double sp = dt * pace * bell.vigour * (1.2 * (0.03 + 0.12 * surge) + 1.1 * d);
        const auto& rotation = bell.pose.rotation;
        bell.position[0] += rotation[0][1] * sp + dt * bell.driftVelocity[0];
        bell.position[1] += rotation[1][1] * sp;
        bell.position[2] += rotation[2][1] * sp + dt * bell.driftVelocity[1];

        if (bell.homing) {
            const double dx = bell.target[0] - bell.position[0];
            const double dz = bell.target[2] - bell.position[2];
            const double dist = std::sqrt(dx * dx + dz * dz);
            if (dist > 1e-9) {
                // A fraction of the remaining way: the approach eases out over about 3 s but is
                // held to 0.35 units a second, which matters beyond roughly one unit. Height is
                // left to the swimming.
                const double step = std::min(0.35 * dt, (1.0 - std::exp(-dt / 3.0)) * dist) / dist;
                bell.position[0] += dx * step;
                bell.position[2] += dz * step;
            }
            bell.homing = dist > 0.05;
        }

        // The tilt springs, pushed sideways by a lopsided stroke.
        const double sway = 3.0 * bell.asymmetry * d * pace;
        const double pitchAcceleration =
            std::cos(bell.asymmetryAngle) * sway - 0.9 * (bell.pitch - bell.restPitch) - 1.4 * bell.pitchRate;
        const double rollAcceleration =
            std::sin(bell.asymmetryAngle) * sway - 0.9 * (bell.rollBase - bell.restRoll) - 1.4 * bell.rollRate;
        // The rates are updated before the angles, and the angles use the new rates; this order
        // keeps the springs steady at this step length.
        bell.pitchRate += dt * pitchAcceleration;
        bell.rollRate += dt * rollAcceleration;
        bell.pitch += dt * bell.pitchRate;
        bell.rollBase += dt * bell.rollRate;

        bell.asymmetryAngle = wrap(bell.asymmetryAngle + dt * 0.15 * bell.spec.spin * pace, kTwoPi);

        // The rim spring follows the stroke a little late and overshoots on the release.
        const double late = (ph - 0.62) / 0.1;
        const double rimTarget = 0.2 * pace * (0.85 + 0.15 * bell.vigour) *
                                 (jellyPulse(fract(ph - 0.1)) - 0.4 * std::exp(-late * late));
        bell.contractionRate +=
            dt * (kRimOmega * kRimOmega * (rimTarget - bell.contraction) - kRimOmega * bell.contractionRate);
        bell.contraction += dt * bell.contractionRate;

        // Needs the tilt and contraction just computed, and must precede the chains, whose anchors
        // come from this pose.
        updateJellyPose(group, bell, parameters);

        const double flow = group.flowClock;
        for (int t = 0; t < kJellyTentacles; ++t) {
            moveChain(bell.tentacles[t], jellyTentacleAnchor(bell, t), dt, damp, [flow](const JellyVec& p) {
                return JellyVec{0.9 * currentX(p[1], flow), -0.55, 0.9 * currentZ(p[1], flow)};
            });
        }
        // The arms read the current 1.3 ahead of the tentacles, so the two don't sway together.
        // Their extra outward force keeps them from bunching under the bell's middle.
        const double armFlow = group.flowClock + 1.3;
        const JellyVec centre = bell.position;
        for (int a = 0; a < kJellyArms; ++a) {
            moveChain(bell.arms[a], jellyArmAnchor(bell, a), dt, damp, [armFlow, &centre](const JellyVec& p) {
                double ox = p[0] - centre[0];
                double oz = p[2] - centre[2];
                const double length = std::sqrt(ox * ox + oz * oz);
                if (length > 1e-12) {
                    ox /= length;
                    oz /= length;
                }
                return JellyVec{0.7 * currentX(p[1], armFlow) + 0.45 * ox, -0.385,
                                0.7 * currentZ(p[1], armFlow) + 0.45 * oz};
            });
        }
        heights += bell.position[1];
    }
    const double mean = heights / kJellyBells;
    // Follows the mean height with a 3 s time constant, so the camera doesn't jerk with single
    // strokes.
    group.meanHeight += (mean - group.meanHeight) * (1.0 - std::exp(-dt / 3.0));
}

void steerJellies(JellyGroup& group, double dt, double halfW, double halfH) {
    const JellyVec f = jellyCameraForward();
    const JellyVec u = jellyCameraUp();
    const double h = group.meanHeight + 1.3;
    const JellyVec eye = {0.0, h + 3.6, 12.5};

    double sx[kJellyBells], sy[kJellyBells];
    double tops[kJellyBells], bottoms[kJellyBells];
    for (int i = 0; i < kJellyBells; ++i) {
        const JellyBell& bell = group.bells[i];
        const JellyVec e = {bell.position[0] - eye[0], bell.position[1] + 0.5 * bell.spec.size - eye[1],
                            bell.position[2] - eye[2]};
        // The floor keeps the division below finite for a bell beside or behind the eye.
        const double depth = std::max(0.1, e[0] * f[0] + e[1] * f[1] + e[2] * f[2]);
        sx[i] = kJellyFocal * e[0] / depth / halfW;
        // Screen places run from -1 to 1 across the picture, and sy grows downward, hence the
        // minus sign.
        sy[i] = -kJellyFocal * (e[0] * u[0] + e[1] * u[1] + e[2] * u[2]) / depth / halfH;
        tops[i] = top(bell);
        bottoms[i] = bottom(bell);
    }

    // A soft push away from neighbours whose reach overlaps.
    double push[kJellyBells][2] = {};
    for (int i = 0; i < kJellyBells; ++i) {
        const JellyBell& a = group.bells[i];
        for (int j = 0; j < kJellyBells; ++j) {
            if (j == i)
                continue;
            const JellyBell& b = group.bells[j];
            const double reach = 1.15 * (a.spec.size + b.spec.size);
            const double dx = a.position[0] - b.position[0];
            const double dz = a.position[2] - b.position[2];
            const double dist = std::max(1e-6, std::sqrt(dx * dx + dz * dz));
            const double overlap = std::min(tops[i], tops[j]) - std::max(bottoms[i], bottoms[j]);
            // 1 where the centres meet, 0 from 1.8 reaches away, and 0.35 halfway between.
            const double near = std::pow(std::clamp((1.8 * reach - dist) / (1.8 * reach), 0.0, 1.0), 1.5);
            // Full strength while the vertical spans touch, fading to nothing as the gap grows to
            // 1.5 of the bell's own size.
            const double level =
                std::clamp((overlap + 1.5 * a.spec.size) / (1.5 * a.spec.size), 0.0, 1.0);
            push[i][0] += dx * level * near / dist;
            push[i][1] += dz * level * near / dist;
        }
    }

    // The share of the way covered in dt with a 1.2 s time constant; in this form the result
    // hardly depends on how the time is cut up.
    const double settle = 1.0 - std::exp(-dt / 1.2);
    const double follow = 1.0 - std::exp(-dt / 0.8);
    for (int i = 0; i < kJellyBells; ++i) {
        JellyBell& bell = group.bells[i];
        // High in the picture swims weaker, low in the picture harder.
        const double goal = (1.0 - 0.65 * smoothstep(-0.4, -0.85, sy[i])) * (1.0 + 0.7 * smoothstep(0.35, 0.85, sy[i]));
        bell.screenFactor += (goal - bell.screenFactor) * (1.0 - std::exp(-dt / 1.5));
        bell.vigour = bell.spec.vigour *
                      (1.0 + 0.32 * std::sin(kTwoPi * group.elapsed / bell.vigourPeriod + bell.vigourPhase)) *
                      bell.screenFactor;
        const double g = bell.driftRate * group.elapsed + bell.driftPhase;
        // A weak swimmer has to tilt further for the same sideways speed. The floor of 0.3 keeps
        // the divisor at 0.165 or more.
        const double den = 0.55 * std::max(0.3, bell.vigour);
        const double back = std::clamp(0.5 * (bell.position[2] - bell.target[2]), -1.0, 1.0);
        const double pitchGoal = std::clamp((0.063 * std::sin(g) + 0.45 * push[i][1] - 0.6 * back) / den, -0.4, 0.4);
        bell.restPitch += (pitchGoal - bell.restPitch) * settle;
        // Near a side edge a bell leans to swim back in.
        const double edgeLean = 0.3 * smoothstep(0.65, 0.95, std::abs(sx[i]));
        const double edge = sx[i] > 0.0 ? -edgeLean : edgeLean;
        // Negated because a positive roll carries a bell towards negative x, whereas a positive
        // pitch carries it towards positive z.
        const double rollGoal = std::clamp(-(0.45 * push[i][0] + 0.18 * std::cos(g) + edge) / den, -0.4, 0.4);
        bell.restRoll += (rollGoal - bell.restRoll) * settle;
        bell.driftVelocity[0] += (0.35 * push[i][0] - bell.driftVelocity[0]) * follow;
        bell.driftVelocity[1] += (0.35 * push[i][1] - bell.driftVelocity[1]) * follow;
    }

    // Hard separation of overlapping bells, a quarter of the shortfall each.
    for (int i = 0; i < kJellyBells - 1; ++i) {
        for (int j = i + 1; j < kJellyBells; ++j) {
            // The spans measured at the top still hold here, as steering moves bells in x and z
            // and not in height.
            if (!(std::min(tops[i], tops[j]) > std::max(bottoms[i], bottoms[j])))
                continue;
            JellyBell& a = group.bells[i];
            JellyBell& b = group.bells[j];
            const double reach = 1.15 * (a.spec.size + b.spec.size);
            const double dx = a.position[0] - b.position[0];
            const double dz = a.position[2] - b.position[2];
            const double dist = std::max(1e-6, std::sqrt(dx * dx + dz * dz));
            if (1.05 * reach > dist) {
                // For sizes 1.55 and 1.25 the wanted gap is 3.381; at 3.181 each bell moves 0.05,
                // so half the shortfall goes per substep. Later pairs see the moved places.
                const double k = (1.05 * reach - dist) * 0.25 / dist;
                a.position[0] += dx * k;
                a.position[2] += dz * k;
                b.position[0] -= dx * k;
                b.position[2] -= dz * k;
            }
            const double ax = a.position[0] - b.position[0];
            const double az = a.position[2] - b.position[2];
            group.closest = std::min(group.closest, std::sqrt(ax * ax + az * az) / reach);
        }
    }
}

void nudgeJellyTempo(JellyGroup& group, double beatPosition, double dt) {
    if (!std::isfinite(beatPosition) || !(dt > 0.0))
        return;
    double a = std::fmod(beatPosition, 4.0);
    if (a < 0.0)
        a += 4.0;
    // Takes the shorter way round the bar: from beat 3.8 to 0.1 is -3.7, which becomes +0.3 and a
    // nudge of 0.09. The new nudge replaces the old one, and half a beat or more reaches the
    // limit.
    a -= group.beat;
    if (a > 2.0)
        a -= 4.0;
    else if (a < -2.0)
        a += 4.0;
    group.tempoNudge = std::clamp(0.3 * a, -0.15, 0.15);
}

void retargetJellies(JellyGroup& group, uint32_t beatNumber) {
    for (uint32_t k = 0; k < kJellyBells; ++k) {
        JellyBell& bell = group.bells[k];
        // Distant bells get a wider range, as more of the scene is in view there: 3.09 either way
        // for the first bell, 8.29 for the fourth.
        const double reach = 0.45 * 0.55 * std::abs(bell.spec.home[2] - 12.5);
        // The unsigned product may wrap, which is well defined. The factors differ between x and z
        // so that the two draws don't go together.
        bell.target[0] = (2.0 * pcg01(beatNumber * 0x9E3779B1u + 97u * k) - 1.0) * reach;
        // Homing pulls in x and z alone, so this height has no effect on the swim.
        bell.target[1] = bell.position[1];
        bell.target[2] = bell.spec.home[2] + 1.5 * (2.0 * pcg01(beatNumber * 0x85EBCA77u + 89u * k) - 1.0);
        bell.homing = true;
    }
}

} // namespace zq
