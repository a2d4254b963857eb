/*
 * Keeps the fall as a set of wrapping phases and works out the camera, the objects and the
 * shader's bytes from them afresh for each picture. hear stores a summary of the spectrum and sets
 * the speed target; advance spends that summary on the glows and bands and turns the phases;
 * drawFinal reads the result through frame, which changes no state. frame builds on fillUniforms,
 * which calls camera and gatherObjects. The order of the gathered objects is the index shared by
 * the block, the placed list and the tile bits. Nothing is drawn until make has the pipeline and
 * all three pictures.
 */
#include "scenes/quellis/rabbithole/RabbitHoleScene.h"

#include "render/RenderDevice.h"
#include "scenes/framework/FullscreenScene.h"
#include "scenes/framework/Hearing.h"
#include "scenes/framework/FullTurn.h"
#include "scenes/framework/ParameterTables.h"
#include "scenes/framework/SeededRandom.h"
#include "scenes/framework/StartSeed.h"
#include "scenes/framework/StartStream.h"
#include "scenes/quellis/models/ModelPictures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zq {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr double kDepthPeriod = 112.0;
// Sixty object numbers, 2 units apart, make 120: when fall wraps, the object indices shift by
// exactly 60 and each object keeps its number, place and kind.
constexpr double kFallPeriod = 120.0;

