#pragma once
// The teacup ride's five levels of detail, laid into one patch list at make time: level 0 the full
// figure, levels 1 to 3 figures of ever coarser simplified models, level 4 one flat disc a node,
// seen from above and coloured with the mean of the picture there. Within each level the patches
// are sorted into seven bins (the base, then the six cups), so that a (level, bin) pair is one run
// of records that a frame draws under one instance. Pure functions, run on the teacups' making
// thread.

#include "render/DecodedImage.h"
#include "scenes/quellis/figures/Figure.h"
#include "scenes/quellis/figures/FigureRecords.h"
#include "scenes/quellis/models/Model.h"
#include "scenes/quellis/models/ModelPictures.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zq {

inline constexpr uint32_t kTeacupLevels = 5;
inline constexpr uint32_t kTeacupBins = 7;

// The bin of a node: the base (nodes 0 and 1) is bin 0, cup k (node k + 2) bin k + 1; nodes 8 and
// above fall in none.
std::optional<uint32_t> teacupBin(uint32_t node);

// How levels 1 to 3 are simplified and rebuilt (level 0 takes the full figure as it is).
struct TeacupLevelRow {
    float ratio;
    float minExtent;
    float sharpness;
    bool keepBorders;
    float density;
};
inline constexpr std::array<TeacupLevelRow, 4> teacupLevels{{
    {1.0f, 0.0f, 0.5f, true, 0.0f},
    {0.35f, 0.0f, 0.5f, true, 0.0f},
    {0.04f, 0.1f, 0.3f, true, 16.0f},
    {0.005f, 0.3f, 0.3f, false, 4.0f},
}};

// A node seen from above: the middle and half the width of its widest group, the mean height and
// linear colour of what the picture shows on its top.
struct TopDisc {
    uint32_t node = 0;
    float centreX = 0.0f;
    float centreZ = 0.0f;
    float radius = 0.0f;
    float top = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

// The run of patch records that draws one bin at one level.
struct TeacupRun {
    uint32_t first = 0;
    uint32_t count = 0;
};
using TeacupRuns = std::array<std::array<TeacupRun, kTeacupBins>, kTeacupLevels>;

struct TeacupLevelList {
    std::vector<FigurePatchRecord> records;
    TeacupRuns levels{};

    // Whether every (level, bin) run holds a record.
    bool complete() const;
};

// One record a node from 0 to the largest node of any group (all zero for a node without a
// group); none for a figure without groups. A node's cells that saw no patch leave its top and
// colour at 0.
std::vector<TopDisc> topDiscs(const Figure& figure, const orv::DecodedImage& picture);

// A flat bicubic patch at the disc's top whose edge is its circle, in four quarter arcs, carrying
// the disc's colour as RGB 5:6:5 in all four colour slots and 1 in the last word.
FigurePatchRecord discPatch(const TopDisc& disc);

// The coarsest level: the disc of every node with a radius, appended bin by bin into `list`.
void layDiscs(const std::vector<TopDisc>& discs, TeacupLevelList& list);

// The five levels of `model` (whose full figure, sharpness 0.5, is `full`) and its decoded picture.
TeacupLevelList buildTeacupLevels(const Model& model, const Figure& full, const orv::DecodedImage& picture);

} // namespace zq
