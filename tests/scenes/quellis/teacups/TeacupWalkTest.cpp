// The teacups' clocks, sky, camera, walk through the nested rides and hue worked out here from the scene's rules,
// apart from the scene's own code (with the framework's matrices): over a small laid-out ride, at
// zooms part way through a step, a turned ride, whirling cups and a leaning eye, every ride the
// walk lists must be the one worked out here, in the same order, with its scale, nesting, size,
// fade, cups in view and matrices.

#include "scenes/quellis/teacups/TeacupRides.h"
#include "scenes/quellis/teacups/TeacupsScene.h"
#include "tests/scenes/quellis/seeds/WorkedDraws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using zq::Mat4;
using zq::Vec3;

// A ride waiting its turn in the walk: its placing before its own spin, and its scale, carried
// apart so that limits and fades need not be read back out of the matrix.
struct Node {
    Mat4 matrix;
    float scale;
    int nesting;
    // True for the first ride and for each ride reached from it through cup 3 alone; such a ride
    // is placed by scaling about the camera's target.
    bool onChain;
};

// Bit 0 of flags is set on each listed ride and bit i + 1 when cup i is in view, so 127 means all
// six cups.
struct Worked {
    Mat4 ride;
    std::array<Mat4, 6> cups;
    float scale, size, fade;
    int nesting;
    unsigned flags;
};

// Scales by s while p stays put: x goes to p + s (x - p).
Mat4 about(Vec3 p, float s) {
    return zq::multiply(zq::translation(p), zq::multiply(zq::scaling(s), zq::translation({-p.x, -p.y, -p.z})));
}

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Outside when, for one of the six planes (n, d), -radius |n| > n · centre + d.
bool inView(const Mat4& m, Vec3 c, float radius) {
    // The matrices are stored column by column, so row r is every fourth element from r.
    const auto row = [&m](int r) { return std::array<float, 4>{m.m[r], m.m[4 + r], m.m[8 + r], m.m[12 + r]}; };
    const std::array<float, 4> r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    std::array<std::array<float, 4>, 6> planes;
    for (int i = 0; i < 4; ++i) {
        planes[0][i] = r3[i] + r0[i];
        planes[1][i] = r3[i] - r0[i];
        planes[2][i] = r3[i] + r1[i];
        planes[3][i] = r3[i] - r1[i];
        // Depth runs from 0 to w here, so the near plane is row 2 alone, not row 3 + row 2 as it
        // would be for a range from -w.
        planes[4][i] = r2[i];
        planes[5][i] = r3[i] - r2[i];
    }
    for (const auto& p : planes)
        if (-radius * std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) > p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3])
            return false;
    return true;
}

struct Camera {
    Mat4 viewProjection;
    Vec3 eye, target;
};

// The target is the one point that stepping into cup 3 leaves in place. The step maps x to 0.17 x
// + P, with P the cup's rim centre turned by spin, and x = P / (1 - 0.17) solves it; hence the
// 0.83.
Camera cameraOf(const zq::TeacupsLayout& layout, float spin, float tilt, float width, float height) {
    const zq::TeacupCup& cup = layout.cups[3];
    Camera c;
    c.target = {(cup.x * std::cos(spin) + cup.z * std::sin(spin)) / 0.83f, cup.top / 0.83f,
                (cup.z * std::cos(spin) - cup.x * std::sin(spin)) / 0.83f};
    // The eye stays 2.2 from the target at any tilt. At tilt 0 it looks straight down, which is
    // why the up vector below is -z: y would lie along the view.
    c.eye = {c.target.x, c.target.y + 2.2f * std::cos(tilt), c.target.z + 2.2f * std::sin(tilt)};
    c.viewProjection = zq::multiply(zq::perspective(1.05f, width / std::max(1.0f, height), 0.05f, 60.0f),
                                    zq::lookAt(c.eye, c.target, {0.0f, 0.0f, -1.0f}));
    return c;
}

