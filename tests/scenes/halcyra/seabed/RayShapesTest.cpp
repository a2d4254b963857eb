// The per-frame lists of the seabed: their sizes, the ray template and its wing beat, a ray without
// velocity, closed star outlines and which kelp the camera lists.

#include "scenes/halcyra/seabed/RaySchool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// Checks, without a graphics device, the geometry that the seabed scene draws from. Tests on this
// fixture each get a newly populated school, so one may alter a ray without affecting the next.
// They have the school fill its body and line lists, then read entries by fixed index, so the
// order inside a list is tested along with its size. Listed positions are relative to the eye,
// hence the school.eye terms in the expected values.
struct Frame : testing::Test {
    zq::SeabedHeights heights;
    zq::KelpField kelp;
    zq::RaySchool school{6};
    void SetUp() override { school.populate(heights, kelp); }
};

// Takes any type with x, y and z, so it serves both Vec3d and BodyVertex; a vertex's id is not
// looked at.
template <typename V> bool allFinite(const V& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST_F(Frame, ListsHaveTheirFixedSizes) {
    std::vector<zq::BodyVertex> bodies;
    std::vector<zq::ShadowVertex> shadows;
    std::vector<zq::LineSegment> lines;
    school.bodyGeometry(bodies, &shadows, school.eye.x, school.eye.z, &heights);
    school.lineGeometry(lines, heights);
    EXPECT_EQ(bodies.size(), 8880u);
    // 8880 vertices of 16 bytes. The drawing test expects this same number as its first buffer's
    // capacity, so a change to the vertex or the count must reach both.
    EXPECT_EQ(bodies.size() * sizeof(zq::BodyVertex), 142080u);
    EXPECT_EQ(shadows.size(), 6000u);
    EXPECT_EQ(shadows.size() * sizeof(zq::ShadowVertex), 48000u);
    EXPECT_EQ(lines.size(), 4016u);
    EXPECT_EQ(bodies.front().id, 1.0f);
    // The id changes between 5999 and 6000: ids 1 to 20 share the first 6000 vertices, 300 each if
    // even, and ids 21 to 36 the other 2880, 180 each.
    EXPECT_EQ(bodies[5999].id, 20.0f);
    EXPECT_EQ(bodies[6000].id, 21.0f);
    EXPECT_EQ(bodies.back().id, 36.0f);
    for (const zq::BodyVertex& v : bodies)
        ASSERT_TRUE(allFinite(v));

    // Refilled, not appended; no shadows without heights.
    const auto* data = bodies.data();
    school.bodyGeometry(bodies, nullptr, 0.0, 0.0, nullptr);
    EXPECT_EQ(bodies.size(), 8880u);
    // An unchanged address shows that the refill reused the vector's storage instead of allocating
    // again.
    EXPECT_EQ(bodies.data(), data);

    // A shadow lies along the light from its corner to the ground plane under the ray's centre.
    const zq::Ray& r = school.rays[0];
    const double g = heights.groundAt(r.position.x, r.position.z);
    const zq::BodyVertex& b = bodies[0];
    // Adding the eye's height makes the corner's y absolute, like g. Dividing the drop by the
    // light's vertical part gives D, the distance along the light, which then scales its x and z
    // parts.
    const double qy = b.y + school.eye.y, D = (qy - g) / 0.942595712234026;
    EXPECT_NEAR(shadows[0].x, b.x + 0.2506903489984112 * D, 1e-3);
    EXPECT_NEAR(shadows[0].z, b.z + 0.22060750711860186 * D, 1e-3);
}

TEST(RayShape, TemplateAndWingBeat) {
    const zq::RayShape& shape = zq::rayShape();
    EXPECT_NEAR(shape.points[0][0], 0.26, 1e-12);      // leading edge at the root
    EXPECT_NEAR(shape.points[32][0], -0.06, 1e-12);    // and at the tip
    EXPECT_NEAR(shape.points[35][0], -0.05, 1e-12);    // trailing edge at the tip
    EXPECT_EQ(shape.points[33][2], 0.0);               // no bulge at the tip
    EXPECT_EQ(shape.triangles[48][0], 36);             // the right wing starts at 36
    EXPECT_EQ(shape.triangles[99][2], 78);

    const zq::Vec3d P{1, 2, 3}, F{0, 0, 1}, L{1, 0, 0}, U{0, 1, 0};
    const double size = 1.6;
    const auto rest = zq::poseRay(P, F, L, U, 0.0, size);
    double widest = 0.0;
    // The 64 phases are 5.625 degrees apart. The tip must never pass 0.1488 * 1.6 = 0.23808, yet
    // must come within 0.01 of it, so a wing that hardly moves fails too.
    for (int n = 0; n < 64; ++n) {
        const double phase = 2.0 * std::numbers::pi * n / 64.0;
        const auto posed = zq::poseRay(P, F, L, U, phase, size);
        for (int j = 0; j < 4; ++j) {
            EXPECT_DOUBLE_EQ(posed[j].y, rest[j].y);           // station 0 holds still
            EXPECT_DOUBLE_EQ(posed[36 + j].y, rest[36 + j].y);
            // With U along +y, this is the tip's height without any beat: only the template's
            // third coordinate lifts it.
            const double bulge = P.y + size * shape.points[32 + j][2];
            widest = std::max(widest, std::abs(posed[32 + j].y - bulge));
            EXPECT_LE(std::abs(posed[32 + j].y - bulge), 0.1488 * size + 1e-12);
            EXPECT_DOUBLE_EQ(posed[32 + j].y, posed[68 + j].y); // both wings beat together
        }
    }
    EXPECT_NEAR(widest, 0.1488 * size, 0.01);
}

TEST(RayShape, MadeOnceAcrossThreads) {
    // Sized before the threads start, so each writes its own element and nothing reallocates; the
    // elements are read only after the joins.
    std::vector<const zq::RayShape*> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&seen, t] { seen[t] = &zq::rayShape(); });
    for (std::thread& t : threads)
        t.join();
    for (const zq::RayShape* s : seen)
        EXPECT_EQ(s, seen[0]);
}

