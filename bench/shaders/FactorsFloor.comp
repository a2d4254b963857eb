#version 460
#extension GL_GOOGLE_include_directive : require
// The floor under the factors kernel: the same bindings, the same search for each output patch's
// run and the same 12 bytes written, without projecting a single control point.

layout(local_size_x = 64) in;

#define FIGURE_RANGES_BINDING 4
#include "scenes/quellis/figures/FigurePatch.glsl"

layout(std430, binding = 3) writeonly buffer FigureFactors { uint factorWords[]; };

void main() {
    uint outputPatch = gl_GlobalInvocationID.x;
    if (outputPatch >= figureView.totalPatches)
        return;
    FigureRange range = figureRange(figureRangeOf(outputPatch));
    uint record = range.firstSource + (outputPatch - range.firstOutput);
    float level = min(figureView.level, float(2u + (record & 7u)) + figureInstances[range.instance].transform[0][0]);
    uint word = packHalf2x16(vec2(level));
    factorWords[3u * outputPatch] = word;
    factorWords[3u * outputPatch + 1u] = word;
    factorWords[3u * outputPatch + 2u] = word;
}
