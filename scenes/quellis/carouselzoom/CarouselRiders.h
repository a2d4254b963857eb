#pragma once
// The carousel zoom's riders: the eight animals that take the carousel horse's place level by
// level. Each is read from a model file of its own, its body turned to lie along the horse's way,
// scaled to the horse's size and set on its place, and every patch given one colour sampled from
// the rider's picture. Here too are the pivot frame in which the horse and the riders are measured,
// the range record that marks a figure's run of patches, and the three body measures the placing
// uses. Everything runs once, in the scene's make, on its making thread; nothing keeps state.

#include "render/AppBundle.h"
#include "scenes/framework/Maths.h"
#include "scenes/quellis/figures/FigureRecords.h"
#include "scenes/quellis/models/Model.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace zq {

// The horse's pivot in the carousel model's space, and its way: (cos ψ, 0, sin ψ) points out from
// the carousel's axis through the pivot, (−sin ψ, 0, cos ψ) along the circle it turns on.
inline constexpr Vec3 kCarouselPivot{0.388f, 0.289f, -0.041f};

// The carousel's turn about the y axis, through the general rotation (whose middle element is
// c + (1 - c), not always rotationY's exact 1: the carousel's figures were laid out with this one).
inline Mat4 turnY(float angle) { return rotation({0.0f, 1.0f, 0.0f}, angle); }
inline constexpr float kWayCos = 0.99446326f;
inline constexpr float kWaySin = -0.10508504f;
// The two turns that may lay the horse along its way; the scene takes the better.
inline constexpr float kCarouselAnimalTurn = 0.15163302f;

// A point's coordinates in the pivot frame.
struct PivotFrame {
    float along = 0.0f;
    float out = 0.0f;
    float up = 0.0f;
};
PivotFrame pivotFrame(Vec3 q);

// One figure kind's run of records in the patch buffer and the bounds of its control points in the
// pivot frame; the horse's first, then each rider that loaded.
struct CarouselRange {
    uint32_t first = 0;
    uint32_t count = 0;
    float alongLow = 1e9f;
    float alongHigh = -1e9f;
    float outLow = 1e9f;
    float outHigh = -1e9f;
    float upLow = 1e9f;
    float upHigh = -1e9f;

    void widen(Vec3 q);
};

struct RiderEntry {
    const char* name;
    float yaw; // radians, added to the horse's heading
};

// The cow's model faces the other way, so it takes an extra half turn.
inline constexpr std::array<RiderEntry, 8> kRiders{{
    {"deer", 0.0f},
    {"goat", 0.0f},
    {"sheep", 0.0f},
    {"cow", 3.1415927f},
    {"pig", 0.0f},
    {"dog", 0.0f},
    {"cat", 0.0f},
    {"tiger", 0.0f},
}};

// What a rider is fitted to, measured on the horse as placed.
struct AnimalMeasures {
    float lowY = 0.0f;        // the lowest y of its control points
    float height = 0.0f;      // their highest y less lowY
    float alongLength = 0.0f; // its range's along span
    float heading = 0.0f;     // the turn about y that takes +z to where the horse faces
};

struct BodyProfile {
    float lowY = 0.0f;
    float backY = 0.0f; // the median top of the body's middle third
    float lowZ = 0.0f;
    float highZ = 0.0f;
};

BodyProfile bodyProfile(std::span<const Vec3> points);
// The angle of the body's long axis in the z–x plane; turning by minus it lays the axis on +z.
// A weight list of another length than the points counts every point once.
float bodyAxisAngle(std::span<const Vec3> points, std::span<const float> weights);
// (x, z) of the body's middle: the back's middle across, the legs' middle along.
std::pair<float, float> bodyMiddle(std::span<const Vec3> points);

// The picture's texel nearest below (u, v) as one RGB 5:6:5 colour, sRGB encoded. A coordinate
// outside [0, 1) (or not a number) is held to the picture's edge.
uint16_t riderColour(const orv::DecodedImage& picture, float u, float v);

// Reads the rider's model from the bundle's resources and appends its records and its range; false
// (both lists untouched) when there is no bundle, or the model, its patches or its picture cannot
// be used, or its model would take the scene's models past `budget`. Writes one line to the standard
// error on success.
bool addRider(const RiderEntry& row, orv::AppBundle* bundle, const AnimalMeasures& measures, SceneModelBudget& budget,
              std::vector<FigurePatchRecord>& records, std::vector<CarouselRange>& ranges);

} // namespace zq
