#pragma once
// The block of uniform bytes every pass of the linked rings that draws geometry, and its final
// draw, hands its shaders: the view, one four-dimensional rotation per ring, the rings' fixed
// shapes and colours, the floor's phases, the specks' drift and count, and the sizes involved.
// RingsCommon.glsl declares the same layout. Plain data; any thread.

#include <array>
#include <cstddef>

namespace zq {

struct RingsUniformRing {
    float rotation[16]; // column by column
};

struct RingsUniforms {
    float targetWidth;
    float targetHeight;
    float pixelScale; // target pixels per reference pixel
    float focal;
    float eye[3];
    float zero0;
    float viewRight[4];
    float viewUp[4];
    float viewForward[4];
    RingsUniformRing rings[4];
    float shape[4][4];  // nest, fibres, offset, lightPhase
    float colour[4][4]; // red, green, blue, 0
    float tint[4][4];
    float floorAngle;
    float barsPhase;
    float zero1[2];
    float drift;
    float areaX;
    float areaY;
    float speckCount;
    float pictureWidth;
    float pictureHeight;
    float scale;
    float zero2;
};
static_assert(sizeof(RingsUniforms) == 576);
static_assert(offsetof(RingsUniforms, rings) == 80);
static_assert(offsetof(RingsUniforms, shape) == 336);
static_assert(offsetof(RingsUniforms, colour) == 400);
static_assert(offsetof(RingsUniforms, tint) == 464);
static_assert(offsetof(RingsUniforms, floorAngle) == 528);
static_assert(offsetof(RingsUniforms, drift) == 544);
static_assert(offsetof(RingsUniforms, pictureWidth) == 560);

// The rotation by angle b of the plane spanned by (cos a, sin a, 0, 0) and the fourth axis, column
// by column (element 4c + r is row r of column c).
std::array<double, 16> rotation4(double a, double b);

} // namespace zq
