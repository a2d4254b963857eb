#pragma once
// What the mantas' shaders read, made from the school: the 96-byte per-manta record, the bubble and
// snow lists with their records and per-layer ranges, the camera and the 176-byte uniform block.
// Pure functions; called from the mantas scene on the thread that steps it.

#include "scenes/halcyra/mantas/MantaSchool.h"

#include "scenes/halcyra/shared/ViewSize.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zq {

// Depth layers 0 (nearest the camera) to 5.
inline constexpr int kMantaLayers = 6;
// Room in the bubble buffer: 120 sources of 50 bubbles.
inline constexpr int kMostBubbles = kBubbleSources * 50;

struct MantaInstance {
    float position[3]; // x, y + rise - riseSmooth, z
    float size;
    float axisX[3];
    float pad0;
    float axisY[3];
    float pad1;
    float axisZ[3];
    float pad2;
    float strokePhase;
    float paceGlow;
    float shade;
    float pad3;
    float tint[3];
    float pad4;
};
static_assert(sizeof(MantaInstance) == 96);
static_assert(offsetof(MantaInstance, strokePhase) == 64 && offsetof(MantaInstance, tint) == 80);

struct Bubble {
    double x, y, z, radius;
    float red, green, blue;
    double strength;
    int32_t layer;
};

struct BubbleInstance {
    float x, y, z, radius;
    float red, green, blue;
    float strength;
};
static_assert(sizeof(BubbleInstance) == 32);

struct SnowFleck {
    double x, y, depth, brightness;
    int32_t layer;
};

struct SnowInstance {
    float x, y, depth, brightness;
};
static_assert(sizeof(SnowInstance) == 16);

struct MantasUniforms {
    float targetWidth;
    float targetHeight;
    float pixelScale;
    float focal;
    float eye[3];
    float pad0;
    float right[3];
    float pad1;
    float up[3];
    float pad2;
    float forward[3];
    float pad3;
    float layer;
    float passPair[2];
    float meshStep;
    float passTriple[3];
    float pad4;
    float flowPhase;
    float pad5[3];
    float travel[4];
    float travelMore[2];
    float pad6[2];
    float pictureWidth;
    float pictureHeight;
    float scale;
    float pad7;
};
static_assert(sizeof(MantasUniforms) == 176);
static_assert(offsetof(MantasUniforms, layer) == 80 && offsetof(MantasUniforms, flowPhase) == 112 &&
              offsetof(MantasUniforms, travel) == 128 && offsetof(MantasUniforms, pictureWidth) == 160);

// The fixed camera: eye, and the right, up and forward axes (forward along (0, -0.8, -1)).
struct MantaCamera {
    double eye[3];
    double right[3];
    double up[3];
    double forward[3];
    double focal;
};
inline constexpr MantaCamera mantaCamera{{0.0, 7.5, 7.5},
                                         {1.0, 0.0, 0.0},
                                         {0.0, 0.7808688094430304, -0.6246950475544243},
                                         {0.0, -0.6246950475544243, -0.7808688094430304},
                                         kHalcyraFocal};

// The rows of Ry(heading) Rx(pitch) Rz(roll), computed in doubles, stored as floats.
void mantaAxes(double heading, double pitch, double roll, float rows[3][3]);
// Manta i's record from the school.
MantaInstance mantaInstance(const MantaSchool& school, int i);

// The manta ranges per layer, from the table: walking it from the last row to the first, each
// layer's first is the row and its count grows by one.
void mantaLayerRanges(int32_t first[kMantaLayers], int32_t count[kMantaLayers]);

// The edge fade of a bubble source at (x, z): 0 on the edges of the field, 1 well inside.
double bubbleEdgeFade(double x, double z);
// A bubble's strength at height m under a source with edge fade e.
double bubbleStrength(double m, double e);
// A bubble's layer from its depth along the camera; -1 when it is dropped (depth 0.1 or less).
int32_t bubbleLayer(double depth);
// A snow fleck's layer from its depth.
int32_t snowLayer(double depth);

// Rebuilds the lists, each sorted stably by layer.
void listBubbles(const MantaSchool& school, std::vector<Bubble>& list);
void listSnow(const MantaSchool& school, std::vector<SnowFleck>& list, int count);

// One record per list entry, in list order, and each layer's first record and count.
void bubbleRecords(const std::vector<Bubble>& list, std::vector<BubbleInstance>& records,
                   int32_t first[kMantaLayers], int32_t count[kMantaLayers]);
void snowRecords(const std::vector<SnowFleck>& list, std::vector<SnowInstance>& records,
                 int32_t first[kMantaLayers], int32_t count[kMantaLayers]);

// The whole uniform block with the defaults the passes start from and the school's current values.
void fillMantasUniforms(const MantaSchool& school, MantasUniforms& block, float pictureWidth, float pictureHeight,
                        float targetWidth, float targetHeight);

} // namespace zq
