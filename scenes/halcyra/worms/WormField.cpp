/*
 * Simulates the worms around a moving eye: it places them along the path, steers their number
 * toward the wanted count, turns the camera to them and fades them in and out. The first prepare
 * sets the eye, then the worms, then the aim, because each needs the one before. After that, step
 * moves the eye and camera, drops passed worms, tops up the number and swims the worms, newborn
 * ones included. Births read spawnRng and bendLevel, which carry over from step to step, and
 * collectFrame later reads the stored phase, centres and basis.
 */
#include "scenes/halcyra/worms/WormField.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq {

namespace {

using worms::kGamma;

constexpr double kVisible = 0.005; // a smaller visibility weighs nothing

double smoothStep(double x)
{
    // The clamp makes the curve flat outside 0 .. 1, so the fades built on it start and stop
    // gently; 0.25 gives 0.0625 * 2.5 = 0.15625.
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// A normal number by Box-Muller from two draws of the state.
float normalDraw(uint64_t z0, uint64_t z1)
{
    return static_cast<float>(splitMixNormal(worms::mix(z0), worms::mix(z1)));
}

} // namespace

double visibility(const Worm& worm, double d)
{
    // The factors multiply, so one at 0 hides the worm whatever the others are. The far ramp is
    // clamped before the power, since a negative base with exponent 1.5 gives NaN; at 51 units it
    // is 0.5 to the 1.5, about 0.35.
    double v = smoothStep((d + 3.0) / 7.0) * std::pow(std::clamp((60.0 - d) / 18.0, 0.0, 1.0), 1.5) *
               smoothStep(worm.age / 3.0);
    if (worm.dying)
        v *= 1.0 - smoothStep(worm.dyingTime / 2.5);
    return v;
}

WormField::WormField(uint64_t spawnState, uint64_t moteState, uint64_t pathState)
    : spawnRng(spawnState), moteRng(moteState), path(pathState)
{
}

void WormField::spawnWorm(double x)
{
    // Draws sit at fixed multiples of the step from s: two for the place, eight for the traits,
    // twelve for the normals. The state therefore moves on by 22, and a new draw must raise that
    // total or the next birth will reuse it.
    const uint64_t s = spawnRng;
    const double theta = 2.0 * std::numbers::pi * worms::unitF(s + kGamma);
    // The root crowds homes toward the rim: r runs from 4.5 to 11, and a draw of 0.25 already
    // gives 7.75.
    const double r = 4.5 + 6.5 * std::sqrt(static_cast<double>(worms::unitF(s + 2 * kGamma)));
    const uint64_t z = s + 2 * kGamma;

    Worm w;
    // Placed on a ring around the path, a little ahead of x.
    const WormVec3 p = path.at(x + 4.0);
    const WormVec3 ahead = path.at(x + 4.5);
    const WormVec3 tangent = normalised(ahead - path.at(x + 3.5));
    const WormVec3 p1 = normalised(WormVec3{-tangent.z, 0.0, tangent.x});
    w.home = p + r * (std::sin(theta) * cross(p1, tangent) + std::cos(theta) * p1);

    w.colour = static_cast<int32_t>(worms::mix(z + kGamma) & 3u);
    w.length = 4.2f + 0.8000002f * worms::unitF(z + 2 * kGamma);
    w.thickness = 0.2f + 0.049999997f * worms::unitF(z + 3 * kGamma);
    w.bendSeconds = 1.5f + 1.5f * worms::unitF(z + 4 * kGamma);
    w.twistSeconds = 1.5f + 1.5f * worms::unitF(z + 5 * kGamma);
    const double bias = 0.12f + 0.13f * worms::unitF(z + 7 * kGamma);
    w.twistBias = (worms::mix(z + 6 * kGamma) & 1u) ? bias : -bias;
    w.waveAngle = 2.0 * std::numbers::pi * worms::unit(z + 8 * kGamma);

    float g[7];
    for (uint64_t k = 1; k <= 6; ++k)
        g[k] = normalDraw(z + (2 * k + 7) * kGamma, z + (2 * k + 8) * kGamma);
    spawnRng = z + 20 * kGamma;
    w.heading = normalised(WormVec3{g[1], g[2], g[3]});
    const WormVec3 side{g[4], g[5], g[6]};
    // Removing the part along the heading leaves side square to it, so the cross product completes
    // an orthonormal frame.
    w.side = normalised(side - dot(side, w.heading) * w.heading);
    w.top = cross(w.heading, w.side);

    w.id = nextId++;
    w.born = x;
    // The followers start at the current level, so a newborn does not bend in from 0. The swim
    // below matches step at a swim level of 0.5: 0.95 * (1.1 * 0.5 + 0.3) = 0.8075.
    w.bendFast = w.bendSlow = bendLevel;

    // Swum ahead so that its body never reaches back past its trail.
    for (double swum = 0.0; 1.6 * w.length > swum; swum += 0.026916666666666665)
        w.swim(1.0 / 30.0, 0.8075, 1.1 * w.bendSlow + 0.45, w.twistBias);
    // collectFrame draws the body relative to this centre, so starting from the true mean hangs
    // the newborn at its home.
    w.centre = bodyCentre(wormBody(w, phase, 0.0));
    worms.push_back(std::move(w));
}

void WormField::setView(float width, float height)
{
    viewWidth = std::max(1.0f, width);
    viewHeight = std::max(1.0f, height);
    // The focal length follows the view's area, not its shape: 1280 by 720 gives 1.1 * 1280 =
    // 1408.
    focal = 1.1f * std::sqrt(viewWidth * viewHeight * 16.0f / 9.0f);
}

void WormField::prepare(float width, float height, int count)
{
    setView(width, height);
    if (prepared)
        return;
    prepared = true;
    eye = path.at(eyeParam);
    const int n = std::clamp(count, 1, kMaxAlive);
    // Spread over the 58 units ahead and shown at once.
    for (int m = 0; m < n; ++m) {
        // Each worm takes the middle of its share: with eyeParam at 6, two worms go to 22.5 and
        // 51.5.
        spawnWorm(2.0 + eyeParam + 58.0 * (m + 0.5) / n);
        worms.back().age = 10.0;
    }
    look = lookTarget();
    const WormBasis b = aim(eye, look);
    right = b.right;
    up = b.up;
    forward = b.forward;
    motes = makeMotes(moteRng);
}

WormVec3 WormField::lookTarget()
{
    const WormVec3 dir = normalised(path.at(eyeParam + 1.0) - eye);
    WormVec3 sum;
    for (const Worm& w : worms) {
        const WormVec3 d = w.home - eye;
        // The limit of 2 also keeps dist clear of 0 for the division below.
        if (!(dot(d, dir) >= 2.0))
            continue;
        const double dist = length(d);
        double weight = visibility(w, dist);
        if (weight < kVisible)
            weight = 0.0;
        sum = sum + (weight / dist) * d;
    }
    const double size = length(sum);
    if (size > 1e-6)
        return eye + (20.0 / size) * sum;
    return path.at(eyeParam + 7.0);
}

void WormField::step(double t, const WormLevels& levels, int count)
{
    if (!(t > 0.0) || !prepared)
        return;
    const double eyeSpeed = 3.5 * std::clamp(static_cast<double>(levels.speed), 0.0, 1.0);
    eyeParam += eyeSpeed * t;
    eye = path.at(eyeParam);
    const int n = std::clamp(count, 1, kMaxAlive);

    look = look + (1.0 - std::exp(-t / 1.5)) * (lookTarget() - look);
    const WormBasis before{right, up, forward};
    const WormBasis after = aim(eye, look);
    right = after.right;
    up = after.up;
    forward = after.forward;
    path.trim(eyeParam);
    moveMotes(motes, t, eyeSpeed, before, after);

    // Passed worms fade while they still show; those that no longer show go at once.
    std::erase_if(worms, [&](Worm& w) {
        const double depth = dot(w.home - eye, forward);
        // Passed by depth or by arc length: a worm born at 66 counts as behind once eyeParam
        // exceeds 80, even if a bend in the path keeps it in view.
        const bool behind = depth < -4.0 || eyeParam - 10.0 > w.born + 4.0;
        const double v = visibility(w, depth);
        if (behind && v >= kVisible)
            w.dying = true;
        return (w.dying && w.dyingTime >= 2.5) || (behind && !(v >= kVisible));
    });

    int alive = static_cast<int>(std::count_if(worms.begin(), worms.end(), [](const Worm& w) { return !w.dying; }));
    // Set before the births below, which start their followers from it.
    bendLevel = levels.bend;
    // The newest placed go first.
    for (; alive > n; --alive) {
        Worm* newest = nullptr;
        for (Worm& w : worms)
            if (!w.dying && (!newest || w.born > newest->born))
                newest = &w;
        newest->dying = true;
    }
    for (int births = n - alive; births > 0 && worms.size() < kMaxWorms; --births)
        spawnWorm(eyeParam + 60.0);

    for (Worm& w : worms) {
        // The exponential share keeps the easing steady across step lengths. The second follower
        // chases the first, which rounds off the start of a change.
        const double a = 1.0 - std::exp(-t / (0.5 * w.bendSeconds));
        w.bendFast += a * (levels.bend - w.bendFast);
        w.bendSlow += a * (w.bendFast - w.bendSlow);
        const double b = 1.0 - std::exp(-t / (0.5 * w.twistSeconds));
        w.twistFast += b * (levels.twist - w.twistFast);
        w.twistSlow += b * (w.twistFast - w.twistSlow);
        const double s = std::clamp(static_cast<double>(levels.swim[w.colour]), 0.0, 1.0);
        w.swim(t, 0.95 * (1.1 * s + 0.3), 1.1 * w.bendSlow + 0.45, 2.6 * w.twistSlow + w.twistBias);
        const WormVec3 centre = bodyCentre(wormBody(w, levels.phase, 0.55 * w.thickness));
        // The centre lags by about 3 seconds, so drawing relative to it cancels the long drift but
        // leaves the shorter movements visible.
        w.centre = w.centre + (1.0 - std::exp(-t / 3.0)) * (centre - w.centre);
        if (w.dying)
            w.dyingTime += t;
        w.age = std::min(w.age + t, 1000.0);
    }
    phase = levels.phase;
    slowAngle = std::fmod(slowAngle + 0.15 * t, 6283.185307179586);
}

} // namespace zq
