#pragma once
// What the jellyfish's shaders read, made from the group of bells: the 512-byte uniform block every
// pass shares, the 848-byte record of a bell, the tentacles and oral-arm ribbons as per-frame point
// data, the fixed tables (the bell-line list, the snow, the kelp stand, the colour rows) and the
// sizes of the off-screen targets for a picture size. Heights handed to the shaders are relative to
// the camera's height. Pure functions; called from the jellyfish scene on the thread that steps
// it (the tables once, on its making thread).

#include "render/PixelSize.h"
#include "scenes/halcyra/jellyfish/JellyModel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zq {

struct JelliesUniforms {
    float targetWidth;
    float targetHeight;
    float pixelScale; // target pixels per reference pixel
    float focal;
    float eye[3];
    float pad0;
    float viewRight[4];
    float viewUp[4];
    float viewForward[4];
    float layer;       // 1 to 3 while a layer is drawn or lit, else 0
    float layerWeight;
    float lightSpread; // reference pixels
    float pad1;
    float flowWaves[2];
    float slowClock;
    float pad2;
    float kelpWaves[3];
    float pad3;
    float kelp[11][4];       // x, z, e, band
    float kelpFloats[11][4]; // first float's height, its turn, lo wrapped, how many
    float snowOffset;
    float areaX;
    float areaY;
    float snowCount;
    float pictureWidth;
    float pictureHeight;
    float scale;
    float pad4;
};
static_assert(sizeof(JelliesUniforms) == 512);
static_assert(offsetof(JelliesUniforms, layer) == 80 && offsetof(JelliesUniforms, flowWaves) == 96 &&
              offsetof(JelliesUniforms, kelpWaves) == 112 && offsetof(JelliesUniforms, kelp) == 128 &&
              offsetof(JelliesUniforms, kelpFloats) == 304 && offsetof(JelliesUniforms, snowOffset) == 480 &&
              offsetof(JelliesUniforms, pictureWidth) == 496);

struct JellyRecord {
    float position[3]; // y relative to the camera's height
    float size;
    float rotation[3][4];   // rows
    float outerShape[4];    // lobes, roundness, scallopPhase, rimTurn
    float outerNorms[4];    // rimMax, profileMax, norm, depth
    float innerShape[4];    // rimMax, profileMax, norm, scallopPhase
    float pulse[4];         // pulseAmplitude, asymmetry, asymmetryAngle, pulsePhase
    float motion[4];        // contraction, elongation, openness, calm
    float lineScale;
    float layer;
    float pad[2];
    float palette[9][4];
    float profile[kJellyRows][4]; // mean radius and height of the outer bell's row
};
static_assert(sizeof(JellyRecord) == 848);
static_assert(offsetof(JellyRecord, outerShape) == 64 && offsetof(JellyRecord, lineScale) == 144 &&
              offsetof(JellyRecord, palette) == 160 && offsetof(JellyRecord, profile) == 304);

// Two points of the outer bell's grid joined by a line, and its kind: 0 meridian, 1 fork, 2 the
// margin ring, 3 a ring.
struct JellyBellLine {
    float row0, column0, row1, column1, kind;
    float pad[3];
};
static_assert(sizeof(JellyBellLine) == 32);

struct JellyFlake {
    float x, y;     // -1 to 1 over the snow's area
    float size;     // 1.3 size + 2 divides 1024 into a whole number
    float brightness;
};
static_assert(sizeof(JellyFlake) == 16);

// One sample of an oral arm's ribbon.
struct JellyRibbonSample {
    JellyVec left, centre, right, normal;
};

inline constexpr int kJellyBellLines = 2320;
inline constexpr int kJellyFlakes = 12000;
inline constexpr int kJellyRibbonSamples = 110;
inline constexpr int kJellyKelpStalks = 11;
// Floats per bell of the per-frame point data.
inline constexpr size_t kJellyTentacleFloats = size_t{kJellyTentacles} * kJellyChainPoints * 4;
inline constexpr size_t kJellyArmFloats = size_t{kJellyArms} * kJellyRibbonSamples * 16;

struct JellyKelp {
    double x, z, e;
};
inline constexpr std::array<JellyKelp, kJellyKelpStalks> jellyKelp{{
    {-2, 6, 1}, {2.5, 5.6, 2}, {-2.8, -2.2, 3}, {3.6, -3.4, 4}, {-7.8, -10.5, 5}, {7.6, -12, 6},
    {0.6, -14, 7}, {-12.5, -24, 8}, {6, -28, 9}, {14, -22, 10}, {-3, -31, 11},
}};

// The colour rows a bell's palette picks, nine colours each.
extern const std::array<std::array<std::array<float, 3>, 9>, 3> jellyPalettes;

// How many flakes fall over a picture of that size.
uint32_t jellySnowCount(double pictureWidth, double pictureHeight);

// The whole uniform block for drawing into a target of the given size, with layer, layerWeight
// and lightSpread 0.
void fillJelliesUniforms(const JellyGroup& group, double snowOffset, JelliesUniforms& out, float pictureWidth,
                         float pictureHeight, float targetWidth, float targetHeight);

// Bell b's record, heights relative to `cameraHeight`.
void fillJellyRecord(const JellyBell& bell, double cameraHeight, JellyRecord& out);

std::vector<JellyBellLine> makeBellLines();
std::vector<JellyFlake> makeJellySnow();

// Turns oral arm `arm` of the bell into `count` ribbon samples; nothing when the arm has fewer than
// two points or count is 0.
void armRibbon(const JellyBell& bell, int arm, JellyRibbonSample* out, int count);

// Every tentacle point of every bell (4 floats a point) and every arm's ribbon (16 floats a sample),
// heights relative to `cameraHeight`; both vectors keep their sizes.
void fillTentacleData(const JellyGroup& group, double cameraHeight, std::vector<float>& out);
void fillArmData(const JellyGroup& group, double cameraHeight, std::vector<float>& out);

} // namespace zq