// Takes rides first in, first out, so the list runs level by level from large to small, six cups
// in order within each ride. Entries are compared by index, so a changed queue order breaks the
// match.
std::vector<Worked> walk(const zq::TeacupsLayout& layout, double zoom, float spin, float whirl, const Camera& camera) {
    std::vector<Worked> rides;
    const double whole = std::floor(zoom);
    const float f = float(zoom - whole);
    // At zoom 20.5 the first scale is 0.17^-3.5, about 494. As f nears 1 it nears 0.17^-4, whose
    // child in cup 3 has the 0.17^-3 that the next whole zoom starts from, so the picture carries
    // on without a jump.
    const float rootScale = std::pow(0.17f, -3.0f - f);
    // Adding 61 is stepping back three modulo 64 without going negative: zoom 20.5 starts at
    // nesting 17, and three steps down the chain is nesting 20.
    std::deque<Node> queue{{about(camera.target, rootScale), rootScale, int(std::fmod(whole + 61.0, 64.0)), true}};
    const float rho = std::sqrt(layout.reach * layout.reach + layout.height * layout.height / 4.0f);
    while (!queue.empty() && rides.size() < 2048) {
        const Node node = queue.front();
        queue.pop_front();
        if (node.scale <= 0.004f)
            continue;
        const Vec3 centre = zq::transformPoint(node.matrix, {0.0f, layout.height / 2.0f, 0.0f});
        // A ride out of view takes everything nested in it out of the walk too, since its cups are
        // never queued.
        if (!inView(camera.viewProjection, centre, node.scale * rho))
            continue;
        Worked r{};
        r.ride = zq::multiply(node.matrix, zq::rotationY(spin));
        r.scale = node.scale;
        r.nesting = node.nesting;
        const Vec3 away{camera.eye.x - centre.x, camera.eye.y - centre.y, camera.eye.z - centre.z};
        r.size = 2.2f * node.scale / std::max(0.05f, std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z));
        r.flags = 1;
        // Two fades, the stronger winning. Large rides fade by 0.85 over scales 1.5 to 4.5 and the
        // last 0.15 up to 30; small ones fade from 0.044 down to 0.004. Scale 3 gives 0.85 * 0.5 =
        // 0.425.
        r.fade = std::max(0.85f * clamp01((node.scale - 1.5f) / 3.0f) + 0.15f * clamp01((node.scale - 4.5f) / 25.5f),
                          1.0f - clamp01((node.scale - 0.004f) / 0.04f));
        for (int i = 0; i < 6; ++i) {
            const zq::TeacupCup& cup = layout.cups[size_t(i)];
            // Cup 3 turns back by the ride's spin, so the ride in it stands unturned and the plain
            // scaling about the target holds. The others whirl in opposite senses by even and odd
            // index.
            const float angle = i == 3 ? -spin : i % 2 == 0 ? float(i) + whirl : float(i) - whirl;
            const Mat4 atCup =
                zq::multiply(r.ride, zq::multiply(zq::translation({cup.x, 0.0f, cup.z}), zq::rotationY(angle)));
            // Turns the cup about its own upright axis, its shape being given in the ride's
            // coordinates. That leaves its centre where it was, so the view test below can use the
            // ride's matrix.
            r.cups[size_t(i)] = zq::multiply(atCup, zq::translation({-cup.x, 0.0f, -cup.z}));
            if (inView(camera.viewProjection, zq::transformPoint(r.ride, {cup.x, cup.top / 2.0f, cup.z}),
                       node.scale * std::sqrt(layout.cupRadius * layout.cupRadius + cup.top * cup.top / 4.0f)))
                r.flags |= 1u << (i + 1);
            const float child = 0.17f * node.scale;
            if (i == 3 && node.onChain)
                queue.push_back({about(camera.target, child), child, (node.nesting + 1) % 64, true});
            else
                queue.push_back(
                    {zq::multiply(atCup, zq::multiply(zq::translation({0.0f, cup.top, 0.0f}), zq::scaling(0.17f))),
                     child, (node.nesting + 1) % 64, false});
        }
        // Tested after the cups are queued: a wholly faded ride is not listed, yet the rides
        // inside it still are. The first ride, at scale 203 or more, is such a one.
        if (r.fade < 1.0f)
            rides.push_back(r);
    }
    return rides;
}

