// The carousel zoom's running half: the two phases, the walk that places each frame's levels, the
// view block, the backdrop's block and the draw. Main thread.

#include "scenes/quellis/carouselzoom/CarouselZoomScene.h"

#include "scenes/framework/FullscreenScene.h"
#include "scenes/framework/FullTurn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zq {

namespace {

// Both values end a call to addRun in encode: the bulbs' run passes this one, the animal's run
// passes 0.
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
// A level nearer the eye than this is at or behind it.
constexpr float kNearestDepth = 0.05f;
// How tall a level's figure stands, for the test that it is under a pixel.
constexpr float kFigureHeight = 1.2f;
// The bulbs stand this much further out than the figure's radius, and this high.
constexpr float kBulbOut = 0.16f;
constexpr float kBulbUp = 0.26f;
// The bulbs' light, whatever colour their patches carry.
constexpr ColorMatrix kBulbLight{{{0, 0, 0, 2.4f}, {0, 0, 0, 1.6f}, {0, 0, 0, 0.7f}}};

// Copies the bits and not the value, because the view block's words are whole numbers: plain
// assignment would turn 2.07 into 2.
void putFloat(uint32_t& word, float value) { std::memcpy(&word, &value, sizeof word); }

// Rounded to the nearest whole number, halves away from zero.
int64_t rounded(float value) { return int64_t(std::llround(double(value))); }

// The floor of a / b for b above 0.
int64_t floorDivide(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

// Read anew on each call, so a changed parameter shows in the next frame. The foot comes from the
// model, so make must have read the carousel first.
LevelShape CarouselZoomScene::levelShape() const {
    LevelShape shape;
    shape.shrink = parameters.value(Shrink);
    shape.drop = parameters.value(Drop);
    shape.twist = parameters.value(Twist);
    shape.wander = parameters.value(Wander);
    shape.lap = parameters.value(Lap);
    shape.foot = lowest.y;
    return shape;
}

// One unit of zoom is four levels, since a level's size goes by shrink to the power i/4 − zoom.
// Zoom is left to grow, while turn is kept within one full turn.
void CarouselZoomScene::advance(double dt) {
    zoom += dt * parameters.value(Pace);
    turn = std::fmod(turn + dt * parameters.value(Turn), kTwoPi);
    // fmod keeps the sign of what it divides, so a negative Turn leaves a value below 0 that one
    // added turn brings back into range.
    if (turn < 0.0)
        turn += kTwoPi;
}

// encode and drawFinal each build this block for themselves from the path's totals, so anything
// added here reaches both the cutting and the drawing.
FigureView CarouselZoomScene::figureView(float width, float height, uint32_t totalPatches,
                                         uint32_t rangeCount) const {
    const CarouselCamera camera = carouselCamera(parameters.value(Shrink), parameters.value(Drop),
                                                 parameters.value(Tilt), width, height);
    FigureView view;
    view.matrix = camera.matrix;
    // The eye, then the light: ambient, key, sheen and rim.
    const float scene64[8] = {camera.eye.x, camera.eye.y, camera.eye.z, 0.0f, 0.3f, 0.9f, 0.31f, 0.35f};
    std::memcpy(view.scene64, scene64, sizeof scene64);
    view.width = width;
    view.height = height;
    view.level = 64.0f;
    // Grows with pictures taller than 1080 and never drops below the parameter: a height of 2160
    // doubles it, 720 leaves it as it is.
    putFloat(view.scene108, parameters.value(Stray) * std::max(1.0f, height / 1080.0f));
    view.totalPatches = totalPatches;
    view.scene116 = instancesPerLevel;
    view.one = 1;
    view.rangeCount = rangeCount;
    // The key light's bearing.
    putFloat(view.scene128[1], 2.0701573f);
    return view;
}

CarouselBackdrop CarouselZoomScene::backdropBlock(float width, float height) const {
    const auto [x, y] = spiralPointOnScreen(zoom, parameters.value(Wander), parameters.value(Lap),
                                            parameters.value(Shrink), parameters.value(Drop), parameters.value(Tilt),
                                            width, height);
    // The count is rounded in fours and is at least four: Arms at 10 gives 2.5, which rounds to 3
    // and so to 12 arms.
    const double arms = double(std::max<int64_t>(1, rounded(parameters.value(Arms) / 4.0f)));
    const double twist = parameters.value(Twist);
    const float backdrop = parameters.value(Backdrop);
    const auto tone = [backdrop](float k) { return std::min(1.0f, backdrop * k); };
    CarouselBackdrop block{};
    block.width = width;
    block.height = height;
    block.centreX = x;
    block.centreY = y;
    block.arms = float(4.0 * arms);
    // For a Shrink below 1 the logarithm is negative, so with the −3.04 the arms wind the way of
    // the twist's sign. The floor of 0.001 keeps the logarithm finite at 0.
    block.wind = float(twist * arms * -3.04 / std::log(std::max(0.001, double(parameters.value(Shrink)))));
    // Worked out in double and brought within a turn before it becomes a float; zoom grows without
    // end, and a float of the whole sum would lose the fraction and make the arms jerk.
    block.phase = float(std::fmod(twist * zoom + turn + 0.59, kTwoPi));
    block.strength = parameters.value(Strength);
    block.deep[0] = tone(0.0119870845f);
    block.deep[1] = tone(0.013046824f);
    block.deep[2] = tone(0.020068865f);
    block.light[0] = tone(0.023227822f);
    block.light[1] = tone(0.026113367f);
    block.light[2] = tone(0.043965358f);
    return block;
}

// Four successive levels share a figure, and so do Each such fours. With Each at 2, level 9 is in
// four 2, group 1, and shows range 1; level −1 is in group −1, which with nine ranges shows range
// 8.
size_t CarouselZoomScene::rangeOfLevel(int64_t i) const {
    const int64_t n = int64_t(std::max<size_t>(1, riderRanges.size()));
    if (parameters.value(Riders) >= 0.5f) {
        // In the default rounding mode nearbyint takes halves to the even number, unlike rounded
        // above: 2.5 gives 2 here.
        const int64_t each = std::max<int64_t>(1, int64_t(std::nearbyint(parameters.value(Each))));
        const int64_t group = floorDivide(floorDivide(i, 4), each);
        // The remainder of a negative group is negative, hence the added n and the second
        // remainder.
        return size_t(((group % n) + n) % n);
    }
    // Counts through the ranges that loaded, the horse at 0; a number past the end shows the last
    // one.
    const int64_t fixed = std::max<int64_t>(0, rounded(parameters.value(Animal)));
    return size_t(fixed < n ? fixed : n - 1);
}

void CarouselZoomScene::walkLevels(float width, float height, std::vector<int64_t>& levels) const {
    levels.clear();
    const float aspect = width / std::max(1.0f, height);
    // Half the view's angle from corner to corner, plus the tilt. From 1.5 radians the limit
    // becomes infinite, because the tangent runs away there and turns negative past a right angle.
    const float h = std::atan(std::sqrt(aspect * aspect + 1.0f) * kHalfView) + parameters.value(Tilt);
    const float limit = h < 1.5f ? std::tan(h) : std::numeric_limits<float>::infinity();
    const int64_t l = rounded(parameters.value(Levels));
    // Never more than kMostLevels, the number make sizes the path's buffers for.
    const size_t most = l < 1 ? 4 : l > 32 ? kMostLevels : size_t(4 * l);

    const LevelShape shape = levelShape();
    // The sum of all the drops still to come, each smaller by shrink: a drop of 1 with a shrink of
    // 0.5 gives 2. It needs a shrink below 1.
    const float rise = shape.drop / (1.0f - shape.shrink);
    const float distance = rise + kEyeAbove;
    const float reach = 2.0f * shape.wander * (distance * kHalfView);
    const float top = 0.6f * shape.shrink - 0.02f;
    const int64_t m0 = int64_t(std::floor(zoom));
    // At i = 4·m0 the scale j lies between 1 and 1/shrink, so the walk starts 120 levels earlier,
    // among the larger ones. Going upward, j falls and depth grows, which gives the nearest-first
    // order.
    for (int64_t i = 4 * m0 - 120; i < 4 * m0 + 800 && levels.size() < most; ++i) {
        // The power is taken in double because i/4 and zoom may both be large while their
        // difference is small.
        const float j = float(std::pow(double(shape.shrink), 0.25 * double(i) - zoom));
        const float depth = distance - j * rise;
        // At or behind the eye.
        if (depth <= kNearestDepth)
            continue;
        // Less than a pixel tall: so is every level after it.
        if (height * (kFigureHeight * j / (depth * kHalfView) * 0.5f) < 1.0f)
            break;
        // Wholly outside the view.
        if ((j * top - reach) / depth > limit)
            continue;
        levels.push_back(i);
    }
}

// The count and the path are cleared before any return, so a frame that stops early leaves
// drawFinal with the backdrop alone.
void CarouselZoomScene::encode(const orv::FrameEncoder& frame) {
    levelsDrawn = 0;
    path.clear();
    if (!frame.passes || riderRanges.empty())
        return;
    const float width = float(frame.size.width), height = float(frame.size.height);
    walkLevels(width, height, levels);
    if (levels.empty())
        return;

    const LevelShape shape = levelShape();
    const float ring = parameters.value(Ring);
    // The horse's points already stand at the pivot's distance from the axis, about 0.390, so only
    // the rest is added: a Ring of 0.5 moves them out by 0.110.
    const float d = ring - std::hypot(kCarouselPivot.x, kCarouselPivot.z);
    const Mat4 onRing = translation({d * kWayCos, parameters.value(Lift), d * kWaySin});
    const float bulbRing = ring + kBulbOut;
    const Mat4 bulbPlace = translation({bulbRing * kWayCos, kBulbUp, bulbRing * kWaySin});
    for (const int64_t i : levels) {
        const CarouselRange& range = riderRanges[rangeOfLevel(i)];
        FigureInstance figure;
        figure.transform = multiply(levelMatrix(double(i), zoom, turn, shape), onRing);
        figure.color = levelColours(int32_t(i), parameters.value(Hues), parameters.value(Pastel),
                                    parameters.value(Vivid), parameters.value(Onecolor));
        // The figure's instance goes in first and its four lights straight after, in the order of
        // the bulb records' kinds 1 to 4. Both runs below are given k0, so keep these calls
        // together and in this order.
        const uint32_t k0 = path.addInstance(figure);
        for (int q = 0; q < 4; ++q) {
            FigureInstance light;
            // The lights sit between this level and the next, at i + 0.125, 0.375, 0.625 and
            // 0.875, so the bulbs follow the spiral evenly.
            light.transform = multiply(levelMatrix(double(i) + (q + 0.5) / 4.0, zoom, turn, shape), bulbPlace);
            light.color = kBulbLight;
            path.addInstance(light);
        }
        path.addRun(0, bulbRecords, k0, kAllOnes);
        path.addRun(range.first, range.count, k0, 0);
    }
    // Built only after the loop, as the totals count every run added there.
    FigureView view = figureView(width, height, path.totalPatches(), uint32_t(path.ranges().size()));
    path.encode(frame, view, "the carousel zoom, each patch's cut worked out");
    // levelsDrawn is set only when the layer was encoded, and drawFinal draws the layer only then.
    if (path.totalPatches() != 0 &&
        path.encodeLayer(frame, &view, sizeof view, picture ? &picture->readView() : nullptr,
                         "the carousel zoom, four samples a pixel"))
        levelsDrawn = uint32_t(levels.size());
}

// Relies on encode having run for this frame, since it reuses the path's totals and levelsDrawn.
// The backdrop is drawn first so that the levels lie over it.
void CarouselZoomScene::drawFinal(const orv::FinalDraw& draw) {
    if (!draw.scope || !backdropPipeline)
        return;
    const float width = float(draw.size.width), height = float(draw.size.height);
    const CarouselBackdrop block = backdropBlock(width, height);
    drawFullscreenBlock(draw, backdropPipeline, &block, sizeof block);
    if (levelsDrawn == 0)
        return;
    const FigureView view = figureView(width, height, path.totalPatches(), uint32_t(path.ranges().size()));
    path.drawLayer(draw, &view, sizeof view, picture ? &picture->readView() : nullptr);
}

} // namespace zq
