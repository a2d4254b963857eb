// The rings' state on the processor: start and seeding, the motion of each step, the field of
// specks, the reaction to sound and the uniform block.

#include "scenes/framework/Hearing.h"
#include "scenes/framework/FullTurn.h"
#include "scenes/framework/ParameterTables.h"
#include "scenes/framework/SeededRandom.h"
#include "scenes/halcyra/linkedrings/RingsScene.h"
#include "scenes/halcyra/shared/ViewSize.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

constexpr double kPi = 3.141592653589793;

// Per ring, radians a second at full speed: the tilt's direction, the turn and the light.
constexpr double kSpinRate[4] = {1.0053096491487339, 1.0053096491487339, 0.6031857894892403, 0.4222300526424682};
// With Pace and the ring's own parameter at 1, the innermost ring turns once in 10 s and the
// outermost in about 24 s.
constexpr double kTurnRate[4] = {0.6283185307179586, 0.6283185307179586, 0.37699111843077515, 0.26389378290154264};
constexpr double kLightRate[4] = {2.5132741228718345, 2.5132741228718345, 1.759291886010284, 1.457698991265664};

// The rings' fixed shapes and colours, innermost first, and each one's share of the tilt.
struct RingLook {
    float nest, fibres, offset;
    float colour[3];
    float tint[3];
    // Multiplied by the Tilt parameter to give the second angle of rotation4, in radians.
    double tiltWeight;
};
constexpr RingLook kLooks[4] = {
    {0.3f, 30.0f, 0.0f, {1.0f, 0.52f, 0.22f}, {1.0f, 0.8f, 0.35f}, 0.42},
    {0.5f, 36.0f, 0.0f, {0.98f, 0.32f, 0.55f}, {0.78f, 0.38f, 1.0f}, 0.32},
    {0.68f, 42.0f, 0.55f, {0.3f, 0.95f, 0.62f}, {0.25f, 0.85f, 0.95f}, 0.22},
    {0.84f, 48.0f, 0.85f, {0.55f, 0.68f, 1.0f}, {0.8f, 0.7f, 1.0f}, 0.14},
};

// SplitMix64's k-th output for a seed, as a number in [0, 1).
double splitMix(uint32_t seed, uint64_t k) {
    return splitMixUnit(splitMix64(uint64_t(seed) * kSplitMixSeedFactor + k * kSplitMixGamma));
}

// Moves `value` the share of the way toward `goal` that a follower of that time constant moves in c.
void approach(double& value, double goal, double seconds, double c) {
    // The exponential makes the result independent of how time is cut up: with a steady goal, two
    // steps of c / 2 land where one step of c does. A step as long as the time constant covers
    // about 63% of the gap.
    value += (goal - value) * (1.0 - std::exp(-c / seconds));
}

// Gives 0 up to 0.08 and 1 from 0.45 on, with a level slope at both ends; 0.265 lies halfway and
// gives 0.5.
double smooth(double v) {
    const double g = std::clamp((v - 0.08) / 0.37, 0.0, 1.0);
    return g * g * (3.0 - 2.0 * g);
}

// The area factors of a picture: how many reference frames it holds across and down, at least one.
double areaAcross(double width, double scale) {
    return std::max(1.0, width / scale / 1280.0);
}
double areaDown(double height, double scale) {
    return std::max(1.0, height / scale / 720.0);
}

} // namespace

// The smaller ratio wins: 1920 x 1080 gives min(1.78, 1.5) = 1.5, a tall 1080 x 1920 gives min(1,
// 2.67) = 1. A picture without area yields 1, so the divisions by the scale stay finite.
double ringsScale(double width, double height) {
    return width > 0.0 && height > 0.0 ? std::min(width / 1080.0, height / 720.0) : 1.0;
}

double ringsDriftSpan(double width, double height) {
    return std::max(height / ringsScale(width, height) / 720.0, 1.0) * 1024.0;
}

// 1920 x 1080 fills one reference frame, hence 1300 specks; 1080 x 1920 counts as one across and
// 2.67 down, hence 3467 if kSpecks allows.
double ringsSpeckCount(double width, double height) {
    const double scale = ringsScale(width, height);
    return std::min(std::round(areaAcross(width, scale) * 1300.0 * areaDown(height, scale)),
                    double(RingsScene::kSpecks));
}

