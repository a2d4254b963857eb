#pragma once
// Colour matrices with which the carousel tints and fades its riders: three rows of four, row i
// giving output channel i (red, green, blue) as m[i][0] r + m[i][1] g + m[i][2] b + m[i][3].
// Pure functions in 32-bit floats: any thread.

#include "scenes/framework/Maths.h"

namespace zq {

struct ColorMatrix {
    float m[3][4] = {};
};

// Rec. 709 luminance weights.
inline constexpr float kLuminanceRed = 0.2126f;
inline constexpr float kLuminanceGreen = 0.7152f;
inline constexpr float kLuminanceBlue = 0.0722f;

// Mixes each colour toward `color` at the colour's own luminance: amount 0 is the identity,
// amount 1 keeps only the luminance, tinted. An amount that is not finite counts as 0.
ColorMatrix tintMatrix(Vec3 color, float amount);
// Takes saturation away and mixes toward white: amount 1 keeps 45 % of the saturation, scaled
// by 0.6, plus 0.4 white.
ColorMatrix fadeMatrix(float amount);
// Applies `first`, then `second`.
ColorMatrix combine(const ColorMatrix& first, const ColorMatrix& second);

} // namespace zq
