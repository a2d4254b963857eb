#version 460
// zqFigureDrawList: after the factors kernel, gathers the patches its groups kept into one list, in
// their order, and writes the indexed draws of that list: consecutive slices of it, each holding no
// more cut vertices than one draw may.
//
// The factors kernel's group g listed its kept patches' numbers in slots 256 g on of the group
// lists and their count at g of the group counts. One group of 256 threads walks the groups in
// order, each thread moving one number, so the list's order never depends on how the factors
// kernel's groups were scheduled.
//
// Software graphics gather all the vertices a draw's patches are cut into in one list numbered with
// 16 bits, and a draw cut into more loses patches whole and joins others' vertices into stray
// triangles: near figures cut finely on a large picture reach that. So each patch's vertices are
// counted from its factors (each rounded up to the even count of segments the spacing cuts: the
// inner grid's points, then one a segment of each edge round it), and a patch goes to the draw that
// its first vertex's place in the whole list falls in, in slices of `perDraw` vertices: a draw then
// holds less than `perDraw` and one patch's vertices, which the path keeps within the numbers. A list
// longer than all the draws puts the rest into the last one.

layout(local_size_x = 256) in;

// The factors kernel's group, and the most draws, one a thread.
const uint kGroup = 256u;
const uint kNoPatch = 0xFFFFFFFFu;

layout(std430, binding = 0) readonly buffer FigureListSize {
    uint totalPatches;
    uint draws;   // the draw records the path draws, at most kGroup
    uint perDraw; // the vertices of the list that each draw's slice spans
    float level;  // the largest factor
} listSize;
layout(std430, binding = 1) readonly buffer FigureGroupLists { uint groupLists[]; };
layout(std430, binding = 2) readonly buffer FigureGroupCounts { uint groupCounts[]; };
layout(std430, binding = 3) writeonly buffer FigureDrawnPatches { uint drawnPatches[]; };
// The draws, five words each: index count, instance count, first index, vertex offset, first instance.
layout(std430, binding = 4) writeonly buffer FigureDraw { uint drawWords[]; };
layout(std430, binding = 5) readonly buffer FigureFactors { uint factorWords[]; };

shared uint vertices[kGroup];
shared uint drawOf[kGroup];
shared uint firstOf[kGroup];

// The segments an edge with factor f is cut into: f held to [1, level], rounded up to even.
float segments(float f) {
    return 2.0 * ceil(clamp(f, 1.0, listSize.level) * 0.5);
}

uint verticesOf(uint outputPatch) {
    vec2 outer01 = unpackHalf2x16(factorWords[3u * outputPatch]);
    vec2 outer23 = unpackHalf2x16(factorWords[3u * outputPatch + 1u]);
    vec2 inner = unpackHalf2x16(factorWords[3u * outputPatch + 2u]);
    float grid = (segments(inner.x) - 1.0) * (segments(inner.y) - 1.0);
    float edges = segments(outer01.x) + segments(outer01.y) + segments(outer23.x) + segments(outer23.y);
    return uint(grid + edges);
}

void main() {
    uint local = gl_LocalInvocationID.x;
    uint draws = min(max(listSize.draws, 1u), kGroup);
    uint perDraw = max(listSize.perDraw, 1u);
    firstOf[local] = local == 0u ? 0u : kNoPatch;
    uint groups = (listSize.totalPatches + kGroup - 1u) / kGroup;
    uint listed = 0u;
    uint before = 0u;   // the vertices of the patches listed before this group's
    uint lastDraw = 0u; // the draw of the last patch listed before them
    for (uint g = 0u; g < groups; ++g) {
        uint count = groupCounts[g];
        uint mine = 0u;
        if (local < count) {
            uint kept = groupLists[g * kGroup + local];
            drawnPatches[listed + local] = kept;
            mine = verticesOf(kept);
        }
        // The vertices up to and including each thread's patch, summed in steps of 1, 2, 4 ...
        vertices[local] = mine;
        barrier();
        for (uint step = 1u; step < kGroup; step <<= 1) {
            uint add = local >= step ? vertices[local - step] : 0u;
            barrier();
            vertices[local] += add;
            barrier();
        }
        uint at = before + vertices[local] - mine;
        drawOf[local] = min(at / perDraw, draws - 1u);
        barrier();
        if (local < count) {
            uint previous = local == 0u ? lastDraw : drawOf[local - 1u];
            for (uint d = previous + 1u; d <= drawOf[local]; ++d)
                firstOf[d] = listed + local;
        }
        before += vertices[kGroup - 1u];
        lastDraw = count != 0u ? drawOf[count - 1u] : lastDraw;
        listed += count;
        barrier();
    }
    if (local < draws) {
        uint first = firstOf[local] == kNoPatch ? listed : firstOf[local];
        uint next = local + 1u < draws && firstOf[local + 1u] != kNoPatch ? firstOf[local + 1u] : listed;
        drawWords[5u * local] = next - first;
        drawWords[5u * local + 1u] = 1u;
        drawWords[5u * local + 2u] = first;
        drawWords[5u * local + 3u] = 0u;
        drawWords[5u * local + 4u] = 0u;
    }
}