RingsSpeck ringsSpeck(uint32_t index) {
    RingsSpeck s;
    s.x = float(2.0 * pcg01(4 * index) - 1.0);
    s.y = float(2.0 * pcg01(4 * index + 1) - 1.0);
    // Snaps the depth so that 1024 / (z + 2) is a whole number from 32 to 292. A draw of 0 gives
    // 1024 / 3.5, rounded to 293, which is held at the depth of layer 292, about 1.507; a draw
    // near 1 gives layer 32 and depth 30.
    const double layer = std::round(1024.0 / (std::min(pcg01(4 * index + 2), 1.0) * 28.5 + 3.5));
    s.z = float(layer > 292.0 ? 1.506849315068493 : 1024.0 / std::max(32.0, layer) - 2.0);
    s.w = float(0.3 + 0.7 * pcg01(4 * index + 3));
    return s;
}

RingsScene::RingsScene() : Scene(kRingsParameters) {}

void RingsScene::reseed(uint32_t seed) {
    if (seed == 0) {
        spin = {0.3, 2.0, 3.9, 5.2};
        lightPhase = {};
        turn = {};
        floorAngle = barsPhase = drift = 0.0;
        return;
    }
    // Each quantity has its own output number, 1 to 12 for the rings and 13 to 15 for the rest, so
    // renumbering one changes the picture a seed stands for. The light's phase spans pi, not a
    // full turn, because advance wraps it there.
    for (int i = 0; i < 4; ++i) {
        spin[i] = splitMix(seed, 3 * i + 1) * kTwoPi;
        turn[i] = splitMix(seed, 3 * i + 2) * kTwoPi;
        lightPhase[i] = splitMix(seed, 3 * i + 3) * kPi;
    }
    floorAngle = splitMix(seed, 13) * kTwoPi;
    barsPhase = splitMix(seed, 14);
    drift = splitMix(seed, 15) * 1024.0;
}

void RingsScene::advance(double dt) {
    const double pace = parameters.value(Pace);
    const double light = parameters.value(Light);
    for (int i = 0; i < 4; ++i) {
        // Inner + i relies on the four rings' parameters being consecutive rows. At 0 a ring
        // stands still and so does its light.
        const double k = std::clamp(double(parameters.value(Inner + i)), 0.0, 1.0);
        spin[i] = wrapInto(spin[i] + dt * pace * k * kSpinRate[i], kTwoPi);
        turn[i] = wrapInto(turn[i] + dt * pace * k * kTurnRate[i], kTwoPi);
        lightPhase[i] = wrapInto(lightPhase[i] + dt * light * k * kLightRate[i], kPi);
    }
    // At Floor 1 the floor turns once in 80 s.
    floorAngle = wrapInto(floorAngle + dt * parameters.value(Floor) * 0.07853981633974483, kTwoPi);
    barsPhase = wrapInto(barsPhase + dt * parameters.value(Bars), 1.0);
    // The span depends on the picture's shape, so after a change to a flatter one the drift is
    // folded into the shorter span on the next step.
    drift = wrapInto(drift + dt * parameters.value(Drift) * 0.05, ringsDriftSpan(size.width, size.height));
}

void RingsScene::hear(const orv::FrameInput& input) {
    const double c = clampedStep(input.dt);
    const double level = sampleLevel(input.samples);
    // Two followers in a row soften a sudden loud moment; loudFast goes first so that loudSlow
    // follows this frame's value.
    approach(hearing.loudFast, level, 1.0, c);
    approach(hearing.loudSlow, hearing.loudFast, 1.0, c);
    const double loud = smooth(hearing.loudSlow);

    const double b = input.beatPeriod;
    approach(hearing.beatLevel, level, b > 0.1 && std::isfinite(b) ? 4.0 / b : 1.6, c);
    const double beat = smooth(hearing.beatLevel);

    static constexpr double kBands[5] = {30.0, 160.0, 800.0, 3000.0, 11000.0};
    double sums[4] = {};
    int counts[4] = {};
    const size_t n = input.spectrum.size();
    for (size_t k = 0; k < n; ++k) {
        // The centre of bin k on a logarithmic scale from 30 to 16000 Hz. The bands stop at 11000
        // Hz, so roughly the top 6% of the bins count nowhere.
        const double frequency = 30.0 * std::pow(533.3333333333334, (double(k) + 0.5) / double(n));
        const double bin = input.spectrum[k];
        for (int j = 0; j < 4; ++j) {
            if (frequency >= kBands[j] && frequency < kBands[j + 1]) {
                ++counts[j];
                // The bin is already counted, so a NaN or negative one lowers its band's mean like
                // silence instead of spoiling the sum.
                if (std::isfinite(bin) && bin > 0.0)
                    sums[j] += bin * bin;
            }
        }
    }
    for (int j = 0; j < 4; ++j) {
        // The small term keeps the logarithm finite: a silent band, or one no bin falls into,
        // reads -120 dB.
        const double decibels = 10.0 * std::log10((counts[j] ? sums[j] / counts[j] : 0.0) + 1e-12);
        const double r = trackRange(hearing.band[j], decibels, 0.75, c);
        const double q = std::clamp((r - 0.05) / 0.9, 0.0, 1.0);
        // The lowest band drives the innermost ring and the highest the outermost. The factor loud
        // brings all four targets to 0 in near silence, however lively a band is within its own
        // range.
        setTarget(parameters, Inner + j, q * q * (3.0 - 2.0 * q) * loud);
    }
    hearing.started = true;

    setTarget(parameters, Floor, beat);
    setTarget(parameters, Drift, loud);
    if (b > 0.1 && std::isfinite(b))
        setTarget(parameters, Bars, b * 0.25);
}

