// Worked pixels of the diatoms, the seabed and the three figure scenes (the chessboard, the teacups
// and the carousel zoom): see tests/scenes/support/WorkedPixels.h. Each value below is worked out
// from the colours, lights and backdrop values the scene hands its shaders and the formula its
// backdrop is drawn by, at a place where nothing else shows at the row's start and time.

#include "tests/scenes/support/WorkedPixels.h"

#include "scenes/framework/SceneCatalogue.h"
#include "scenes/halcyra/seabed/RaysScene.h"
#include "scenes/quellis/carouselzoom/CarouselLevels.h"
#include "scenes/quellis/carouselzoom/CarouselZoomScene.h"
#include "scenes/quellis/patches/PatchMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

namespace zq::test {
namespace {

using Colour = Rgb;

constexpr orv::PixelSize kSize{640, 360};

// --- The diatoms -----------------------------------------------------------------------------------
// The finish's block hands on the water's colour at the top (0.0006, 0.0016, 0.0034) and at the
// bottom (0, 0.0002, 0.0006) and the exposure 1.15; the water runs from the one to the other down
// the picture along a smoothstep and is exposed, far below the shoulder's knee. Where no diatom,
// speck or glow reaches, that is the pixel.
Colour diatomWater(uint32_t y, uint32_t height) {
    const Colour top{0.0006, 0.0016, 0.0034}, bottom{0.0, 0.0002, 0.0006};
    const double v = (y + 0.5) / height;
    return mix(top, bottom, smoothstep(0.0, 1.0, v)) * 1.15;
}

WorkedScene diatomsRow() {
    WorkedScene row{"diatoms", 0, 0.25, kSize, false, {}};
    row.pixels = {
        workedPixel("the water at the top", 420, 5, diatomWater(5, kSize.height), 0.001f),
        workedPixel("the water at the top right", 636, 4, diatomWater(4, kSize.height), 0.001f),
        workedPixel("the water at the bottom", 180, 354, diatomWater(354, kSize.height), 0.001f),
        workedPixel("the water at the bottom right", 470, 352, diatomWater(352, kSize.height), 0.001f),
    };
    return row;
}

// --- The seabed ------------------------------------------------------------------------------------
// Above the ground's reach the ink pass shows the water alone: from its deep colour (0.14, 0.29,
// 0.34) to its pale one towards the surface (0.42, 0.63, 0.67), along a smoothstep of
// clamp(2.2 y + 0.45, 0, 1), y the upward part of the unit direction the pixel looks along. The
// camera looks from the school's eye at its aim point and stays level; the working picture is 720
// rows tall (the picture's width scaled to match) with a focal length of 1.1 x sqrt(w h 16 / 9)
// working pixels, so a pixel of the 640 x 360 picture is the mean of four working pixels around
// (2x + 1, 2y + 1). The finish lifts the water by its glow (the water less the glow's level 0.02,
// at strength 0.35: mix(c, max(c, glow + 0.02), 0.6 x 0.35) + 0.12 x 0.35 x glow) and darkens it
// by 1 - 0.35 |uv - 0.5|^2 towards the corners.
Colour seabedWater(const zq::Vec3d& eye, const zq::Vec3d& aim, uint32_t x, uint32_t y, orv::PixelSize size) {
    const double workingHeight = 720.0, workingWidth = std::round(double(size.width) * 720.0 / size.height);
    const double scale = workingHeight / size.height;
    const double focal = std::sqrt(workingWidth * workingHeight * 16.0 / 9.0) * 1.1;
    double f[3] = {aim.x - eye.x, aim.y - eye.y, aim.z - eye.z};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& c : f)
        c /= fl;
    const double al = std::hypot(f[0], f[2]);
    const double right[3] = {-f[2] / al, 0.0, f[0] / al};
    const double up[3] = {right[1] * f[2] - right[2] * f[1], right[2] * f[0] - right[0] * f[2],
                          right[0] * f[1] - right[1] * f[0]};
    const double ax = ((x + 0.5) * scale - 0.5 * workingWidth) / focal;
    const double ay = ((y + 0.5) * scale - 0.5 * workingHeight) / focal;
    double d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = f[i] + ax * right[i] - ay * up[i];
    const double dy = d[1] / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double lift = std::clamp(dy * 2.2 + 0.45, 0.0, 1.0);
    const Colour water = mix({0.14, 0.29, 0.34}, {0.42, 0.63, 0.67}, lift * lift * (3.0 - 2.0 * lift));
    const Colour glow = water + Colour{-0.02, -0.02, -0.02};
    const Colour lifted = water + glow * (0.12 * 0.35);
    const double u = (x + 0.5) / size.width - 0.5, v = (y + 0.5) / size.height - 0.5;
    return lifted * (1.0 - 0.35 * (u * u + v * v));
}

WorkedScene seabedRow() {
    WorkedScene row{"seabed", 0, 0.0, kSize, false, {}};
    // The camera at the start, as the scene places it when it is made.
    const zq::SceneEntry* entry = catalogueRow("seabed");
    if (!entry || !entry->factory)
        return row;
    std::unique_ptr<zq::Scene> scene = entry->factory();
    const auto* rays = dynamic_cast<const zq::RaysScene*>(scene.get());
    if (!rays)
        return row;
    const zq::Vec3d eye = rays->school.eye, aim = rays->school.target;
    auto at = [&](const char* what, uint32_t x, uint32_t y) {
        return workedPixel(what, x, y, seabedWater(eye, aim, x, y, kSize), 0.005f);
    };
    row.pixels = {at("the water at the top", 250, 12), at("the water at the top", 450, 8),
                  at("the water at the top right", 620, 10), at("the water over the hills", 560, 50)};
    return row;
}

// --- The chessboard --------------------------------------------------------------------------------
// Down the tunnel the haze closes the distance: where the board's wave moves the picture's point
// onto the axis, the wall lies hundreds of units away and shows the haze alone, the palette's middle
// colour (0.48, 0.48, 0.48 at palette 0) in linear light, dimmed to 0.3, with (0.004, 0.005, 0.007)
// added. At the start the heading is 0 and the wander 0, so the wave only leans the picture by
// 0.22 x lean (0.35) towards +x, fading with the distance from the middle (smoothstep over 0.75
// heights): the axis shows at the x where x - lean(x) = 0.
Colour chessHaze() {
    const double middle = 0.48;
    const double linear = std::pow((middle + 0.055) / 1.055, 2.4);
    return {0.3 * linear + 0.004, 0.3 * linear + 0.005, 0.3 * linear + 0.007};
}

// The picture's x (in heights from the middle) that the wave moves onto the tunnel's axis.
double chessAxisX() {
    const double lean = 0.22 * 0.35;
    double x = lean;
    for (int i = 0; i < 40; ++i) {
        const double g = std::clamp(x / 0.75, 0.0, 1.0);
        x = lean * (1.0 - g * g * (3.0 - 2.0 * g));
    }
    return x;
}

WorkedScene chessboardRow() {
    WorkedScene row{"chessboard", 0, 0.0, kSize, true, {}};
    const uint32_t x = uint32_t(std::floor(0.5 * kSize.width + chessAxisX() * kSize.height));
    row.pixels = {workedPixel("the haze down the tunnel", x, kSize.height / 2, chessHaze(), 0.003f),
                  workedPixel("the haze down the tunnel", x + 1, kSize.height / 2 - 1, chessHaze(), 0.003f)};
    return row;
}

// --- The teacups -----------------------------------------------------------------------------------
// The sky's block: the warm light (0.96, 0.88, 0.8) at strength 0.9, and the cool blue drifting
// with the drift phase, (0.3 + 0.1 (0.5 + 0.5 cos 2pi drift), 0.36 + 0.08 (0.5 + 0.5 cos 2pi
// (drift + 0.4)), 0.52). The sky is warm in the middle and opens to the blue (times 1.35) towards
// the edges, 0.85 of the way along a smoothstep of r / 0.95, with a brighter heart of the warm light
// (0.18 x strength x exp(-7 r^2)); r is the distance from the middle in picture heights. Clouds
// only begin 0.05 heights out and thin in as they go, so close to the middle the sky is just that.
Colour teacupsSky(uint32_t x, uint32_t y, orv::PixelSize size, double drift) {
    const double pi = 3.14159265358979323846;
    const Colour horizon{0.96, 0.88, 0.8};
    const double glow = 0.9;
    const Colour zenith{0.3 + 0.1 * (0.5 + 0.5 * std::cos(2.0 * pi * drift)),
                        0.36 + 0.08 * (0.5 + 0.5 * std::cos(2.0 * pi * (drift + 0.4))), 0.52};
    const double r = std::hypot(x + 0.5 - 0.5 * size.width, y + 0.5 - 0.5 * size.height) / size.height;
    const double open = smoothstep(0.0, 1.0, std::min(r / 0.95, 1.0));
    const Colour sky = mix(horizon * (0.75 + 0.25 * glow), zenith * 1.35, 0.85 * open);
    return sky + horizon * (0.18 * glow * std::exp(-7.0 * r * r));
}

WorkedScene teacupsRow() {
    WorkedScene row{"teacups", 0, 0.0, kSize, true, {}};
    auto at = [](const char* what, uint32_t x, uint32_t y) {
        return workedPixel(what, x, y, teacupsSky(x, y, kSize, 0.0), 0.005f);
    };
    row.pixels = {at("the sky left of the middle", 270, 180), at("the sky above left of the middle", 280, 150),
                  at("the sky at the top left", 40, 20)};
    return row;
}

// --- The carousel zoom -----------------------------------------------------------------------------
// The backdrop's block at the start: "arms" 12 gives A = 3 and 12 arms; the wind is "twist"
// (0.733) x A x -3.04 / ln("shrink" 0.7); the spiral's turn is "twist" x zoom + turn + 0.59, with
// zoom and turn 0; "strength" 1; the deep and light colours are "backdrop" (1) times the block's
// factors. With "wander" 0 and "tilt" 0 the eye looks straight down the carousel's axis and the
// point the backdrop centres on is the picture's middle. The arms are 0.5 + 0.5 cos(12 (angle -
// turn) + wind ln r), the finer lace 0.5 + 0.5 cos(24 (angle + turn / 2) - 0.6 wind ln r), each
// cosine kept by exp(-0.15125 k^2) with k its phase's change a pixel; the ground runs from the deep
// to the light colour by strength x (0.8 arm^2 + 0.2 lace), is brightened by 1 + 1.6 glow towards
// the middle and darkened by 1 - 0.35 smoothstep(0.35, 1.1, r) towards the corners, and the glow's
// own colour (0.115, 0.085, 0.07) is added by glow squared; glow = exp(-5.5 r), r the distance from
// the middle in picture heights, angle counted from the right, upwards.
Colour carouselBackdrop(uint32_t x, uint32_t y, orv::PixelSize size) {
    const double backdrop = 1.0, strength = 1.0, twist = 0.733, shrink = 0.7;
    const double arms = 4.0 * std::max(1.0, std::round(12.0 / 4.0));
    const double wind = double(float(twist * (arms / 4.0) * -3.04 / std::log(shrink)));
    const double turn = 0.59;
    const Colour deep{backdrop * 0.0119870845, backdrop * 0.013046824, backdrop * 0.020068865};
    const Colour light{backdrop * 0.023227822, backdrop * 0.026113367, backdrop * 0.043965358};
    const double dx = x + 0.5 - 0.5 * size.width, dy = 0.5 * size.height - (y + 0.5);
    const double pixels = std::hypot(dx, dy);
    const double r = pixels / size.height;
    const double angle = std::atan2(dy, dx);
    const double f = arms * (angle - turn) + wind * std::log(r);
    const double k = std::hypot(arms, wind) / pixels;
    const double arm = 0.5 + 0.5 * std::cos(f) * std::exp(-0.15125 * k * k);
    const double g = 2.0 * arms * (angle + 0.5 * turn) - 0.6 * wind * std::log(r);
    const double k2 = std::hypot(2.0 * arms, 0.6 * wind) / pixels;
    const double lace = 0.5 + 0.5 * std::cos(g) * std::exp(-0.15125 * k2 * k2);
    const Colour ground = mix(deep, light, strength * (0.8 * arm * arm + 0.2 * lace));
    const double glow = std::exp(-5.5 * r);
    const double edge = smoothstep(0.35, 1.1, r);
    return ground * ((1.0 + 1.6 * glow) * (1.0 - 0.35 * edge)) + Colour{0.115, 0.085, 0.07} * (glow * glow);
}

// A bulb: its instance's colour rows are a constant light (2.4, 1.6, 0.7), shown as 0.42 + 0.58
// face^2 of it, face the cosine between the bulb's normal and the way to the eye, on a level tall
// enough on the screen to have faded in fully. The bulbs of level i stand between it and level
// i + 1, at a = i + (q + 0.5) / 4: placed by the level's matrix, then 0.16 further out than "ring"
// (0.4332) and 0.26 up. With "tilt" 0 the eye stands on the axis at the rise (drop / (1 - shrink))
// plus 1.1291769 and looks straight down. Where a pixel's centre meets the bulb, and the bulb's
// normal there, are found on the bulb's own patches, placed and seen as the scene places them.

// The bulb at a as the scene places it, and the camera it is seen with.
struct BulbView {
    zq::CarouselCamera camera;
    zq::Mat4 bulb;
};

BulbView bulbView(double a, orv::PixelSize size) {
    zq::LevelShape shape;
    shape.shrink = 0.7f, shape.drop = 0.12f, shape.twist = 0.733f, shape.wander = 0.0f, shape.lap = 10.0f;
    shape.foot = 0.0f;
    const float out = 0.4332f + 0.16f;
    return {zq::carouselCamera(shape.shrink, shape.drop, 0.0f, float(size.width), float(size.height)),
            zq::multiply(zq::levelMatrix(a, 0.0, 0.0, shape),
                         zq::translation({out * 0.99446326f, 0.26f, out * -0.10508504f}))};
}

// A point of the bulb's own space on the picture, in pixels from the top left.
std::array<double, 2> onPicture(const BulbView& view, zq::Vec3 p, orv::PixelSize size) {
    const zq::Vec3 ndc = zq::projectPoint(view.camera.matrix, zq::transformPoint(view.bulb, p));
    return {size.width * (0.5 + 0.5 * ndc.x), size.height * (0.5 - 0.5 * ndc.y)};
}

// The cosine between the bulb's normal at a point of its surface and the way to the eye, and the
// point's distance from the eye.
std::pair<double, double> facing(const BulbView& view, const zq::PatchSample& sample) {
    const zq::Vec3 p = zq::transformPoint(view.bulb, sample.position);
    const zq::Vec3 q = zq::transformPoint(view.bulb, {sample.position.x + sample.normal.x,
                                                      sample.position.y + sample.normal.y,
                                                      sample.position.z + sample.normal.z});
    const zq::Vec3 eye = view.camera.eye;
    const double n[3] = {q.x - p.x, q.y - p.y, q.z - p.z}, e[3] = {eye.x - p.x, eye.y - p.y, eye.z - p.z};
    const double distance = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    const double along = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return {(n[0] * e[0] + n[1] * e[1] + n[2] * e[2]) / (distance * along), distance};
}

// The pixel whose centre lies nearest a corner of one of the bulb's patches on its near side. The
// bulb is cut into few pieces on the screen, and its normal is carried exactly only at their
// corners, which the patches' corners always are; between them it is blended. A corner's pixel
// shows the bulb's true normal; one turned well towards the eye, where the light changes slowly.
std::array<uint32_t, 2> bulbCornerPixel(double a, orv::PixelSize size) {
    const BulbView view = bulbView(a, size);
    double best = 1e30;
    std::array<uint32_t, 2> pixel{0, 0};
    for (const zq::PatchRecord& patch : zq::makeBulb())
        for (const auto& [u, v] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}) {
            const zq::PatchSample s = zq::evaluatePatch(patch, u, v);
            const std::array<double, 2> at = onPicture(view, s.position, size);
            const bool inside = at[0] >= 1.0 && at[1] >= 1.0 && at[0] <= size.width - 1.0 && at[1] <= size.height - 1.0;
            if (!inside || facing(view, s).first < 0.8)
                continue;
            const double x = std::floor(at[0]), y = std::floor(at[1]);
            const double off = std::hypot(at[0] - x - 0.5, at[1] - y - 0.5);
            if (off < best)
                best = off, pixel = {uint32_t(x), uint32_t(y)};
        }
    return pixel;
}

