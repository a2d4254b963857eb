/*
 * Turns the stepped group of bells into the plain floats the shaders read, and builds the tables
 * that stay the same from frame to frame. The per-frame functions read the bells and change
 * nothing in them. Values are worked out in double and narrowed last, with the camera's height
 * taken off first, so the floats stay small however high the group has swum. The uniform block
 * works that height out itself as meanHeight + 1.3, while the bell, tentacle and arm functions
 * take it as an argument, so the caller has to pass the same height for bells and kelp to line up.
 */
#include "scenes/halcyra/jellyfish/JellyRecords.h"

#include "scenes/framework/FullTurn.h"
#include "scenes/framework/Scene.h"
#include "scenes/framework/SeededRandom.h"
#include "scenes/halcyra/jellyfish/JellySwimming.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zq {

namespace {


float f32(double v) { return static_cast<float>(v); }

// The picture's scale against the 1280 x 720 reference.
double referenceScale(double width, double height) { return std::min(width / 1280.0, height / 720.0); }

// The tighter side sets the scale, so at most one of the two areas exceeds 1: a 2560 x 720 picture
// has scale 1, areaX 2 and areaY 1.
double areaX(double width, double height) { return std::max(1.0, width / referenceScale(width, height) / 1280.0); }
double areaY(double width, double height) { return std::max(1.0, height / referenceScale(width, height) / 720.0); }

// Which of the four distance bands a kelp stalk stands in, seen from the eye.
float kelpBand(const JellyKelp& kelp) {
    // The eye stands at z = 12.5, 3.6 above the camera's height, and the distance is taken to the
    // stalk at that height. The first stalk (-2, 6) gives sqrt(4 + 12.96 + 42.25) = 7.7, hence
    // band 1.
    const double dz = kelp.z - 12.5;
    const double distance = std::sqrt(kelp.x * kelp.x + 3.6 * 3.6 + dz * dz);
    return distance < 5.5 ? 0.0f : distance < 12.5 ? 1.0f : distance < 20.0 ? 2.0f : 3.0f;
}

// The shift comes off in double, before narrowing, so a large height doesn't eat up the float's
// precision. Directions pass a shift of 0.
void putVector(float* out, const JellyVec& v, double heightShift) {
    out[0] = f32(v[0]);
    out[1] = f32(v[1] - heightShift);
    out[2] = f32(v[2]);
    out[3] = 0.0f;
}

JellyVec minus(const JellyVec& a, const JellyVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
JellyVec cross(const JellyVec& a, const JellyVec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double length(const JellyVec& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
// A vector too short to have a direction comes back as it is, so parallel inputs to a cross
// product end as about zero and not as NaN.
JellyVec normalisedIfLong(const JellyVec& v) {
    const double l = length(v);
    return l > 1e-12 ? JellyVec{v[0] / l, v[1] / l, v[2] / l} : v;
}

} // namespace

const std::array<std::array<std::array<float, 3>, 9>, 3> jellyPalettes{{
    {{{0.22f, 0.95f, 0.85f}, {0.55f, 0.5f, 1.0f}, {0.6f, 1.0f, 0.95f}, {0.85f, 0.4f, 1.0f}, {0.25f, 0.5f, 1.0f},
      {0.6f, 0.45f, 1.0f}, {0.95f, 0.55f, 1.0f}, {0.4f, 0.95f, 0.9f}, {0.6f, 0.45f, 1.0f}}},
    {{{0.3f, 0.7f, 1.0f}, {0.7f, 0.45f, 1.0f}, {0.7f, 0.85f, 1.0f}, {1.0f, 0.45f, 0.8f}, {0.35f, 0.4f, 1.0f},
      {0.75f, 0.45f, 1.0f}, {1.0f, 0.6f, 0.85f}, {0.45f, 0.75f, 1.0f}, {0.8f, 0.45f, 1.0f}}},
    {{{0.2f, 1.0f, 0.7f}, {0.3f, 0.75f, 1.0f}, {0.7f, 1.0f, 0.8f}, {0.55f, 0.45f, 1.0f}, {0.2f, 0.7f, 0.9f},
      {0.4f, 0.65f, 1.0f}, {0.65f, 0.6f, 1.0f}, {0.35f, 1.0f, 0.8f}, {0.4f, 0.6f, 1.0f}}},
}};

uint32_t jellySnowCount(double pictureWidth, double pictureHeight) {
    // The density stays that of the 5700-flake reference picture: 2560 x 720 asks for 11400, and
    // three reference widths ask for 17100 but get the table's 12000.
    const double flakes = std::round(5700.0 * areaX(pictureWidth, pictureHeight) * areaY(pictureWidth, pictureHeight));
    return static_cast<uint32_t>(std::min(double(kJellyFlakes), flakes));
}

void fillJelliesUniforms(const JellyGroup& group, double snowOffset, JelliesUniforms& out, float pictureWidth,
                         float pictureHeight, float targetWidth, float targetHeight) {
    // Clears the padding, the fourth floats of the view vectors and the layer fields, which
    // nothing below sets.
    std::memset(&out, 0, sizeof out);
    const double pw = pictureWidth, ph = pictureHeight;
    const double s = referenceScale(pw, ph);
    const double h = group.meanHeight + 1.3;
    out.targetWidth = targetWidth;
    out.targetHeight = targetHeight;
    // The picture's scale times the target's share of its width: a 960-wide target for a 1920 x
    // 1080 picture gives 0.5 * 1.5 = 0.75.
    out.pixelScale = f32(double(targetWidth) / std::max(1.0, pw) * s);
    out.focal = f32(kJellyFocal);
    out.eye[1] = 3.6f;
    out.eye[2] = 12.5f;

    const JellyVec forward = jellyCameraForward();
    // Forward has no x part, so this comes out as (1, 0, 0), which jellyCameraUp also takes for
    // granted.
    const JellyVec right = normalisedIfLong(cross(forward, {0.0, 1.0, 0.0}));
    const JellyVec up = jellyCameraUp();
    for (int i = 0; i < 3; ++i) {
        out.viewRight[i] = f32(right[i]);
        out.viewUp[i] = f32(up[i]);
        out.viewForward[i] = f32(forward[i]);
    }

    // Whole turns come off while the phase is still double; a clock that has run for long would
    // otherwise lose its fraction in a float.
    out.flowWaves[0] = f32(wrapInto(1.3 * group.flowClock, kTwoPi));
    out.flowWaves[1] = f32(wrapInto(1.1 * group.flowClock, kTwoPi));
    out.slowClock = f32(group.slowClock);
    // The h terms are the waves' phase at the camera's height, the part that heights relative to
    // the camera leave out.
    out.kelpWaves[0] = f32(wrapInto(0.18 * h + 0.6 * group.flowClock, kTwoPi));
    out.kelpWaves[1] = f32(wrapInto(0.41 * h - 0.9 * group.flowClock, kTwoPi));
    out.kelpWaves[2] = f32(wrapInto(0.23 * h + 0.5 * group.flowClock, kTwoPi));
    for (int k = 0; k < kJellyKelpStalks; ++k) {
        const JellyKelp& kelp = jellyKelp[k];
        out.kelp[k][0] = f32(kelp.x);
        out.kelp[k][1] = f32(kelp.z);
        out.kelp[k][2] = f32(kelp.e);
        out.kelp[k][3] = kelpBand(kelp);
        // The floats sit at e + 0.85 n; lo and hi bound those within 13 of the camera's height.
        const double lo = std::floor((h - 13.0 - kelp.e) / 0.85);
        // Rounding lo down and hi up widens the span outward. With e = 1 and h = 1.3, lo is -15
        // and hi is 16, so 31 floats start 13.05 below the camera's height. As 26 / 0.85 is about
        // 30.6, the count comes to 31 or 32, and the cap below doesn't cut a float off.
        const double hi = std::ceil((h + 13.0 - kelp.e) / 0.85);
        out.kelpFloats[k][0] = f32(kelp.e + 0.85 * lo - h);
        // Float n is turned by e + 2.4 n; this is the turn of the first one, n = lo.
        out.kelpFloats[k][1] = f32(wrapInto(kelp.e + 2.4 * lo, kTwoPi));
        out.kelpFloats[k][2] = f32(wrapInto(lo, kTwoPi));
        out.kelpFloats[k][3] = f32(std::min(32.0, hi - lo));
    }

    out.snowOffset = f32(snowOffset);
    out.areaX = f32(areaX(pw, ph));
    out.areaY = f32(areaY(pw, ph));
    out.snowCount = static_cast<float>(jellySnowCount(pw, ph));
    out.pictureWidth = pictureWidth;
    out.pictureHeight = pictureHeight;
    out.scale = f32(s);
}

void fillJellyRecord(const JellyBell& bell, double cameraHeight, JellyRecord& out) {
    std::memset(&out, 0, sizeof out);
    putVector(out.position, bell.position, cameraHeight);
    out.size = f32(bell.spec.size);
    const JellyPose& pose = bell.pose;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.rotation[r][c] = f32(pose.rotation[r][c]);

    const JellyShape& outer = bell.outerShape;
    const JellyShape& inner = bell.innerShape;
    // Row r of this table goes to row r of the pointer list below, and the column order is that of
    // the record's fields, so a change to one needs the same change in the others.
    const double values[][4] = {
        {outer.lobes, outer.roundness, outer.scallopPhase, outer.rimTurn},
        {outer.rimMax, outer.profileMax, outer.norm, outer.depth},
        {inner.rimMax, inner.profileMax, inner.norm, inner.scallopPhase},
        {pose.pulseAmplitude, pose.asymmetry, pose.asymmetryAngle, pose.pulsePhase},
        {pose.contraction, pose.elongation, pose.openness, pose.calm},
    };
    float* rows[] = {out.outerShape, out.outerNorms, out.innerShape, out.pulse, out.motion};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r][c] = f32(values[r][c]);
    out.lineScale = f32(pose.lineScale);
    out.layer = static_cast<float>(bell.spec.layer);

    // The clamp keeps a row number outside 0 to 2 from reading past the table.
    const auto& palette = jellyPalettes[static_cast<size_t>(std::clamp(bell.spec.palette, 0, 2))];
    for (int i = 0; i < 9; ++i)
        std::copy(palette[i].begin(), palette[i].end(), out.palette[i]);

    // Each row's mean radius and height, from sixteen columns around the bell.
    for (int r = 0; r < kJellyRows; ++r) {
        // Every ninth of 144 columns makes 16 samples, each weighing 1/16 = 0.0625. The step and
        // the weight belong together: with another step the weights would no longer add up to 1.
        double radius = 0.0, height = 0.0;
        for (int c = 0; c < kJellyColumns; c += 9) {
            const JellyVec p = jellyPoint(outer, pose, r, c);
            radius += 0.0625 * std::sqrt(p[0] * p[0] + p[2] * p[2]);
            height += 0.0625 * p[1];
        }
        out.profile[r][0] = f32(radius);
        out.profile[r][1] = f32(height);
    }
}

std::vector<JellyBellLine> makeBellLines() {
    std::vector<JellyBellLine> lines;
    // The loops below add 16 * 31 = 496 meridian lines, 8 * 2 * 15 = 240 fork lines, 144 along the
    // margin and 10 * 144 = 1440 on the rings: 2320 in all. A change to a loop has to go into
    // kJellyBellLines too.
    lines.reserve(kJellyBellLines);
    auto add = [&](int row0, int column0, int row1, int column1, int kind) {
        lines.push_back({float(row0), float(column0), float(row1), float(column1), float(kind), {}});
    };
    // The sixteen meridians from row 2 to the top.
    for (int i = 0; i < 16; ++i)
        for (int j = 2; j <= 32; ++j)
            add(j, 9 * i, j + 1, 9 * i, 0);
    // Every other meridian forks at row 17 into two branches down to row 2.
    for (int i = 1; i < 16; i += 2)
        for (int b : {-2, 2}) {
            // The branches run two columns to either side: the meridian at column 9 forks to
            // columns 7 and 11.
            const int c = (9 * i + b + 144) % 144;
            add(17, 9 * i, 16, c, 1);
            for (int n = 16; n >= 3; --n)
                add(n, c, n - 1, c, 1);
        }
    // The last line of a ring ends at column 144, one full circle on from column 0, and not at 0
    // itself.
    for (int j = 0; j < 144; ++j)
        add(1, j, 1, j + 1, 2);
    for (int q = 3; q <= 30; q += 3)
        for (int k = 0; k < 144; ++k)
            add(q, k, q, k + 1, 3);
    return lines;
}

std::vector<JellyFlake> makeJellySnow() {
    std::vector<JellyFlake> flakes(kJellyFlakes);
    for (uint32_t k = 0; k < kJellyFlakes; ++k) {
        JellyFlake& flake = flakes[k];
        // Flake k draws on inputs 4k + 991 to 4k + 994, so no two flakes share one.
        flake.x = f32(2.0 * pcg01(4 * k + 991) - 1.0);
        flake.y = f32(2.0 * pcg01(4 * k + 992) - 1.0);
        flake.brightness = f32(0.25 + 0.75 * pcg01(4 * k + 994));
        // A size whose cell, 1.3 size + 2, divides 1024 into a whole number (18 to 287) of cells.
        const double t = (40.8 * pcg01(4 * k + 993) + 1.2) * 1.3 + 2.0;
        // A draw of 0.5 gives t = 30.08, which rounds to 34 cells and a size of 21.63. The
        // smallest t, 3.56, would round to 288 cells, so it is held at 287.
        const double cells = std::round(1024.0 / t);
        flake.size = cells > 287.0 ? f32((1024.0 / 287.0 - 2.0) / 1.3) : f32((1024.0 / std::max(18.0, cells) - 2.0) / 1.3);
    }
    return flakes;
}

void armRibbon(const JellyBell& bell, int arm, JellyRibbonSample* out, int count) {
    const std::vector<JellyVec>& p = bell.arms[static_cast<size_t>(arm)].points;
    if (p.size() < 2 || count <= 0)
        return;
    // Arc length up to each point, so that samples are spaced by distance even where the chain's
    // links are stretched unevenly.
    std::vector<double> along(p.size(), 0.0);
    for (size_t k = 1; k < p.size(); ++k)
        along[k] = along[k - 1] + length(minus(p[k], p[k - 1]));

    // Evenly spaced centres along the arm.
    std::vector<JellyVec> centre(static_cast<size_t>(count));
    // Needs the two points checked above, as the subtraction is unsigned. Stopping the walk here
    // keeps j + 1 valid even if rounding puts d past the end.
    const size_t lastSegment = p.size() - 2;
    for (int i = 0; i < count; ++i) {
        const double d = count > 1 ? i * along.back() / (count - 1) : 0.0;
        size_t j = 0;
        while (j < lastSegment && d > along[j + 1])
            ++j;
        // With points at lengths 0, 0.1 and 0.3 and three samples, the middle one has d = 0.15, so
        // j = 1 and t = 0.25. The 1e-12 covers two points in one place.
        const double t = std::clamp((d - along[j]) / std::max(1e-12, along[j + 1] - along[j]), 0.0, 1.0);
        for (int c = 0; c < 3; ++c)
            centre[i][c] = p[j][c] + (p[j + 1][c] - p[j][c]) * t;
    }

    const double angle = bell.armAngles[static_cast<size_t>(arm)];
    // The outward direction at the arm's root, turned into the scene's frame. One reference for
    // the whole arm keeps the ribbon's sideways direction from jumping between samples.
    const JellyVec ref = jellyTransform(bell.pose.rotation, {std::cos(angle), 0.0, std::sin(angle)}, {0.0, 0.0, 0.0});
    const double size = bell.spec.size;
    const double armPhase = bell.armPhases[static_cast<size_t>(arm)];
    for (int i = 0; i < count; ++i) {
        const double u = count > 1 ? double(i) / (count - 1) : 0.0;
        // Uses the neighbours on both sides, or the sample itself in place of a missing one at the
        // ends. A lone sample has no tangent, and its ribbon shrinks to the centre point.
        const JellyVec tangent = normalisedIfLong(minus(centre[std::min(i + 1, count - 1)], centre[std::max(i - 1, 0)]));
        const JellyVec straight = normalisedIfLong(cross(tangent, ref));
        // The ribbon twists by 1.2 radians along its length.
        const double theta = 1.2 * u;
        // Tangent, straight and turned are at right angles, so mixing the last two by cosine and
        // sine rotates the width direction about the arm without changing its length.
        const JellyVec turned = cross(tangent, straight);
        JellyVec b;
        for (int c = 0; c < 3; ++c)
            b[c] = straight[c] * std::cos(theta) + turned[c] * std::sin(theta);
        const JellyVec w = cross(tangent, b);

        // Narrows from 0.13 of the bell's size at the root to 0.0695 at the tip, while the ruffle
        // grows from 0.02 to 0.05.
        const double halfWidth = size * (0.02 + 0.11 * (1.0 - 0.55 * u));
        const double amplitude = size * 0.05 * (0.4 + 0.6 * u);
        // Six waves along the arm. The two edges take shifted phases so that they ruffle apart,
        // and the shared 0.35 halfWidth below lifts both to one side of the centre, which makes
        // the ribbon a shallow trough.
        const double ph = 12.0 * std::numbers::pi * u + armPhase;
        const double w1 = std::sin(ph) + 0.35 * std::sin(2.3 * ph + 1.0);
        const double w2 = std::sin(ph + 2.0) + 0.35 * std::sin(2.3 * ph + 2.5);
        JellyRibbonSample& sample = out[i];
        for (int c = 0; c < 3; ++c) {
            sample.left[c] = centre[i][c] - halfWidth * b[c] + w[c] * (amplitude * w1 + 0.35 * halfWidth);
            sample.right[c] = centre[i][c] + halfWidth * b[c] + w[c] * (amplitude * w2 + 0.35 * halfWidth);
        }
        sample.centre = centre[i];
        sample.normal = w;
    }
}

void fillTentacleData(const JellyGroup& group, double cameraHeight, std::vector<float>& out) {
    out.resize(kJellyBells * kJellyTentacleFloats);
    // The write position moves on even where a chain has no such point, so each tentacle's 36
    // points start at a fixed place in the data.
    float* at = out.data();
    for (const JellyBell& bell : group.bells)
        for (const JellyChain& tentacle : bell.tentacles)
            for (int k = 0; k < kJellyChainPoints; ++k, at += 4)
                if (static_cast<size_t>(k) < tentacle.points.size())
                    putVector(at, tentacle.points[k], cameraHeight);
}

void fillArmData(const JellyGroup& group, double cameraHeight, std::vector<float>& out) {
    out.resize(kJellyBells * kJellyArmFloats);
    float* at = out.data();
    std::vector<JellyRibbonSample> scratch(kJellyRibbonSamples);
    for (const JellyBell& bell : group.bells) {
        std::fill(scratch.begin(), scratch.end(), JellyRibbonSample{});
        for (int a = 0; a < kJellyArms; ++a) {
            armRibbon(bell, a, scratch.data(), kJellyRibbonSamples);
            for (const JellyRibbonSample& sample : scratch) {
                putVector(at, sample.left, cameraHeight);
                putVector(at + 4, sample.centre, cameraHeight);
                putVector(at + 8, sample.right, cameraHeight);
                // A direction, so the camera's height must not be taken off.
                putVector(at + 12, sample.normal, 0.0);
                at += 16;
            }
        }
    }
}

} // namespace zq