// Kinds by the object's number modulo 10.
constexpr int32_t kKinds[10] = {0, 1, 7, 3, 0, 2, 5, 4, 0, 6};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(float s, Vec3 v) { return {s * v.x, s * v.y, s * v.z}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// v of length 1, or straight up when v has no length to speak of.
Vec3 unitOrUp(Vec3 v) {
    const float length = std::sqrt(dot(v, v));
    if (length <= 1e-9f)
        return {0.0f, 1.0f, 0.0f};
    return (1.0f / length) * v;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// v moved toward target by the part of the way that time constant tau covers in dt.
float approach(float v, float target, float tau, float dt) {
    // The exponential makes the result independent of how time is cut into steps, and it cannot
    // overshoot for dt of 0 or more. With dt equal to tau the value covers about 63% of the way.
    return v + (target - v) * (1.0f - std::exp(-dt / tau));
}

float bin(float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; }

// Numbers are spaced 16 apart and gatherObjects uses ten consecutive j, so no two objects share a
// hash input. A j range wider than 16 would make neighbouring objects repeat each other's values.
float hashUnit(int32_t number, uint32_t j) { return float(pcg01(uint32_t(16 * number) + j)); }

void put(float (&out)[3], Vec3 v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The slopes across the view (across over ahead) that a ball of the given radius, centred `across`
// to the side and `ahead` in front of the eye, covers; false when it lies wholly behind the eye.
// A ball that holds the eye, or reaches round beside it, covers every slope on that side.
bool slopeSpan(double across, double ahead, double radius, double& low, double& high) {
    const double distance = std::hypot(across, ahead);
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // This case must come before the arcsine below, whose argument is then below 1. It also covers
    // a distance of 0.
    if (distance <= radius) {
        low = -kInfinity;
        high = kInfinity;
        return true;
    }
    // Works on angles from straight ahead. A ball of radius 1 at 10 ahead and 0 across has a half
    // angle of asin(0.1), about 0.1002, and so covers slopes from about -0.1005 to 0.1005.
    const double centre = std::atan2(across, ahead);
    const double half = std::asin(radius / distance);
    const double quarter = 0.5 * 3.141592653589793;
    if (centre - half >= quarter || centre + half <= -quarter)
        return false;
    // The tangent is only a slope in front of the eye: past a quarter turn it would come back with
    // the opposite sign, so that end is opened to infinity instead.
    low = centre - half <= -quarter ? -kInfinity : std::tan(centre - half);
    high = centre + half >= quarter ? kInfinity : std::tan(centre + half);
    return true;
}

// Two numbers from -1 to 1 as 16-bit signed fractions in one word, the first in the low half, as
// the shader unpacks them.
uint32_t packPair(float low, float high) {
    const auto fraction = [](float v) {
        // Going through the unsigned 16-bit type keeps a negative fraction from filling the upper
        // half with sign bits. packPair(1, -1) gives 0x7FFF in the low half and 0x8001 in the high
        // half.
        return uint32_t(uint16_t(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
    };
    return fraction(low) | fraction(high) << 16;
}

} // namespace

SpectrumSummary summarizeSpectrum(std::span<const float> bins) {
    SpectrumSummary s;
    const size_t n = bins.size();
    if (n == 0)
        return s;
    // The lowest eighth of the bins counts toward mean and the quarters but not toward upperMean
    // or tilt. With 512 bins, those two start at bin 64.
    const size_t e = n / 8;
    double total = 0.0, upper = 0.0, moment = 0.0;
    for (size_t j = 0; j < n; ++j) {
        const double v = bin(bins[j]);
        total += v;
        if (j >= e) {
            upper += v;
            moment += v * double(j);
        }
    }
    s.upperMean = float(upper / double(n - e));
    s.mean = float(total / double(n));
    s.present = s.mean > 0.003f;
    // The tilt is the centre of gravity of the upper bins, scaled so that bin e gives 0 and the
    // last bin gives 1. A single bin or a nearly silent upper part has no such centre and leaves
    // the neutral 0.5.
    if (n != 1 && upper > 1e-6)
        s.tilt = float(std::clamp((moment / upper - double(e)) / std::max(1.0, double(n - e - 1)), 0.0, 1.0));
    const auto mean = [&](size_t from, size_t to, size_t divisor) {
        double sum = 0.0;
        for (size_t j = from; j < std::min(to, n); ++j)
            sum += bin(bins[j]);
        return float(sum / double(divisor));
    };
    const size_t q = n / 4, h = n / 2, t = 3 * n / 4;
    // The upper ends are pushed out so that no range is empty and no divisor is 0 when there are
    // fewer than four bins. With one bin, all four quarters read that same bin.
    const size_t q1 = std::max<size_t>(q, 1), h1 = std::max(h, q + 1), t1 = std::max(t, h + 1);
    s.quarters = {mean(0, q1, q1), mean(q, h1, h1 - q), mean(h, t1, t1 - h), mean(t, n, std::max(n, t + 1) - t)};
    return s;
}

void SoundFollower::update(const SpectrumSummary& s, float dt) {
    // The peak jumps up at once and sinks with a time constant of 12 seconds. Loudness is measured
    // against it, so a quiet piece comes to drive the glows as strongly as a loud one.
    peak = std::max(peak * std::exp(-dt / 12.0f), s.upperMean);
    const float ratio = s.present ? clamp01(s.upperMean / std::max(0.0001f, peak)) : 0.0f;
    loudness = approach(loudness, ratio, 1.5f, dt);
    // In silence the tilt and its window stay as they were, so the glows resume from the same
    // range when sound returns. The band peaks go on sinking, and levels under 0.001 snap to 0
    // because easing alone would never get there.
    if (!s.present) {
        for (float& glow : glows) {
            glow = approach(glow, 0.0f, glow < 0.0f ? 0.15f : 0.6f, dt);
            if (glow < 0.001f)
                glow = 0.0f;
        }
        for (size_t b = 0; b < 4; ++b) {
            bandPeaks[b] = std::max(bandPeaks[b] * std::exp(-dt / 8.0f), s.quarters[b]);
            bands[b] = approach(bands[b], 0.0f, bands[b] < 0.0f ? 0.25f : 1.0f, dt);
            // Written as a negation so that a band that is not a number is also set to 0.
            if (!(bands[b] >= 0.001f))
                bands[b] = 0.0f;
        }
        return;
    }
    // True at the first sound after a reseed, when both ends are 0. A first tilt of 0.5 opens the
    // window from 0.45 to 0.55 and so starts in its middle.
    if (tiltLow >= tiltHigh) {
        tilt = s.tilt;
        tiltLow = std::max(0.0f, s.tilt - 0.05f);
        tiltHigh = tiltLow + 0.1f;
    }
    tilt = approach(tilt, s.tilt, 0.12f, dt);
    // Each end of the window moves outward at once when the tilt passes it and creeps back over
    // about 20 seconds. The glows thus spread over the range the sound has lately used, not over
    // the whole of 0 to 1.
    tiltLow = tiltLow > tilt ? tilt : approach(tiltLow, tilt, 20.0f, dt);
    tiltHigh = tiltHigh < tilt ? tilt : approach(tiltHigh, tilt, 20.0f, dt);
    // A steady sound would shrink the window to nothing and turn tiny changes of tilt into full
    // sweeps; the least width of 0.1 prevents that.
    if (tiltHigh - tiltLow < 0.1f) {
        const float middle = 0.5f * (tiltLow + tiltHigh);
        tiltLow = middle - 0.05f;
        tiltHigh = middle + 0.05f;
    }
    const float pos = clamp01((tilt - tiltLow) / std::max(0.001f, tiltHigh - tiltLow));
    // Full level is reached once loudness is about 0.71.
    const float level = clamp01(1.4f * loudness);
    for (size_t k = 0; k < 6; ++k) {
        // Glow k is centred at (k + 0.5) / 6 of the window. At pos 0.5, glows 2 and 3 each get
        // exp(-0.25 / 0.45), about 0.57 of the level, and glows 1 and 4 under 0.01.
        const float c = 6.0f * pos - (float(k) + 0.5f);
        const float target = level * std::exp(-c * c / 0.45f);
        glows[k] = approach(glows[k], target, glows[k] < target ? 0.15f : 0.6f, dt);
    }
    for (size_t b = 0; b < 4; ++b) {
        bandPeaks[b] = std::max(bandPeaks[b] * std::exp(-dt / 8.0f), s.quarters[b]);
        const float r = clamp01(s.quarters[b] / std::max(0.0001f, bandPeaks[b]));
        // Squaring widens the gap between weak and strong bands: half of the peak aims at only
        // 0.25. Rising is four times as quick as dying away.
        bands[b] = approach(bands[b], r * r, bands[b] < r * r ? 0.25f : 1.0f, dt);
    }
}

RabbitHoleScene::RabbitHoleScene() : Scene(kRabbitHoleParameters) {}

RabbitHoleScene::~RabbitHoleScene() = default;

bool RabbitHoleScene::make(const orv::EffectSetup& setup) {
    // Comes before the device check, so the motion has its starting state even when make returns
    // false.
    reseed(startSeed());
    if (!setup.device || !setup.bundle)
        return false;
    pipeline = setup.device->createPipeline("zqFullscreenVertex", "zqRabbitHoleFragment",
                                            orv::PixelFormat::RGBA16Float, true, false, false, false, 1);
    label = loadQuellisPicture(setup, "rabbit-label.png");
    dial = loadQuellisPicture(setup, "rabbit-dial.png");
    tags = loadQuellisPicture(setup, "rabbit-tags.png");
    return pipeline && label && dial && tags;
}

void RabbitHoleScene::drawFinal(const orv::FinalDraw& draw) {
    if (!draw.scope || !pipeline || !label || !dial || !tags)
        return;
    const RabbitHoleFrame block = frame(float(draw.size.width), float(draw.size.height));
    const std::shared_ptr<orv::Texture> pictures[] = {label, dial, tags};
    drawFullscreenBlock(draw, pipeline, &block, sizeof block, pictures);
}

void RabbitHoleScene::reseed(uint32_t seed) {
    follower = SoundFollower{};
    summary = SpectrumSummary{};
    // Seed 0 is the fixed start. A fall of 26.2 puts the newest object at distance 0.2 and the
    // thirteenth at 24.2, so the shaft is already full.
    if (seed == 0) {
        depth = 0.0;
        spinAngle = 4.3633;
        fall = 26.2;
        tumblePhase = wobblePhase = glintPhase = 0.0;
        kindPhases = {};
        swayPhaseA = swayPhaseB = driftPhase = 0.0;
        return;
    }
    // Each draw takes the next number of the stream, so adding, removing or reordering these lines
    // changes the start that every later value gets from a given seed. That includes the
    // interleaved order of the kind phases.
    StartStream draw(seed);
    depth = kDepthPeriod * draw.next();
    spinAngle = kTwoPi * draw.next();
    fall = kFallPeriod * draw.next();
    tumblePhase = draw.next();
    wobblePhase = draw.next();
    glintPhase = draw.next();
    kindPhases[0] = draw.next();
    kindPhases[3] = draw.next();
    kindPhases[1] = draw.next();
    kindPhases[4] = draw.next();
    kindPhases[2] = draw.next();
    kindPhases[5] = draw.next();
    swayPhaseA = kTwoPi * draw.next();
    swayPhaseB = kTwoPi * draw.next();
    driftPhase = draw.next();
}

void RabbitHoleScene::advance(double dt) {
    const auto turn = [dt](double& phase, double rate, double period) { phase = wrapInto(phase + rate * dt, period); };
    // depth and fall must move by the same amount. An object's height is -depth + fall - 24 less
    // its own offset, so it stands still in the shaft, apart from its wobble, while the eye drops
    // past it.
    const double speed = parameters.value(Speed);
    turn(depth, speed, kDepthPeriod);
    turn(fall, speed, kFallPeriod);
    turn(spinAngle, parameters.value(Spin), kTwoPi);
    // Tumble is an angle per second while the phase counts whole turns, hence the division. The
    // phase is later used once and doubled, both whole multiples, so its wrap at 1 causes no jump.
    turn(tumblePhase, parameters.value(Tumble) / kTwoPi, 1.0);
    turn(wobblePhase, 0.05, 1.0);
    turn(glintPhase, 0.08, 1.0);
    follower.update(summary, float(dt));
    // A summary serves one step only: a step without a new call of hear before it is treated as
    // silence.
    summary = SpectrumSummary{};
    // Phases 0 to 2 open and close the books, phases 3 to 5 turn the rings. The different rates
    // keep the parts of one object from moving in step, and the negative one turns the middle ring
    // the other way.
    turn(kindPhases[0], 0.21, 1.0);
    turn(kindPhases[3], 0.06, 1.0);
    turn(kindPhases[1], 0.25, 1.0);
    turn(kindPhases[4], -0.05, 1.0);
    turn(kindPhases[2], 0.29, 1.0);
    turn(kindPhases[5], 0.075, 1.0);
    turn(swayPhaseA, 0.07, kTwoPi);
    turn(swayPhaseB, 0.049, kTwoPi);
    turn(driftPhase, parameters.value(Drift), 1.0);
}

void RabbitHoleScene::hear(const orv::FrameInput& input) {
    // The smoothing goes by calls, not by seconds: each call moves the level 3% of the way to the
    // new mean.
    hearingLevel = 0.97f * hearingLevel + 0.03f * spectrumMean(input.spectrum);
    summary = summarizeSpectrum(input.spectrum);
    setTarget(parameters, Speed, 0.35 + 0.5 * unit(2.5 * hearingLevel));
}

RabbitHoleCamera RabbitHoleScene::camera() const {
    RabbitHoleCamera c;
    const float s = float(spinAngle);
    // The eye circles the axis at radius 0.35, about 70 degrees behind the heading, since 1.2217
    // is 70 degrees in radians.
    c.eye = {0.35f * std::cos(s - 1.2217f), -float(depth), 0.35f * std::sin(s - 1.2217f)};
    float down = parameters.value(Down);
    float sway = parameters.value(Sway);
    if (!std::isfinite(down))
        down = 70.0f;
    if (!std::isfinite(sway))
        sway = 70.0f;
    sway = clamp01(sway);
    // Down is in degrees below the horizon and is held between 60 and 82. Sway adds at most 0.1
    // radian, so the view stays about 2 degrees short of straight down and the cross product for
    // right below never vanishes.
    const float pitch0 = down < 60.0f ? -1.0471976f : down > 82.0f ? -1.43117f : -down * kPi / 180.0f;
    const float pitch = pitch0 + 0.1f * sway * std::sin(float(swayPhaseA));
    const float yaw = s + 0.14f * sway * std::sin(float(swayPhaseB) + 1.0f);
    c.forward = {std::cos(pitch) * std::cos(yaw), std::sin(pitch), std::cos(pitch) * std::sin(yaw)};
    c.right = unitOrUp(cross(c.forward, {0.0f, 1.0f, 0.0f}));
    // right and forward are perpendicular unit vectors, so this needs no scaling.
    c.up = cross(c.right, c.forward);
    return c;
}

std::vector<FallingObject> RabbitHoleScene::gatherObjects() const {
    const Vec3 eye = camera().eye;
    std::vector<FallingObject> objects;
    // Object i enters when fall reaches 2i, so the newest is the last one passed, and older ones
    // lie 2 units further on each. The index goes below 0 while fall is small.
    const int64_t first = int64_t(std::floor(fall / 2.0));
    for (int64_t i = first; i > first - kMostObjects; --i) {
        FallingObject o;
        o.distance = float(fall - 2.0 * double(i));
        // Distances start within 0 to 2, so the fourteenth object is kept only when the first is
        // at 0; otherwise thirteen remain.
        if (o.distance > 26.0f)
            break;
        // The double remainder keeps negative indices in 0 to 59: with fall at 4, index -3 becomes
        // number 57, the same object it was before the wrap.
        o.number = int32_t(((i % 60) + 60) % 60);
        o.kind = kKinds[o.number % 10];
        const float c = clamp01(o.distance / 4.0f);
        // A smooth rise over the first 4 units hides the entry far below. At distance 1, c is 0.25
        // and the fade about 0.16.
        o.fade = c * c * (3.0f - 2.0f * c);
        // Filled from index 1 to 10; u[0] is neither set nor read.
        float u[11];
        for (uint32_t j = 0; j < 10; ++j)
            u[j + 1] = hashUnit(o.number, 1001 + j);
        const float n = float(o.number);
        // Steps by the golden ratio spread successive objects evenly: the radius runs through 0.85
        // to 1.2, and the angle advances by about 137.5 degrees per number with a small random
        // shift. Neighbours in the shaft therefore do not line up.
        const float scaled = 0.618034f * n + 0.2f * u[1];
        const float radius = 0.85f + 0.35f * (scaled - std::floor(scaled));
        const float angle = float(kTwoPi) * (0.381966f * n + 0.05f * u[2]);
        const float wobble = float(kTwoPi) * (float(wobblePhase) + u[3]);
        // An object appears 24 units below the eye and is dropped 2 units above it, at distance
        // 26.
        o.position = {radius * std::cos(angle) + 0.015f * std::cos(wobble),
                      eye.y + o.distance - 24.0f + 0.03f * std::sin(wobble),
                      radius * std::sin(angle) + 0.015f * std::sin(wobble)};

        const float a = 2.0f * u[7] - 1.0f;
        float reach = 0.65f, lean = 0.3f * a;
        switch (o.kind) {
        case 0: reach = 0.45f; break;
        case 1: reach = 0.8f; lean = -0.314f; break;
        case 2: reach = 0.9f; lean = 0.35f; break;
        case 6: reach = 1.0f; lean = 0.9f * a; break;
        case 7: reach = 0.3f; lean = 0.1f * a; break;
        default: break;
        }
        float swing = reach * std::sin(float(kTwoPi) * (float(tumblePhase) + u[4])) +
                      0.3f * std::sin(float(kTwoPi) * (float(wobblePhase) + u[5]));
        // A constant share per object, so that books do not all swing about the same pose.
        if (o.kind == 0)
            swing += 0.7f * a;
        const float roll = 0.15f * std::sin(float(kTwoPi) * (2.0f * float(tumblePhase) + u[6]));

        const float across = std::sqrt(o.position.x * o.position.x + o.position.z * o.position.z);
        const Vec3 outward = across <= 1e-9f ? Vec3{0.0f, -1.0f, 0.0f}
                                             : (1.0f / across) * Vec3{o.position.x, 0.0f, o.position.z};
        // Halfway between straight up and the direction to the axis: the rest pose leans toward
        // the eye, which looks down from near the axis.
        const Vec3 facing = unitOrUp(Vec3{0.0f, 1.0f, 0.0f} - outward);
        const Vec3 side = unitOrUp(Vec3{0.0f, 1.0f, 0.0f} - facing.y * facing);
        // Three turns follow, each about an axis of the frame so far: lean about facing, swing
        // about leaned, then roll within the plane of leaned and swung. That plane's normal is the
        // first row, so roll leaves it alone and the three rows stay perpendicular and
        // right-handed.
        const Vec3 leaned = unitOrUp(std::cos(lean) * side + std::sin(lean) * cross(side, facing));
        const Vec3 swung = unitOrUp(std::cos(swing) * facing + std::sin(swing) * cross(leaned, facing));
        const Vec3 rolled = unitOrUp(std::cos(roll) * leaned + std::sin(roll) * swung);
        o.basis[0] = cross(leaned, swung);
        o.basis[1] = rolled;
        o.basis[2] = cross(o.basis[0], rolled);

        if (o.kind == 0) {
            const auto h = [](double t) { return float(0.5 - 0.5 * std::cos(kTwoPi * t)); };
            // h runs smoothly from 0 to 1 and back, and 2.6415927 is pi - 0.5. The first angle
            // goes from 0.25 up to about 1.703 and the third from about 2.892 down to the same
            // 1.703, so these two never cross.
            o.params = {0.25f + 2.6415927f * 0.55f * h(kindPhases[0] + u[8]),
                        0.25f + 2.6415927f * 0.35f * h(kindPhases[1] + u[9]),
                        2.8915927f - 2.6415927f * 0.45f * h(kindPhases[2] + u[10])};
        } else if (o.kind == 7) {
            o.params = {float(kTwoPi * (kindPhases[3] + u[8])), float(kTwoPi * (kindPhases[4] + u[9])),
                        float(kTwoPi * (kindPhases[5] + u[10]))};
        }
        objects.push_back(o);
    }
    const auto away = [&eye](const FallingObject& o) {
        const Vec3 d = o.position - eye;
        return dot(d, d);
    };
    // Squared distances order the same as distances. The order fixes which index, and so which
    // tile bit, an object gets in this frame.
    std::sort(objects.begin(), objects.end(),
              [&away](const FallingObject& a, const FallingObject& b) { return away(a) < away(b); });
    return objects;
}

RabbitHoleUniforms RabbitHoleScene::fillUniforms(float width, float height) const {
    // Zeroing the block leaves unused object slots and padding at 0, so the bytes depend only on
    // the scene's state.
    RabbitHoleUniforms u{};
    const RabbitHoleCamera c = camera();
    const std::vector<FallingObject> objects = gatherObjects();
    u.width = width;
    u.height = height;
    put(u.eye, c.eye);
    u.focal = 0.6249f;
    put(u.forward, c.forward);
    put(u.right, c.right);
    put(u.up, c.up);
    u.drift = float(driftPhase);
    u.shaftLength = 50.0f;
    const size_t count = std::min<size_t>(objects.size(), kMostObjects);
    u.count = float(count);
    std::copy(follower.glows.begin(), follower.glows.end(), u.glows);
    u.glint = float(glintPhase);
    std::copy(follower.bands.begin(), follower.bands.end(), u.bands);
    for (size_t k = 0; k < count; ++k) {
        const FallingObject& o = objects[k];
        RabbitHoleObject& out = u.objects[k];
        out.kind = float(o.kind);
        // frame recovers the number from this value, so the 37 and the 11 must match there. The
        // largest, 2194 for number 59, is exact in a float.
        out.seed = 37.0f * float(o.number) + 11.0f;
        out.fade = o.fade;
        out.one = 1.0f;
        put(out.position, o.position);
        out.param0 = o.params[0];
        put(out.row0, o.basis[0]);
        out.param1 = o.params[1];
        put(out.row1, o.basis[1]);
        out.param2 = o.params[2];
        put(out.row2, o.basis[2]);
    }
    return u;
}

RabbitHoleFrame RabbitHoleScene::frame(float width, float height) const {
    RabbitHoleFrame out{};
    out.block = fillUniforms(width, height);
    const RabbitHoleUniforms& u = out.block;
    const Vec3 eye{u.eye[0], u.eye[1], u.eye[2]};
    const Vec3 forward{u.forward[0], u.forward[1], u.forward[2]};
    const Vec3 right{u.right[0], u.right[1], u.right[2]};
    const Vec3 up{u.up[0], u.up[1], u.up[2]};
    RabbitHoleView& view = out.view;
    std::copy(u.forward, u.forward + 3, view.forward);
    // Needs a height above 0. At 1080 rows this is about 0.00116.
    view.pixel = 2.0f * u.focal / height;
    std::copy(u.eye, u.eye + 3, view.eye);
    view.reach = u.shaftLength;
    view.half[0] = 0.5f * width;
    view.half[1] = 0.5f * height;
    for (float glow : u.glows)
        view.glow += glow;
    view.glint = u.glint;
    // The shader marches an object inside a ball of 0.44 about its centre; the tiles take it a
    // little wider, for the rounding on either side. A slope s on the image plane lies s / (2 focal)
    // picture heights from the picture's centre.
    const double radius = 0.44 * 1.02;
    // A slope equal to the focal value, 0.6249, lands at 0.5, the picture's upper edge.
    const double toPicture = 1.0 / (2.0 * double(u.focal));
    for (int k = 0; k < int(u.count); ++k) {
        const RabbitHoleObject& o = u.objects[k];
        RabbitHolePlaced& placed = out.placed[k];
        for (int j = 0; j < 3; ++j)
            placed.toObject[j] = o.position[j] - u.eye[j];
        const uint32_t number = uint32_t(std::lround((o.seed - 11.0f) / 37.0f));
        // Kind takes 3 bits, number the bits from 3 up and fade the top 16. Kind 3, number 13 and
        // fade 1 give 3 + 104 in the low half and 65535 above: 0xFFFF006B.
        placed.look = uint32_t(o.kind) | number << 3 | uint32_t(std::lround(clamp01(o.fade) * 65535.0f)) << 16;
        // Two rows are enough, as the third is the cross product of the first and the second.
        placed.rows[0] = packPair(o.row0[0], o.row0[1]);
        placed.rows[1] = packPair(o.row0[2], o.row1[0]);
        placed.rows[2] = packPair(o.row1[1], o.row1[2]);
        // A book's covers and page lie at angles params 0, pi - params 1 and params 2 from the
        // plane of its closed boards, turned about the spine; the rings turn by their three numbers.
        const float none[3] = {0.0f, 0.0f, 0.0f};
        const float book[3] = {-o.param0, o.param1 - kPi, -o.param2};
        const float rings[3] = {o.param0, o.param1, o.param2};
        // Other kinds get angle 0, which packs as cosine 1 and sine 0 and so turns nothing.
        const float* angles = o.kind == 0.0f ? book : o.kind == 7.0f ? rings : none;
        for (int j = 0; j < 3; ++j)
            placed.turns[j] = packPair(std::cos(angles[j]), std::sin(angles[j]));
        const Vec3 d = Vec3{o.position[0], o.position[1], o.position[2]} - eye;
        double left, rightmost, bottom, top;
        // The two spans are taken separately, sideways and upward, and together form a box around
        // the ball's outline. An object behind the eye marks no tile, but its placed entry is
        // already filled, so index k still means the same object everywhere.
        if (!slopeSpan(dot(d, right), dot(d, forward), radius, left, rightmost) ||
            !slopeSpan(dot(d, up), dot(d, forward), radius, bottom, top))
            continue;
        // Bit k stands for placed[k]; fourteen objects fit in one 32-bit word. The spans may be
        // infinite here.
        out.tiles.markBox(1u << k, float(left * toPicture), float(bottom * toPicture), float(rightmost * toPicture),
                          float(top * toPicture), width, height);
    }
    return out;
}

} // namespace zq