// The cosine between the bulb's normal and the way to the eye where the pixel's centre meets the
// bulb, found by Newton's method on each patch; -1 where it misses the bulb.
double bulbFace(double a, uint32_t x, uint32_t y, orv::PixelSize size) {
    const BulbView view = bulbView(a, size);
    const double want[2] = {x + 0.5, y + 0.5};
    auto offPixel = [&](const zq::PatchRecord& patch, double u, double v, double at[2]) {
        const std::array<double, 2> p = onPicture(view, zq::evaluatePatch(patch, float(u), float(v)).position, size);
        at[0] = p[0] - want[0];
        at[1] = p[1] - want[1];
    };
    double nearest = 1e30, face = -1.0;
    for (const zq::PatchRecord& patch : zq::makeBulb()) {
        double u = 0.5, v = 0.5, f[2];
        for (int step = 0; step < 30; ++step) {
            offPixel(patch, u, v, f);
            const double h = 1e-3;
            double fu[2], fv[2];
            offPixel(patch, u + h, v, fu);
            offPixel(patch, u, v + h, fv);
            const double a11 = (fu[0] - f[0]) / h, a21 = (fu[1] - f[1]) / h;
            const double a12 = (fv[0] - f[0]) / h, a22 = (fv[1] - f[1]) / h;
            const double det = a11 * a22 - a12 * a21;
            if (std::abs(det) < 1e-12)
                break;
            u = std::clamp(u - (a22 * f[0] - a12 * f[1]) / det, -0.2, 1.2);
            v = std::clamp(v - (a11 * f[1] - a21 * f[0]) / det, -0.2, 1.2);
        }
        offPixel(patch, u, v, f);
        if (std::hypot(f[0], f[1]) > 1e-3 || u < 0.0 || u > 1.0 || v < 0.0 || v > 1.0)
            continue;
        // The nearest of the bulb's surfaces under the pixel; its normal turned towards the eye.
        const auto [cosine, distance] = facing(view, zq::evaluatePatch(patch, float(u), float(v)));
        if (distance < nearest)
            nearest = distance, face = std::abs(cosine);
    }
    return face;
}