// A turn by b in the plane of u = (cos a, sin a, 0, 0) and the fourth axis; directions at right
// angles to that plane stay put, and b = 0 gives the identity. Stored by columns: a = 0 and b = pi
// / 2 make the fourth column (1, 0, 0, 0) and the first (0, 0, 0, -1).
std::array<double, 16> rotation4(double a, double b) {
    const double u[4] = {std::cos(a), std::sin(a), 0.0, 0.0};
    const double e4[4] = {0.0, 0.0, 0.0, 1.0};
    const double cb = std::cos(b) - 1.0;
    const double sb = std::sin(b);
    std::array<double, 16> m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m[4 * c + r] = (r == c ? 1.0 : 0.0) + cb * (u[r] * u[c] + e4[r] * e4[c]) + sb * (u[r] * e4[c] - e4[r] * u[c]);
    return m;
}

void RingsScene::fillUniforms(RingsUniforms& out, float pictureWidth, float pictureHeight, float targetWidth,
                              float targetHeight) const {
    out = {};
    out.targetWidth = targetWidth;
    out.targetHeight = targetHeight;
    const double scale = ringsScale(pictureWidth, pictureHeight);
    // Target pixels per reference pixel: a 3840 x 2160 picture has scale 3 and a light target 2560
    // wide, so 2560 / 3840 * 3 = 2.
    out.pixelScale = float(double(targetWidth) / std::max(1.0, double(pictureWidth)) * scale);
    out.focal = kHalcyraFocal;
    out.eye[0] = 0.0f;
    out.eye[1] = 5.2f;
    out.eye[2] = 6.9f;
    // Unit vectors at right angles, pitched about 37 degrees down. From the eye set above, the
    // line of sight passes 0.05 over the origin, so eye and rows have to change together to keep
    // that aim.
    const float view[3][4] = {{1.0f, -0.0f, 0.0f, 0.0f},
                              {0.0f, 0.80139154f, -0.59814006f, 0.0f},
                              {0.0f, -0.59814006f, -0.80139154f, 0.0f}};
    std::copy(view[0], view[0] + 4, out.viewRight);
    std::copy(view[1], view[1] + 4, out.viewUp);
    std::copy(view[2], view[2] + 4, out.viewForward);

    const double tilt = parameters.value(Tilt);
    for (int i = 0; i < 4; ++i) {
        // P(turn) times R(spin, tilt k): P only mixes rows 2 and 3.
        std::array<double, 16> m = rotation4(spin[i], tilt * kLooks[i].tiltWeight);
        const double c = std::cos(turn[i]), s = std::sin(turn[i]);
        for (int col = 0; col < 4; ++col) {
            // Both rows are read before either is written, since each new one needs both old
            // values.
            const double r2 = m[4 * col + 2], r3 = m[4 * col + 3];
            m[4 * col + 2] = c * r2 + s * r3;
            m[4 * col + 3] = -s * r2 + c * r3;
        }
        for (int e = 0; e < 16; ++e)
            out.rings[i].rotation[e] = float(m[e]);
        const RingLook& look = kLooks[i];
        out.shape[i][0] = look.nest;
        out.shape[i][1] = look.fibres;
        out.shape[i][2] = look.offset;
        out.shape[i][3] = float(lightPhase[i]);
        std::copy(look.colour, look.colour + 3, out.colour[i]);
        std::copy(look.tint, look.tint + 3, out.tint[i]);
    }
    out.floorAngle = float(floorAngle);
    out.barsPhase = float(barsPhase);

    out.drift = float(drift);
    out.areaX = float(areaAcross(pictureWidth, scale));
    out.areaY = float(areaDown(pictureHeight, scale));
    out.speckCount = float(ringsSpeckCount(pictureWidth, pictureHeight));
    out.pictureWidth = pictureWidth;
    out.pictureHeight = pictureHeight;
    out.scale = float(scale);
}

} // namespace zq
