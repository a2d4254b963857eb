#pragma once
// Where the carousel zoom puts its levels and how it colours them: the camera that looks down the
// spiral, the placement of the level at a position along it, the point on the screen the spiral
// runs into (the backdrop's centre), and the colour matrices of the figures. Pure functions of the
// scene's parameters and phases; any thread.

#include "scenes/framework/ColorMatrix.h"
#include "scenes/framework/Maths.h"

#include <cstdint>
#include <utility>

namespace zq {

// tan(0.45), half the camera's field of view.
inline constexpr float kHalfView = 0.48305506f;
// How far above the nearest level's foot the eye stands.
inline constexpr float kEyeAbove = 1.1291769f;

// The parameters that shape the spiral of levels.
struct LevelShape {
    float shrink = 0.7f; // scale from one group of four levels to the next
    float drop = 0.12f;  // height between levels
    float twist = 0.0f;  // extra turn per group of four levels
    float wander = 0.0f; // radius of the levels' spiral, in shares of the view
    float lap = 10.0f;   // groups of four levels per turn of the spiral
    float foot = 0.0f;   // the carousel model's lowest y
};

// The camera over the spiral, for a picture of that size.
struct CarouselCamera {
    float rise = 0.0f;     // Y, the height the levels shrink toward from
    float distance = 0.0f; // D, the eye's distance from the origin
    Vec3 eye;
    Mat4 matrix; // projection times view
};
CarouselCamera carouselCamera(float shrink, float drop, float tilt, float width, float height);

// The placement of the carousel level at position `a` (level i at a = i; a bulb between two).
Mat4 levelMatrix(double a, double zoom, double turn, const LevelShape& shape);

// The figure colours of level i: four hue steps a quarter of `hues` apart round each group of four.
ColorMatrix levelColours(int32_t i, float hues, float pastel, float vivid, float onecolor);
ColorMatrix hueMatrix(float h, const ColorMatrix& fade, float vivid);

// Where on the picture, in pixels from the top left, the spiral of levels runs into.
std::pair<float, float> spiralPointOnScreen(double zoom, float wander, float lap, float shrink, float drop,
                                            float tilt, float width, float height);

} // namespace zq
