#pragma once
// The small single-precision vector and row-major 3x3 matrix the diatoms scene computes with.
// Kept to what the scene needs and written out term by term, so that every sum is evaluated in
// the order the scene's numbers were fixed with. Pure functions; any thread.

#include <algorithm>
#include <cmath>

namespace zq::diatom {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(float s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Divided by its length, or by 1e-12 when it is shorter.
inline Vec3 normalised(Vec3 a)
{
    const float n = std::max(length(a), 1e-12f);
    return {a.x / n, a.y / n, a.z / n};
}

// Row-major: m[row][column].
struct Mat3 {
    float m[3][3] = {};

    static Mat3 identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }
    Vec3 column(int j) const { return {m[0][j], m[1][j], m[2][j]}; }
    void setColumn(int j, Vec3 c)
    {
        m[0][j] = c.x;
        m[1][j] = c.y;
        m[2][j] = c.z;
    }
};

inline Mat3 operator*(const Mat3& a, const Mat3& b)
{
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

inline Vec3 operator*(const Mat3& a, Vec3 v)
{
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
            a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

// The rotation by angle about the unit axis k: cos·I + sin·[k]x + (1 - cos)·k·kT.
inline Mat3 rotationAbout(Vec3 k, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    Mat3 r;
    r.m[0][0] = c + t * k.x * k.x;
    r.m[0][1] = -s * k.z + t * k.x * k.y;
    r.m[0][2] = s * k.y + t * k.x * k.z;
    r.m[1][0] = s * k.z + t * k.y * k.x;
    r.m[1][1] = c + t * k.y * k.y;
    r.m[1][2] = -s * k.x + t * k.y * k.z;
    r.m[2][0] = -s * k.y + t * k.z * k.x;
    r.m[2][1] = s * k.x + t * k.z * k.y;
    r.m[2][2] = c + t * k.z * k.z;
    return r;
}

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

} // namespace zq::diatom
