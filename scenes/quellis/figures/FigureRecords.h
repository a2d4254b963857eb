#pragma once
// The GPU records of the figure path, laid out byte for byte as the factors kernel and the patch
// vertex function read them (scenes/quellis/figures/FigurePatch.glsl declares the same layouts),
// and the patch list a scene gathers from its figures while it is made. Plain values: the list is
// filled on the making thread, the per-frame records on the main thread.

#include "scenes/framework/ColorMatrix.h"
#include "scenes/framework/Maths.h"
#include "scenes/quellis/figures/Figure.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zq {

// One bicubic patch of a model as the graphics read it.
struct FigurePatchRecord {
    Vec3 points[16]; // the figure patch's control points, unchanged
    float uv[8];     // the figure patch's texture coordinates, unchanged
    uint32_t words[4] = {}; // the scene's own; the figure patch's group is not carried
};
static_assert(sizeof(FigurePatchRecord) == 240, "the patch buffer holds 240 bytes a patch");

// One figure drawn this frame.
struct FigureInstance {
    Mat4 transform;    // from the model's coordinates to the space of the view block's matrix
    ColorMatrix color; // what it means is the scene's fragment function's
};
static_assert(sizeof(FigureInstance) == 112, "the instance buffer holds 112 bytes a figure");

// A run of consecutive output patches drawn from one run of source patches with one instance.
struct FigureRange {
    uint32_t firstOutput = 0; // the sum of the patch counts of the runs before it
    uint32_t firstSource = 0; // the run's first record in the patch buffer
    uint32_t instance = 0;
    uint32_t word = 0; // the scene's own
};
static_assert(sizeof(FigureRange) == 16, "the range buffer holds 16 bytes a run");

// The view block: the kernel reads these 208 bytes, the patch draw reads them at the start of the
// scene's block, which may run on past them. The path itself fills width, height, level,
// totalPatches, one and rangeCount; the rest is the scene's.
struct FigureView {
    Mat4 matrix;                 // from the instances' space to clip space
    uint32_t scene64[8] = {};    // bytes 64 to 95, the scene's own
    float width = 0.0f;          // the picture, in pixels
    float height = 0.0f;
    float level = 0.0f;          // the figure pipeline's largest tessellation level
    uint32_t scene108 = 0;
    uint32_t totalPatches = 0;   // output patches this frame
    uint32_t scene116 = 0;
    uint32_t one = 1;
    uint32_t rangeCount = 0;     // FigureRange records this frame
    uint32_t scene128[19] = {};  // bytes 128 to 203, the scene's own
    // 1 when width and height are smaller than the picture the patches are drawn into: the kernel
    // then drops no patch for the pixel centres its triangles miss, since the drawn picture's
    // centres lie elsewhere.
    uint32_t toldSmaller = 0;
};
static_assert(sizeof(FigureView) == 208, "the kernel receives the view block's first 208 bytes");

// Every patch a scene draws, one run per model, in the patch buffer's order.
struct FigurePatchList {
    std::vector<FigurePatchRecord> records;
    std::vector<uint32_t> firstPatch; // per model
    std::vector<uint32_t> patchCount; // per model
    uint32_t maxPatches = 0;          // the largest patch count

    // Appends the figure's patches as the next model's run and gives that model's index; every
    // record carries `words` as its scene words.
    uint32_t add(const Figure& figure, std::array<uint32_t, 4> words = {});
};

} // namespace zq