// Elements 12 to 14 are the translation, which grows with distance from the origin, so the last
// column gets ten times the tolerance.
void expectMatrix(const Mat4& got, const Mat4& worked, float scale, const char* what) {
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(got.m[k], worked.m[k], 2e-5f * (1.0f + scale) * (k >= 12 ? 10.0f : 1.0f)) << what << " " << k;
}

// Six cups round the middle, of two heights, the rim of cup 3 off the axis.
zq::TeacupsLayout smallLayout() {
    zq::TeacupsLayout layout;
    for (int k = 0; k < 6; ++k)
        layout.cups[size_t(k)] = {0.62f * std::cos(1.0471976f * float(k) + 0.3f), k % 2 ? 0.34f : 0.3f,
                                  0.62f * std::sin(1.0471976f * float(k) + 0.3f)};
    layout.reach = 0.93f;
    layout.cupRadius = 0.24f;
    layout.height = 1.1f;
    return layout;
}

} // namespace

TEST(TeacupWalk, CameraAndRidesAsWorkedOut) {
    const zq::TeacupsLayout layout = smallLayout();
    struct Case {
        double zoom;
        float spin, whirl, tilt;
        float width, height;
    };
    // Zoom 63.2 starts at nesting 60, so the fourth step down the chain wraps to 0.
    const Case cases[] = {{20.5, 1.1f, 0.7f, 0.35f, 1280.0f, 720.0f},
                          {3.83, 4.0f, 2.9f, 0.2f, 1920.0f, 1080.0f},
                          {63.2, 0.4f, 5.5f, 0.55f, 640.0f, 480.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        const zq::TeacupCamera camera = zq::teacupCamera(layout, c.spin, c.tilt, c.width, c.height);
        const Camera worked = cameraOf(layout, c.spin, c.tilt, c.width, c.height);
        for (const auto& [got, want] : {std::pair{camera.eye, worked.eye}, std::pair{camera.target, worked.target}}) {
            EXPECT_NEAR(got.x, want.x, 1e-5f);
            EXPECT_NEAR(got.y, want.y, 1e-5f);
            EXPECT_NEAR(got.z, want.z, 1e-5f);
        }
        expectMatrix(camera.viewProjection, worked.viewProjection, 1.0f, "view-projection");

        std::vector<zq::TeacupRide> rides;
        zq::walkRides(layout, c.zoom, c.spin, c.whirl, camera, rides);
        const std::vector<Worked> want = walk(layout, c.zoom, c.spin, c.whirl, worked);
        ASSERT_GT(want.size(), 20u);
        ASSERT_EQ(rides.size(), want.size());
        size_t passing = 0, vanishing = 0, cupsInView = 0;
        for (size_t k = 0; k < want.size(); ++k) {
            SCOPED_TRACE(k);
            const zq::TeacupRide& r = rides[k];
            const Worked& w = want[k];
            EXPECT_NEAR(r.scale, w.scale, 1e-5f * w.scale);
            EXPECT_EQ(r.nesting, w.nesting);
            EXPECT_NEAR(r.size, w.size, 1e-4f * w.size);
            EXPECT_NEAR(r.fade, w.fade, 1e-5f);
            EXPECT_EQ(unsigned(r.flags), w.flags);
            expectMatrix(r.ride, w.ride, w.scale, "ride");
            for (size_t i = 0; i < 6; ++i)
                expectMatrix(r.cups[i], w.cups[i], w.scale, "cup");
            // Counts that keep the comparison from passing on plain rides alone; cupsInView takes
            // rides with some cups in view but not all.
            passing += w.scale > 1.5f && w.fade > 0.0f;
            vanishing += w.scale < 0.044f && w.fade > 0.0f;
            cupsInView += w.flags != 1u && w.flags != 127u;
        }
        // The cases reach the rides the eye passes, those shrinking away and those part in view.
        EXPECT_GT(passing + vanishing, 0u);
        EXPECT_GT(cupsInView, 0u);
    }
}

// A ride's hue: with a = 2π (nesting / 8 + drift), c = cos a, S = sin a / √3, H = (1 - c) / 3 and
// t the tint, I = (1 - t) + t (c + H), J = t (H - S), K = t (H + S).
TEST(TeacupWalk, HueAsWorkedOut) {
    for (const auto& [nesting, drift, tint] :
         {std::tuple{5, 0.3, 0.4f}, std::tuple{62, 0.77, 1.0f}, std::tuple{1, 0.05, 0.9f}}) {
        // Nesting 62 gives the same hue as 6, a period of 8, and since 64 is a multiple of 8 the
        // wrap of nesting shows no seam.
        const double a = 6.283185307179586 * (nesting / 8.0 + drift);
        const double cc = std::cos(a), s = std::sin(a) / std::sqrt(3.0), h = (1.0 - cc) / 3.0;
        const std::array<float, 3> hue = zq::teacupHue(nesting, drift, tint);
        EXPECT_NEAR(hue[0], (1.0 - tint) + tint * (cc + h), 1e-6) << nesting;
        EXPECT_NEAR(hue[1], tint * (h - s), 1e-6) << nesting;
        EXPECT_NEAR(hue[2], tint * (h + s), 1e-6) << nesting;
    }
}

// The clocks from a seed's start, stepped with speeds of their own, and the sky they give.
TEST(TeacupWalk, ClocksAndSkyAsWorkedOut) {
    constexpr double kTau = 6.283185307179586;
    zq::TeacupsScene scene;
    scene.reseed(zq::test::kWorkedSeed);
    const double* u = zq::test::kWorkedDraws;
    double zoom = 64 * u[0], spin = kTau * u[1], whirl = kTau * u[2], drift = u[3];
    // Entries 3 and 5 drive none of the four clocks.
    const float speeds[6] = {0.11f, 0.23f, 1.3f, 0.4f, 0.037f, 0.6f};
    scene.parameters.values.assign(std::begin(speeds), std::end(speeds));
    const auto wrap = [](double v, double period) { return v - period * std::floor(v / period); };
    // Over 22.5 seconds spin, whirl and drift each pass their period, whirl four times, so
    // wrapping is tested; zoom only goes from about 5.15 to 7.63.
    for (int step = 0; step < 90; ++step) {
        scene.advance(0.25);
        zoom = wrap(zoom + 0.25 * double(speeds[0]), 64);
        spin = wrap(spin + 0.25 * double(speeds[1]), kTau);
        whirl = wrap(whirl + 0.25 * double(speeds[2]), kTau);
        drift = wrap(drift + 0.25 * double(speeds[4]), 1);
    }
    EXPECT_NEAR(scene.zoom, zoom, 1e-9);
    EXPECT_NEAR(scene.spin, spin, 1e-9);
    EXPECT_NEAR(scene.whirl, whirl, 1e-9);
    EXPECT_NEAR(scene.drift, drift, 1e-9);

    const zq::TeacupsSky sky = scene.skyBlock(1920.0f, 1080.0f);
    float words[16];
    // Read as raw floats so that each value's offset in the block is checked, the zero filler
    // words included.
    std::memcpy(words, &sky, sizeof words);
    const double worked[16] = {0.96, 0.88, 0.8, 0,
                               0.3 + 0.1 * (0.5 + 0.5 * std::cos(kTau * drift)),
                               0.36 + 0.08 * (0.5 + 0.5 * std::cos(kTau * (drift + 0.4))), 0.52, 0,
                               0, 0, 0.9, 0,
                               1920, 1080, 0.5 * spin, 0.03};
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(words[k], worked[k], 1e-6 * (1 + std::abs(worked[k]))) << "offset " << 4 * k;
}
