#pragma once
// The model scenes' small linear algebra: three-component vectors and 4 x 4 matrices for placing
// and projecting figures. Plain values and free functions, computed in 32-bit floats; nothing
// here allocates or fails. Pure functions: any thread.

namespace zq {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Column-major: element (row r, column c) is m[4 * c + r], so the translation sits at 12, 13, 14
// and a point is transformed as M * (x, y, z, 1). Starts all zero.
struct Mat4 {
    float m[16] = {};
};

// a * b; every element is one chain of fused multiply-adds.
Mat4 multiply(const Mat4& a, const Mat4& b);
Mat4 translation(Vec3 v);
Mat4 scaling(float s);
Mat4 scaling(Vec3 v);
// About the y axis, by `angle` radians.
Mat4 rotationY(float angle);
// About `axis` (normalised here) by `angle` radians; the identity for an axis of no length.
Mat4 rotation(Vec3 axis, float angle);
// Right-handed, depth 0 at `near` and 1 at `far`; an aspect not above 0 counts as 1.
Mat4 perspective(float fovY, float aspect, float near, float far);
// Right-handed view matrix.
Mat4 lookAt(Vec3 eye, Vec3 target, Vec3 up);
// m made to act about the point v.
Mat4 translate(const Mat4& m, Vec3 v);
// The first three components of m * (p, 1), not divided.
Vec3 transformPoint(const Mat4& m, Vec3 p);
// m * (p, 1) divided by its w; a w of exactly 0 divides by 1.
Vec3 projectPoint(const Mat4& m, Vec3 p);

} // namespace zq
