// The matrix functions against formulas worked out apart from them: points moved by hand,
// products in double precision, and the projection's depth at the near and far planes.

#include "scenes/framework/Maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using zq::Mat4;
using zq::Vec3;

constexpr float kPi = std::numbers::pi_v<float>;

// Reads by row and column from column-major storage: row 0, column 3 is index 12, the x of a
// translation.
float at(const Mat4& m, int row, int col) { return m.m[4 * col + row]; }

void expectNear(Vec3 got, Vec3 want, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// Compares exactly, with no tolerance, so it suits only matrices whose entries come out as true
// zeros and ones; a negative zero still passes.
void expectIdentity(const Mat4& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(at(m, r, c), r == c ? 1.0f : 0.0f) << "row " << r << " column " << c;
}

// Fills a matrix with repeatable values between -3 and 3 that have no symmetry, so a swapped row
// and column or a wrong index shows up in the products.
Mat4 sample(float seed)
{
    Mat4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = std::sin(seed + 1.7f * static_cast<float>(i)) * 3.0f;
    return m;
}

TEST(MatrixFunctions, LayoutIsColumnMajorWithTranslationInTheFourthColumn)
{
    const Mat4 t = zq::translation({2.0f, -3.0f, 5.0f});
    EXPECT_EQ(t.m[12], 2.0f);
    EXPECT_EQ(t.m[13], -3.0f);
    EXPECT_EQ(t.m[14], 5.0f);
    // Index 3 is row 3, column 0, where the x offset would land if the matrix were stored by rows.
    EXPECT_EQ(t.m[3], 0.0f);
    expectNear(zq::transformPoint(t, {1.0f, 1.0f, 1.0f}), {3.0f, -2.0f, 6.0f});

    const Mat4 s = zq::scaling(Vec3{2.0f, 3.0f, 4.0f});
    expectNear(zq::transformPoint(s, {1.0f, 1.0f, 1.0f}), {2.0f, 3.0f, 4.0f});
    EXPECT_EQ(s.m[15], 1.0f);
    const Mat4 u = zq::scaling(0.5f);
    expectNear(zq::transformPoint(u, {2.0f, 4.0f, 6.0f}), {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(u.m[15], 1.0f);
}

TEST(MatrixFunctions, IdentitiesLeaveMatricesAlone)
{
    expectIdentity(zq::translation({}));
    expectIdentity(zq::scaling(1.0f));
    expectIdentity(zq::rotationY(0.0f));
    // An axis of no length cannot be normalised, so the angle of 1.2 has to be ignored and the
    // identity returned instead of NaNs.
    expectIdentity(zq::rotation({0.0f, 0.0f, 0.0f}, 1.2f));
    expectIdentity(zq::rotation({1.0f, 2.0f, 3.0f}, 0.0f));

    const Mat4 m = sample(0.3f);
    const Mat4 left = zq::multiply(zq::scaling(1.0f), m);
    const Mat4 right = zq::multiply(m, zq::scaling(1.0f));
    for (int i = 0; i < 16; ++i) {
        // Exact equality holds because multiplying by one and adding zeros loses nothing in
        // floating point.
        EXPECT_EQ(left.m[i], m.m[i]);
        EXPECT_EQ(right.m[i], m.m[i]);
    }
}

TEST(MatrixFunctions, ProductMatchesDoublePrecisionAndComposesTransforms)
{
    const Mat4 a = sample(0.1f);
    const Mat4 b = sample(2.9f);
    const Mat4 p = zq::multiply(a, b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Entries reach 3, so a sum of four products can reach 36, where neighbouring floats
            // lie about 4e-6 apart; the tolerance of 1e-5 allows only a few such steps.
            double want = 0.0;
            for (int k = 0; k < 4; ++k)
                want += static_cast<double>(at(a, r, k)) * at(b, k, c);
            EXPECT_NEAR(at(p, r, c), want, 1e-5) << "row " << r << " column " << c;
        }

    // a x b applies b first.
    const Mat4 moveThenScale = zq::multiply(zq::scaling(2.0f), zq::translation({1.0f, 0.0f, 0.0f}));
    // The point moves to (1, 1, 0) and is then doubled to (2, 2, 0); the other order would give
    // (1, 2, 0).
    expectNear(zq::transformPoint(moveThenScale, {0.0f, 1.0f, 0.0f}), {2.0f, 2.0f, 0.0f});
}

TEST(MatrixFunctions, ProductFusesEachMultiplyAdd)
{
    // -1 + (1 + 2^-12)^2 = 2^-11 + 2^-24 exactly; a product rounded before the add loses the
    // 2^-24.
    const float e = std::ldexp(1.0f, -12);
    Mat4 a;
    Mat4 b;
    // The -1 must already be in the sum when the second product is added, since only then can a
    // fused step keep the product's last bit. Entry (0, 0) also counts on the entries left unset
    // adding nothing.
    a.m[0] = -1.0f;            // (0, 0)
    a.m[4] = 1.0f + e;         // (0, 1)
    b.m[0] = 1.0f;             // (0, 0)
    b.m[1] = 1.0f + e;         // (1, 0)
    // The square is 1 + 2^-11 + 2^-24, and its last term is half the float spacing just above 1,
    // so rounding the product alone drops it and leaves 2^-11.
    const float want = std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24);
    EXPECT_EQ(zq::multiply(a, b).m[0], want);
}

TEST(MatrixFunctions, RotationsTurnPointsTheRightWay)
{
    struct Case {
        Vec3 axis;
        float angle;
        Vec3 point;
        Vec3 want;
    };
    // A positive angle turns by the right-hand rule: about +z, x goes to y; about +x, y goes to z;
    // about +y, z goes to x. A rotation with its sign flipped fails the quarter turns.
    const Case cases[] = {
        {{0.0f, 0.0f, 1.0f}, kPi / 2, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {{0.0f, 0.0f, 5.0f}, kPi / 2, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}}, // axis normalised
        {{1.0f, 0.0f, 0.0f}, kPi / 2, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {{0.0f, 1.0f, 0.0f}, kPi / 2, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
        {{1.0f, 1.0f, 1.0f}, 2 * kPi / 3, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}}, // cycles the axes
        {{0.0f, 0.0f, 1.0f}, kPi, {2.0f, 3.0f, 4.0f}, {-2.0f, -3.0f, 4.0f}},
    };
    for (const Case& c : cases)
        expectNear(zq::transformPoint(zq::rotation(c.axis, c.angle), c.point), c.want);

    // rotationY is the general rotation about +y, and its columns are as laid out.
    for (float angle : {-2.0f, 0.3f, 1.0f, 4.0f}) {
        const Mat4 y = zq::rotationY(angle);
        const Mat4 g = zq::rotation({0.0f, 1.0f, 0.0f}, angle);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(y.m[i], g.m[i], 1e-6f) << "angle " << angle << " index " << i;
        // Index 2 is row 2, column 0 and index 8 is row 0, column 2. The two sines carry opposite
        // signs, and exchanging them would turn points the other way.
        EXPECT_EQ(y.m[2], -std::sin(angle));
        EXPECT_EQ(y.m[8], std::sin(angle));
    }
}

TEST(MatrixFunctions, PerspectiveMapsNearToDepthZeroAndFarToOne)
{
    struct Case {
        float fovY, aspect, near, far;
    };
    const Case cases[] = {{1.0f, 1.5f, 0.1f, 100.0f}, {kPi / 2, 1.0f, 1.0f, 10.0f}, {0.5f, 0.25f, 2.0f, 3.0f}};
    for (const Case& c : cases) {
        const Mat4 p = zq::perspective(c.fovY, c.aspect, c.near, c.far);
        // The camera looks down -z, so a point at the near distance has z = -near.
        EXPECT_NEAR(zq::projectPoint(p, {0.0f, 0.0f, -c.near}).z, 0.0f, 1e-5f);
        EXPECT_NEAR(zq::projectPoint(p, {0.0f, 0.0f, -c.far}).z, 1.0f, 1e-5f);
        // The top of the view at the near plane lands on y = 1, its right edge on x = 1.
        const float top = c.near * std::tan(c.fovY / 2);
        expectNear(zq::projectPoint(p, {top * c.aspect, top, -c.near}), {1.0f, 1.0f, 0.0f}, 1e-4f);
        // With this row, w becomes -z, the distance in front of the camera, which is what the
        // projection divides by.
        EXPECT_EQ(at(p, 3, 2), -1.0f);
        EXPECT_EQ(at(p, 3, 3), 0.0f);
    }

    // An aspect of zero or less is treated as 1, so both matrices must equal the square one entry
    // for entry.
    const Mat4 square = zq::perspective(1.0f, 1.0f, 0.1f, 10.0f);
    for (float aspect : {0.0f, -2.0f}) {
        const Mat4 p = zq::perspective(1.0f, aspect, 0.1f, 10.0f);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(p.m[i], square.m[i]) << "aspect " << aspect;
    }
}

TEST(MatrixFunctions, LookAtPutsTheTargetStraightAhead)
{
    const Vec3 eye{3.0f, 2.0f, 5.0f};
    const Vec3 target{-1.0f, 0.5f, 0.0f};
    const Mat4 v = zq::lookAt(eye, target, {0.0f, 1.0f, 0.0f});
    expectNear(zq::transformPoint(v, eye), {0.0f, 0.0f, 0.0f});
    // The target lies (-4, -1.5, -5) from the eye, so the squares are 16, 2.25 and 25 and the
    // distance is about 6.58.
    const float distance = std::sqrt(16.0f + 2.25f + 25.0f);
    expectNear(zq::transformPoint(v, target), {0.0f, 0.0f, -distance}, 1e-4f);
    // Up stays up: a point above the eye lands above the view axis.
    EXPECT_GT(zq::transformPoint(v, {eye.x, eye.y + 1.0f, eye.z}).y, 0.0f);

    // The simplest view: from +z toward the origin is the identity but for the translation.
    const Mat4 plain = zq::lookAt({0.0f, 0.0f, 4.0f}, {}, {0.0f, 1.0f, 0.0f});
    expectNear(zq::transformPoint(plain, {1.0f, 2.0f, 0.0f}), {1.0f, 2.0f, -4.0f});

    // Eye on the target: F = (0, 0, -1), so the third row is (0, 0, 1).
    const Mat4 same = zq::lookAt({1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f});
    // The third row is the forward direction negated. With no distance between eye and target
    // there is nothing to normalise, so the function must fall back to a fixed direction or the
    // entries would not be finite.
    EXPECT_EQ(at(same, 2, 0), 0.0f);
    EXPECT_EQ(at(same, 2, 1), 0.0f);
    EXPECT_EQ(at(same, 2, 2), 1.0f);
    for (float e : same.m)
        EXPECT_TRUE(std::isfinite(e));

    // Up along the view: S = (0, 0, -1).
    const Mat4 along = zq::lookAt({}, {0.0f, 5.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    // The first row is the sideways direction S. Its cross product vanishes when up is parallel to
    // the view, so a fixed S has to stand in for it.
    EXPECT_EQ(at(along, 0, 0), 0.0f);
    EXPECT_EQ(at(along, 0, 1), 0.0f);
    EXPECT_EQ(at(along, 0, 2), -1.0f);
    for (float e : along.m)
        EXPECT_TRUE(std::isfinite(e));
}

TEST(MatrixFunctions, TranslateActsAboutAPoint)
{
    const Vec3 pivot{2.0f, 0.0f, 0.0f};
    const Mat4 spin = zq::translate(zq::rotation({0.0f, 0.0f, 1.0f}, kPi / 2), pivot);
    expectNear(zq::transformPoint(spin, pivot), pivot);
    // Relative to the pivot the point is (1, 0, 0); the quarter turn makes it (0, 1, 0), and
    // adding the pivot back gives (2, 1, 0).
    expectNear(zq::transformPoint(spin, {3.0f, 0.0f, 0.0f}), {2.0f, 1.0f, 0.0f});
    const Mat4 grow = zq::translate(zq::scaling(2.0f), {1.0f, 1.0f, 1.0f});
    // The offset from the fixed point is (1, 0, -1), doubled to (2, 0, -2), which lands on (3, 1,
    // -1).
    expectNear(zq::transformPoint(grow, {2.0f, 1.0f, 0.0f}), {3.0f, 1.0f, -1.0f});
}

TEST(MatrixFunctions, ProjectPointDividesByWUnlessItIsZero)
{
    Mat4 m = zq::scaling(1.0f);
    // This makes w equal 2 for every point: `projectPoint` halves the result, while
    // `transformPoint` ignores w.
    m.m[15] = 2.0f;
    expectNear(zq::projectPoint(m, {2.0f, 4.0f, 6.0f}), {1.0f, 2.0f, 3.0f});
    expectNear(zq::transformPoint(m, {2.0f, 4.0f, 6.0f}), {2.0f, 4.0f, 6.0f});
    // With w at zero the point comes back undivided instead of turning infinite.
    m.m[15] = 0.0f;
    expectNear(zq::projectPoint(m, {2.0f, 4.0f, 6.0f}), {2.0f, 4.0f, 6.0f});
}

} // namespace