TEST_F(Frame, StillRayKeepsAFiniteFrame) {
    zq::Vec3d F, L, U;
    // Normalising a zero velocity would divide by zero, and the NaN would spread to all three
    // axes.
    zq::rayFrame({0, 0, 0}, F, L, U);
    EXPECT_TRUE(allFinite(F) && allFinite(L) && allFinite(U));
    zq::rayFrame({0, 2, 0}, F, L, U); // straight up: no horizontal left
    EXPECT_TRUE(allFinite(L) && allFinite(U));

    school.rays[7].velocity = {0, 0, 0};
    std::vector<zq::BodyVertex> bodies;
    std::vector<zq::LineSegment> lines;
    school.bodyGeometry(bodies, nullptr, 0, 0, nullptr);
    school.lineGeometry(lines, heights);
    for (const zq::BodyVertex& v : bodies)
        ASSERT_TRUE(allFinite(v));
    for (const zq::LineSegment& s : lines)
        ASSERT_TRUE(std::isfinite(s.fromX) && std::isfinite(s.toY) && std::isfinite(s.toZ));
}

TEST_F(Frame, StarOutlinesClose) {
    std::vector<zq::LineSegment> lines;
    school.lineGeometry(lines, heights);
    // Stars come last, after 240 and 416 segments, so they start at 656. Each has two rings of
    // 120: star 0 fills 656 to 775 and 776 to 895.
    const size_t first = 20 * 12 + 16 * 26;
    for (int star = 0; star < zq::kStars; ++star)
        for (int ring = 0; ring < 2; ++ring) {
            const zq::LineSegment& start = lines[first + 240 * star + 120 * ring];
            const zq::LineSegment& end = lines[first + 240 * star + 120 * ring + 119];
            EXPECT_EQ(start.kind, 3.0f);
            EXPECT_EQ(start.extra, 0.07f);
            EXPECT_FLOAT_EQ(end.toX, start.fromX);
            EXPECT_FLOAT_EQ(end.toZ, start.fromZ);
            EXPECT_FLOAT_EQ(start.fromY, static_cast<float>(-school.eye.y)); // on y = 0 before the eye
        }
    // A ray's spine and the first crab limb.
    EXPECT_EQ(lines[0].kind, 0.0f);
    EXPECT_EQ(lines[0].weight, 0.9f);
    EXPECT_EQ(lines[240].kind, 2.0f);
    EXPECT_EQ(lines[240].weight, 0.75f);
}

TEST(KelpList, OnlyNearAndAheadAtMostTheBufferSize) {
    zq::KelpField kelp;
    const zq::Vec3d eye{10, 5, 10};
    // Looking along +x.
    struct Case {
        // Offsets from the eye, on both sides of each limit: 12 behind and 140 away. (-12.5, 139)
        // is about 139.6 away but too far behind; (100, 100) is ahead but about 141.4 away.
        double dx, dz;
        bool listed;
    } cases[] = {{0, 0, true},      {-11.9, 0, true},  {-12.1, 0, false}, {139.9, 0, true},
                 {140.1, 0, false}, {0, 139.9, true},  {-12.5, 139, false}, {100, 100, false}};
    for (const Case& c : cases)
        kelp.all.push_back({eye.x + c.dx, -2.0, eye.z + c.dz, 50.0f, 1.0f});
    std::vector<zq::KelpInstance> out;
    zq::listKelp(kelp, eye, 1.0, 0.0, out);
    size_t n = 0;
    for (const Case& c : cases)
        if (c.listed) {
            // Stops before reading past the end if too few were listed. Walking the cases in step
            // with n also requires the output to keep the field's order.
            ASSERT_LT(n, out.size());
            EXPECT_NEAR(out[n].x, c.dx, 1e-4);
            EXPECT_NEAR(out[n].z, c.dz, 1e-4);
            EXPECT_EQ(out[n].y, -7.0f);
            ++n;
        }
    EXPECT_EQ(out.size(), n);

    // All 9000 stand one unit ahead, so none is dropped for its place and only the cap can shorten
    // the list.
    kelp.all.assign(9000, {eye.x + 1, 0, eye.z, 4.0f, 0.0f});
    zq::listKelp(kelp, eye, 1.0, 0.0, out);
    EXPECT_EQ(out.size(), 8192u);
}

} // namespace