Colour bulbLight(double face) { return Colour{2.4, 1.6, 0.7} * (0.42 + 0.58 * face * face); }

// Drawn larger than the others, so that the bulbs are cut finely enough for their light to be
// worked out from their true surface.
constexpr orv::PixelSize kBulbSize{1280, 720};

WorkedScene carouselRow() {
    WorkedScene row{"carouselzoom", 0, 0.0, kBulbSize, true, {}};
    auto at = [](const char* what, uint32_t x, uint32_t y) {
        return workedPixel(what, x, y, carouselBackdrop(x, y, kBulbSize), 0.004f);
    };
    row.pixels = {at("the backdrop near the middle", 681, 321),
                  at("the backdrop at the top right", 1201, 61), at("the backdrop at the bottom", 241, 691),
                  at("the backdrop at the left", 201, 241)};
    auto bulbAt = [](const char* what, double a) {
        const std::array<uint32_t, 2> p = bulbCornerPixel(a, kBulbSize);
        return workedPixel(what, p[0], p[1], bulbLight(bulbFace(a, p[0], p[1], kBulbSize)), 0.02f);
    };
    row.pixels.push_back(bulbAt("a bulb between levels -2 and -1", -2.0 + 1.5 / 4.0));
    row.pixels.push_back(bulbAt("a bulb between levels 0 and 1", 0.5 / 4.0));
    row.pixels.push_back(bulbAt("a bulb between levels 1 and 2", 1.0 + 2.5 / 4.0));
    return row;
}

class FiguresWorkedPixels : public ::testing::TestWithParam<WorkedScene> {};

TEST_P(FiguresWorkedPixels, DrawsTheWorkedColours) {
    ASSERT_FALSE(GetParam().pixels.empty()) << "no pixel of " << GetParam().id << " could be worked out";
    PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());
    expectWorkedPixels(pictures, GetParam(), MOLLO_SCENE_PICTURES);
    EXPECT_EQ(pictures.validationErrors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scenes, FiguresWorkedPixels,
                         ::testing::Values(diatomsRow(), seabedRow(), chessboardRow(), teacupsRow(), carouselRow()),
                         [](const ::testing::TestParamInfo<WorkedScene>& info) { return std::string(info.param.id); });

} // namespace
} // namespace zq::test
