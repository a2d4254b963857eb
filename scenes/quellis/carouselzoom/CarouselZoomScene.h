#pragma once
// "carouselzoom": an endless zoom down a spiral of carousel levels, each smaller than the one before
// and turned a little further, each showing the carousel's horse or one of eight riders in its place
// with four warm bulbs, over a spiral backdrop centred where the levels vanish. Make (on a
// scene-making thread) reads the carousel and the riders, turns them into patches once and uploads
// them with the bulb's; each frame (main thread) the walk places the levels that can be seen and the
// figure path cuts and draws their patches over the backdrop.

#include "render/Pipeline.h"
#include "render/Texture.h"
#include "scenes/framework/Maths.h"
#include "scenes/framework/Scene.h"
#include "scenes/quellis/carouselzoom/CarouselLevels.h"
#include "scenes/quellis/carouselzoom/CarouselRiders.h"
#include "scenes/quellis/figures/Figure.h"
#include "scenes/quellis/figures/FigurePath.h"
#include "scenes/quellis/patches/PatchMaker.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zq {

// The backdrop's block.
struct CarouselBackdrop {
    float width, height;
    float centreX, centreY; // where the levels vanish, in pixels from the top left
    float arms;             // the spiral's arms
    float wind;             // how fast the arms wind with the logarithm of the radius
    float phase;            // the spiral's turn, radians
    float strength;         // how far the arms stand out
    float deep[3];          // the colour between the arms
    float zero0;
    float light[3];         // the colour of the arms
    float zero1;
};
static_assert(sizeof(CarouselBackdrop) == 64, "the backdrop reads a 64-byte block");

// Whether the patch belongs to the roof: every control point above `mid`.
bool isRoof(const FigurePatch& patch, float mid);
// How far the horse's body, turned by θ about y, points across its way: 0 along it.
float wayAlignment(float theta);
// The bulb: a rounded cube of radius 0.013 about the origin.
std::vector<PatchRecord> makeBulb();

class CarouselZoomScene final : public Scene {
public:
    enum Row : size_t {
        Pace, Turn, Twist, Pastel, Hues, Tilt, Levels, Stray, Ring, Wander, Lap, Vivid, Shrink, Lift, Backdrop,
        Arms, Spiral, Strength, Drop, Riders, Animal, Each, Onecolor
    };
    static constexpr uint32_t kMostLevels = 128;

    // `bulbMaker` is where make takes the bulb from; the horse is turned by `animalTurn` or its
    // opposite, whichever lays it better along its way.
    explicit CarouselZoomScene(std::vector<PatchRecord> (*bulbMaker)() = makeBulb,
                               float animalTurn = kCarouselAnimalTurn);
    ~CarouselZoomScene() override;

    bool make(const orv::EffectSetup& setup) override;
    void encode(const orv::FrameEncoder& frame) override;
    void drawFinal(const orv::FinalDraw& draw) override;
    void reseed(uint32_t seed) override;
    void advance(double dt) override;

    // The view block of the carousel camera for a picture of that size.
    FigureView figureView(float width, float height, uint32_t totalPatches, uint32_t rangeCount) const;
    CarouselBackdrop backdropBlock(float width, float height) const;
    LevelShape levelShape() const;
    // The levels this frame shows, nearest first: in front of the eye, inside the view and at least
    // a pixel tall, at most four for each of "levels".
    void walkLevels(float width, float height, std::vector<int64_t>& levels) const;
    // The index into riderRanges of the figure level i shows.
    size_t rangeOfLevel(int64_t i) const;

    Figure carousel;
    Vec3 lowest;
    Vec3 highest;
    uint32_t patchesPerLevel = 0;
    uint32_t instancesPerLevel = 0;
    Mat4 animalTurn;
    std::vector<CarouselRange> riderRanges;
    uint32_t bulbRecords = 0;
    std::shared_ptr<orv::Pipeline> backdropPipeline;
    // The kernel, the figure pipeline, the patch, factor, instance and range buffers, and each
    // frame's instances, ranges and output patches.
    FigurePath path;
    std::shared_ptr<orv::Texture> picture;
    double zoom = 0.0; // [0, 1024) after a reseed, then growing without end
    double turn = 0.0; // [0, 2π)
    uint32_t levelsDrawn = 0;

private:
    std::vector<PatchRecord> (*const bulbMaker)();
    const float animalTurnAngle;
    std::vector<int64_t> levels; // this frame's, kept for its storage
};

} // namespace zq
