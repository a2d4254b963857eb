/*
 * Builds column-major matrices and applies them to points. Products act from right to left, so a
 * projection times a view takes a point through the view first. Lengths are tested as !(length >
 * 0), which sends a NaN as well as a zero to the fallback. projectPoint adds the division by w
 * that transformPoint leaves out; the two agree when the matrix's last row is 0, 0, 0, 1.
 */
#include "scenes/framework/Maths.h"

#include <cmath>

namespace zq {

namespace {

Mat4 identity()
{
    Mat4 r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

Vec3 minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The unit vector along v, or `fallback` when v has no length.
Vec3 normalisedOr(Vec3 v, Vec3 fallback)
{
    const float length = std::sqrt(dot(v, v));
    if (!(length > 0.0f))
        return fallback;
    return {v.x / length, v.y / length, v.z / length};
}

} // namespace

Mat4 multiply(const Mat4& a, const Mat4& b)
{
    Mat4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum = std::fma(a.m[4 * k + row], b.m[4 * c + k], sum);
            r.m[4 * c + row] = sum;
        }
    }
    return r;
}

Mat4 translation(Vec3 v)
{
    Mat4 r = identity();
    r.m[12] = v.x;
    r.m[13] = v.y;
    r.m[14] = v.z;
    return r;
}

Mat4 scaling(float s) { return scaling(Vec3{s, s, s}); }

Mat4 scaling(Vec3 v)
{
    Mat4 r;
    r.m[0] = v.x;
    r.m[5] = v.y;
    r.m[10] = v.z;
    r.m[15] = 1.0f;
    return r;
}

Mat4 rotationY(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    Mat4 r = identity();
    r.m[0] = c;
    // A quarter turn takes +z to +x and +x to -z.
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    return r;
}

Mat4 rotation(Vec3 axis, float angle)
{
    const float length = std::sqrt(dot(axis, axis));
    if (!(length > 0.0f))
        return identity();
    const Vec3 k{axis.x / length, axis.y / length, axis.z / length};
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    // cos I + sin [k]x + (1 - cos) k k^T, written row by row.
    const float rows[3][3] = {
        {c + t * k.x * k.x, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y},
        {t * k.y * k.x + s * k.z, c + t * k.y * k.y, t * k.y * k.z - s * k.x},
        {t * k.z * k.x - s * k.y, t * k.z * k.y + s * k.x, c + t * k.z * k.z},
    };
    Mat4 r = identity();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m[4 * col + row] = rows[row][col];
    return r;
}

Mat4 perspective(float fovY, float aspect, float near, float far)
{
    const float f = 1.0f / std::tan(fovY / 2.0f);
    if (!(aspect > 0.0f))
        aspect = 1.0f;
    Mat4 r;
    r.m[0] = f / aspect;
    r.m[5] = f;
    // Together with element 14 this puts z = -near at depth 0 and z = -far at 1: with near 1 and
    // far 3 both elements are -1.5, so z = -3 gives 4.5 - 1.5 = 3, over a w of 3.
    r.m[10] = far / (near - far);
    r.m[11] = -1.0f;
    r.m[14] = far * near / (near - far);
    return r;
}

Mat4 lookAt(Vec3 eye, Vec3 target, Vec3 up)
{
    const Vec3 f = normalisedOr(minus(target, eye), {0.0f, 0.0f, -1.0f});
    // An `up` along the view direction has a zero cross product, so s falls back: looking straight
    // down with y up gives s = (0, 0, -1) and u = (-1, 0, 0).
    const Vec3 s = normalisedOr(cross(f, up), {0.0f, 0.0f, -1.0f});
    const Vec3 u = cross(s, f);
    Mat4 r = identity();
    r.m[0] = s.x;
    r.m[4] = s.y;
    r.m[8] = s.z;
    r.m[1] = u.x;
    r.m[5] = u.y;
    r.m[9] = u.z;
    r.m[2] = -f.x;
    r.m[6] = -f.y;
    r.m[10] = -f.z;
    // The eye's place along each view axis, negated, so that the eye itself lands at the origin.
    r.m[12] = -dot(s, eye);
    r.m[13] = -dot(u, eye);
    r.m[14] = dot(f, eye);
    return r;
}

Mat4 translate(const Mat4& m, Vec3 v)
{
    // Moves v to the origin, applies m and moves back: a scaling by 2 about (1, 0, 0) takes (3, 0,
    // 0) to (5, 0, 0).
    return multiply(multiply(translation(v), m), translation({-v.x, -v.y, -v.z}));
}

Vec3 transformPoint(const Mat4& m, Vec3 p)
{
    const float* e = m.m;
    return {e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12],
            e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13],
            e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14]};
}

Vec3 projectPoint(const Mat4& m, Vec3 p)
{
    const float* e = m.m;
    float w = e[3] * p.x + e[7] * p.y + e[11] * p.z + e[15];
    // Only an exact 0 is replaced; a negative w, as for a point behind a perspective eye, still
    // divides and mirrors the point.
    if (w == 0.0f)
        w = 1.0f;
    const Vec3 q = transformPoint(m, p);
    return {q.x / w, q.y / w, q.z / w};
}

} // namespace zq
