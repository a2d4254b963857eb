/*
 * Places the levels of an endless zoom on a shrinking spiral and works out their colours. The
 * camera, the level matrices and the point the spiral runs into share the same rise, radius and
 * spiral helpers, so a change to one of these moves them together. Colours are built as matrices:
 * a hue matrix is made for a level, then blended toward a single flat colour.
 */
#include "scenes/quellis/carouselzoom/CarouselLevels.h"

#include "scenes/framework/FullTurn.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {


// The point on the levels' spiral at `groups` groups of four levels from the start.
Vec3 spiralPoint(double groups, float lap, double radius) {
    // A lap below 1 is held to 1, which also keeps the division from zero. The remainder keeps the
    // angle small however far the zoom has run: 12.5 groups at a lap of 10 give 2.5 / 10, a
    // quarter turn.
    const double turns = std::max(1.0f, lap);
    const double phi = kTwoPi * std::fmod(groups, turns) / turns;
    return {float(radius * std::cos(phi)), 0.0f, float(radius * std::sin(phi))};
}

// The sum of drop, drop * shrink, drop * shrink² and so on: 0.12 at a shrink of 0.7 gives 0.4. It
// needs a shrink below 1.
float rise(float shrink, float drop) { return drop / (1.0f - shrink); }

double spiralRadius(float wander, float distance) { return 2.0 * double(wander) * double(distance * kHalfView); }

} // namespace

CarouselCamera carouselCamera(float shrink, float drop, float tilt, float width, float height) {
    CarouselCamera camera;
    camera.rise = rise(shrink, drop);
    camera.distance = camera.rise + kEyeAbove;
    camera.eye = {0.0f, camera.distance * std::cos(tilt), camera.distance * std::sin(tilt)};
    // Up is -z because at a tilt of 0 the eye looks straight down, where an up along y would lie
    // on the line of sight.
    const Mat4 view = lookAt(camera.eye, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    const Mat4 projection = perspective(0.9f, width / std::max(1.0f, height), 0.01f, 4.0f * camera.distance + 10.0f);
    camera.matrix = multiply(projection, view);
    return camera;
}

Mat4 levelMatrix(double a, double zoom, double turn, const LevelShape& shape) {
    // The scale is 1 where a is 4 * zoom, and one more in zoom brings up the next group of four:
    // at zoom 0 and shrink 0.7, level 4 has a scale of 0.7.
    const float scale = float(std::pow(double(shape.shrink), a / 4.0 - zoom));
    const float y = rise(shape.shrink, shape.drop);
    const Vec3 q = spiralPoint(a / 4.0, shape.lap, spiralRadius(shape.wander, y + kEyeAbove));
    const float theta = float(std::fmod((kTwoPi + double(shape.twist)) * a * 0.25, kTwoPi) + turn);
    const Mat4 stood = multiply(rotation({0.0f, 1.0f, 0.0f}, theta), translation({0.0f, -shape.foot, 0.0f}));
    // Applied from the right: foot to the ground, turn, lift by y, shrink, move to the spiral. The
    // lift comes before the shrinking, so smaller levels also stand lower.
    return multiply(multiply(translation(q), scaling(scale)), multiply(translation({0.0f, y, 0.0f}), stood));
}

ColorMatrix hueMatrix(float h, const ColorMatrix& fade, float vivid) {
    const float f = h - std::floor(h);
    // Lifts the channels to 0.2 .. 1 so none goes dark: h = 0 gives 1, 0.2, 0.2 and h = 1/3 gives
    // 0.2, 1, 0.2.
    const auto shown = [](float v) { return 0.2f + 0.8f * std::clamp(v, 0.0f, 1.0f); };
    const float r = shown(std::abs(6.0f * f - 3.0f) - 1.0f);
    const float g = shown(2.0f - std::abs(6.0f * f - 2.0f));
    const float b = shown(2.0f - std::abs(6.0f * f - 4.0f));
    const Vec3 palette{0.5f + 0.5f * std::cos(kTwoPiF * h), 0.5f + 0.5f * std::cos(kTwoPiF * (h - 1.0f / 3.0f)),
                       0.5f + 0.5f * std::cos(kTwoPiF * (h - 2.0f / 3.0f))};
    const ColorMatrix tinted = combine(tintMatrix(palette, 0.7f), fade);
    const float diagonal[3] = {r, g, b};
    ColorMatrix result;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            const float d = i == j ? diagonal[i] : 0.0f;
            // vivid 0 keeps the tinted matrix and 1 gives the pure diagonal; it is not clamped
            // here.
            result.m[i][j] = tinted.m[i][j] + vivid * (d - tinted.m[i][j]);
        }
    }
    return result;
}

ColorMatrix levelColours(int32_t i, float hues, float pastel, float vivid, float onecolor) {
    // The two lowest bits: a floor modulo, so levels below 0 keep the same four steps.
    const float k = float(i & 3);
    const ColorMatrix fade = fadeMatrix(pastel);
    const ColorMatrix own = hueMatrix(k * hues * 0.25f, fade, vivid);
    // This one takes full quarter steps whatever `hues` is, so the single colours still differ
    // between levels when `hues` is 0.
    const ColorMatrix step = hueMatrix(k * 0.25f, fade, vivid);
    const float base[3] = {0.6f, 0.55f, 0.44f};
    float single[3];
    for (int row = 0; row < 3; ++row)
        single[row] = base[0] * step.m[row][0] + base[1] * step.m[row][1] + base[2] * step.m[row][2] + step.m[row][3];
    const float w = std::clamp(onecolor, 0.0f, 1.0f);
    ColorMatrix result;
    for (int row = 0; row < 3; ++row) {
        for (int j = 0; j < 4; ++j) {
            // With only the fourth column left at w = 1, whatever colour goes in comes out as
            // `single`.
            const float one = j == 3 ? single[row] : 0.0f;
            result.m[row][j] = own.m[row][j] + w * (one - own.m[row][j]);
        }
    }
    return result;
}

std::pair<float, float> spiralPointOnScreen(double zoom, float wander, float lap, float shrink, float drop,
                                            float tilt, float width, float height) {
    const CarouselCamera camera = carouselCamera(shrink, drop, tilt, width, height);
    // The level whose scale exponent puts it a fraction of a pixel across.
    const double k = std::log(double(camera.distance) * double(kHalfView) /
                              (double(camera.rise) * double(kHalfView) + 648.0000257492065)) /
                     std::log(double(shrink));
    // The radius must match levelMatrix's, and does, as camera.distance is the same rise plus
    // kEyeAbove.
    const Vec3 q = spiralPoint(zoom + k, lap, spiralRadius(wander, camera.distance));
    const Vec3 p = projectPoint(camera.matrix, q);
    // Projected y points up and pixel rows run down, hence the minus: y = 1 lands on row 0.
    return {width * (0.5f + 0.5f * p.x), height * (0.5f - 0.5f * p.y)};
}

} // namespace zq
