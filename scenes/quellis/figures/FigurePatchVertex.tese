#version 460
#extension GL_GOOGLE_include_directive : require
// zqFigurePatchVertex: places each vertex the tessellator makes on a figure's bicubic patch. The
// output patch's number arrives from the built-in stages; its run names the source record and the
// instance. Vertices on an edge come from that edge's four control points alone, so neighbouring
// patches, cut alike by the factors kernel, meet without cracks.

layout(quads, fractional_even_spacing, ccw) in;
layout(location = 0) in uint patchNumber[];

#define FIGURE_RANGES_BINDING 3
#include "scenes/quellis/figures/FigurePatch.glsl"

#define FIGURE_VARYING out
#include "scenes/quellis/figures/FigureVaryings.glsl"

// The unit normal from two tangents, or false where they are parallel.
bool unitNormal(vec3 alongU, vec3 alongV, out vec3 normal) {
    vec3 n = cross(alongU, alongV);
    float length2 = dot(n, n);
    normal = length2 > 1e-24 ? n * inversesqrt(length2) : vec3(0.0);
    return length2 > 1e-24;
}

void main() {
    uint outputPatch = patchNumber[0];
    FigureRange range = figureRange(figureRangeOf(outputPatch));
    uint record = range.firstSource + (outputPatch - range.firstOutput);
    uvec4 words = figurePatches[record].words;
    uint instanceIndex = figureInstanceOf(range, words.x);
    FigureInstance instance = figureInstances[instanceIndex];
    float u = gl_TessCoord.x;
    float v = gl_TessCoord.y;

    FigurePoints points = figurePoints(record);
    FigureSample here = figureEvaluate(points, u, v);
    vec3 point = figurePosition(points, u, v, here.position);
    vec3 placed = figurePlaced(instance.transform, point);

    // The tangents placed, so the normal follows any scale or mirroring of the instance.
    mat3 linear = mat3(instance.transform);
    vec3 normal;
    if (!unitNormal(linear * here.alongU, linear * here.alongV, normal)) {
        // A collapsed edge or corner: the tangent plane a little way in stands for it.
        FigureSample inward = figureEvaluate(points, 0.998 * u + 0.001, 0.998 * v + 0.001);
        unitNormal(linear * inward.alongU, linear * inward.alongV, normal);
    }

    vec4 uvFirst = figurePatches[record].uv[0];
    vec4 uvLast = figurePatches[record].uv[1];
    vec2 uvStart = mix(uvFirst.xy, uvFirst.zw, u);
    vec2 uvEnd = mix(uvLast.zw, uvLast.xy, u);

    figureSpot = placed;
    figureNormal = normal;
    vec2 uv = mix(uvStart, uvEnd, v);
    figureU = uv.x;
    figureV = uv.y;
    figureInstance = instanceIndex;
    figureRangeWord = range.word;
    figureWords = words;
    figureColor = instance.color;
    figureScale = length(linear[0]);
    gl_Position = figureClip(placed);
}
