/*
 * Builds 3 x 4 colour matrices and chains them. The tint and fade builders first bring their
 * amount into 0 to 1, then fill each row from the shared luminance weights; their results can go
 * to combine in the order they should act.
 */
#include "scenes/framework/ColorMatrix.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

constexpr float kWeights[3] = {kLuminanceRed, kLuminanceGreen, kLuminanceBlue};

float amountIn01(float amount)
{
    if (!std::isfinite(amount))
        return 0.0f;
    return std::clamp(amount, 0.0f, 1.0f);
}

} // namespace

ColorMatrix tintMatrix(Vec3 color, float amount)
{
    const float a = amountIn01(amount);
    const float channels[3] = {color.x, color.y, color.z};
    // The weighted sum of channels / luminance is 1, which is what keeps a colour's luminance
    // under the tint. The floor avoids dividing by zero for black.
    const float luminance =
        std::max(1e-6f, kLuminanceRed * color.x + kLuminanceGreen * color.y + kLuminanceBlue * color.z);
    ColorMatrix r;
    for (int i = 0; i < 3; ++i) {
        const float toward = a * (channels[i] / luminance);
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = (i == j ? 1.0f - a : 0.0f) + toward * kWeights[j];
    }
    return r;
}

ColorMatrix fadeMatrix(float amount)
{
    const float a = amountIn01(amount);
    const float s = std::clamp(1.0f - 0.55f * a, 0.0f, 4.0f);
    const float w = std::clamp(0.4f * a, 0.0f, 1.0f);
    ColorMatrix r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The weights add up to 1, so greys pass unchanged; at amount 0.5, s is 0.725 and w
            // 0.2, and white stays 0.8 + 0.2 = 1.
            const float saturation = (i == j ? s : 0.0f) + (1.0f - s) * kWeights[j];
            r.m[i][j] = (1.0f - w) * saturation;
        }
        r.m[i][3] = w;
    }
    return r;
}

ColorMatrix combine(const ColorMatrix& first, const ColorMatrix& second)
{
    ColorMatrix r;
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int j = 0; j < 3; ++j)
                sum += second.m[i][j] * first.m[j][c];
            r.m[i][c] = sum;
        }
        // The loop has already put first's offset through second's 3 x 3 part; second's own offset
        // is added unscaled.
        r.m[i][3] += second.m[i][3];
    }
    return r;
}

} // namespace zq
