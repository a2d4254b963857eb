#version 460
// zqFigureDrawList: after the factors kernel, gathers the patches its groups kept into one list and
// writes the one indexed draw of them, so that the patch draw is a single draw of the patches kept,
// in their order.
//
// The factors kernel's group g listed its kept patches' numbers in slots 256 g on of the group
// lists and their count at g of the group counts. One group of 256 threads walks the groups in
// order, each thread moving one number, so the list's order never depends on how the factors
// kernel's groups were scheduled.

layout(local_size_x = 256) in;

// The factors kernel's group.
const uint kGroup = 256u;

layout(std430, binding = 0) readonly buffer FigureListSize { uint totalPatches; } listSize;
layout(std430, binding = 1) readonly buffer FigureGroupLists { uint groupLists[]; };
layout(std430, binding = 2) readonly buffer FigureGroupCounts { uint groupCounts[]; };
layout(std430, binding = 3) writeonly buffer FigureDrawnPatches { uint drawnPatches[]; };
// The draw: index count, instance count, first index, vertex offset, first instance.
layout(std430, binding = 4) writeonly buffer FigureDraw { uint drawWords[]; };

void main() {
    uint local = gl_LocalInvocationID.x;
    uint groups = (listSize.totalPatches + kGroup - 1u) / kGroup;
    uint listed = 0u;
    for (uint g = 0u; g < groups; ++g) {
        uint count = groupCounts[g];
        if (local < count)
            drawnPatches[listed + local] = groupLists[g * kGroup + local];
        listed += count;
    }
    if (local == 0u) {
        drawWords[0] = listed;
        drawWords[1] = 1u;
        drawWords[2] = 0u;
        drawWords[3] = 0u;
        drawWords[4] = 0u;
    }
}
