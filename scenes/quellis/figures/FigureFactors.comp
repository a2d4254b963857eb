#version 460
#extension GL_GOOGLE_include_directive : require
// zqFigureFactors: how finely each output patch of the frame's figures is cut. One thread an output
// patch writes its six tessellation factors as half floats, two to a word, the first in the low
// half: outer 0 to 3 on the edges u = 0, v = 0, u = 1 and v = 1, then inner 0 (across u) and
// inner 1 (across v).
//
// An edge's factor follows the length on screen of its control polygon, about one segment each
// kPixelsPerSegment pixels, held to [1, level]; it is worked out from that edge's four control
// points alone, in an order that reversing the edge does not change, so the two patches on either
// side of an edge always cut it alike. An edge that reaches behind the eye takes the level. A patch
// whose control points all lie outside one side of the view (so the patch does too) gets 0
// everywhere, and the tessellator drops it; so does a patch whose control points' box on the screen
// holds no pixel centre, since the patch, inside their hull, cannot cover one either (far figures
// of many patches a few pixels across would otherwise cost as much as near ones).

layout(local_size_x = 64) in;

#define FIGURE_RANGES_BINDING 4
#include "scenes/quellis/figures/FigurePatch.glsl"

layout(std430, binding = 3) writeonly buffer FigureFactors { uint factorWords[]; };

const float kPixelsPerSegment = 10.0;
const float kNearestW = 1e-5;
// Room, in pixels, for the rasterizer's snapping and the two stages' rounding.
const float kSnapRoom = 1.0 / 64.0;

vec2 screen[16];
bool behind[16];

// The pixels the control polygon q0 q1 q2 q3 spans, summed the same way from either end.
float polygonPixels(uint a, uint b, uint c, uint d) {
    if (behind[a] || behind[b] || behind[c] || behind[d])
        return 1e30;
    precise float ends = distance(screen[a], screen[b]) + distance(screen[c], screen[d]);
    precise float total = ends + distance(screen[b], screen[c]);
    return total;
}

float factorOf(float pixels) {
    float level = max(figureView.level, 1.0);
    float wanted = pixels / kPixelsPerSegment;
    // Also where the length is not a number or beyond all bounds.
    return wanted >= 1.0 ? (wanted <= level ? wanted : level) : (wanted < 1.0 ? 1.0 : level);
}

void main() {
    uint outputPatch = gl_GlobalInvocationID.x;
    if (outputPatch >= figureView.totalPatches)
        return;
    FigureRange range = figureRange(figureRangeOf(outputPatch));
    uint record = range.firstSource + (outputPatch - range.firstOutput);
    uint instance = figureInstanceOf(range, figurePatches[record].words.x);
    // One matrix from the model to clip space: the same for every patch of the instance.
    precise mat4 toClip = figureView.matrix * figureInstances[instance].transform;
    FigurePoints points = figurePoints(record);

    // Outside a side of the view when every point is: -w < x < w, -w < y < w, 0 < z < w.
    uint outside = 63u;
    vec2 halfSize = 0.5 * vec2(figureView.width, figureView.height);
    for (uint i = 0u; i < 16u; ++i) {
        precise vec4 clip = toClip * vec4(points.q[i], 1.0);
        uint sides = (clip.x < -clip.w ? 1u : 0u) | (clip.x > clip.w ? 2u : 0u) | (clip.y < -clip.w ? 4u : 0u) |
                     (clip.y > clip.w ? 8u : 0u) | (clip.z < 0.0 ? 16u : 0u) | (clip.z > clip.w ? 32u : 0u);
        outside &= sides;
        behind[i] = !(clip.w > kNearestW);
        screen[i] = behind[i] ? vec2(0.0) : (clip.xy / clip.w) * halfSize;
    }

    bool anyBehind = false;
    vec2 low = vec2(1e30), high = vec2(-1e30);
    for (uint i = 0u; i < 16u; ++i) {
        anyBehind = anyBehind || behind[i];
        low = min(low, screen[i]);
        high = max(high, screen[i]);
    }
    // Pixel centres lie at whole numbers plus a half from the picture's corner.
    vec2 first = ceil(low + halfSize - 0.5 - kSnapRoom);
    vec2 last = floor(high + halfSize - 0.5 + kSnapRoom);
    bool noCentre = !anyBehind && (last.x < first.x || last.y < first.y);

    uint base = 3u * outputPatch;
    if (outside != 0u || noCentre) {
        factorWords[base] = 0u;
        factorWords[base + 1u] = 0u;
        factorWords[base + 2u] = 0u;
        return;
    }

    float outer0 = factorOf(polygonPixels(0u, 4u, 8u, 12u));
    float outer1 = factorOf(polygonPixels(0u, 1u, 2u, 3u));
    float outer2 = factorOf(polygonPixels(3u, 7u, 11u, 15u));
    float outer3 = factorOf(polygonPixels(12u, 13u, 14u, 15u));
    // Inside, the longest row (cut across u) and the longest column (across v), edges included.
    float inner0 = max(outer1, outer3);
    float inner1 = max(outer0, outer2);
    for (uint k = 1u; k < 3u; ++k) {
        inner0 = max(inner0, factorOf(polygonPixels(4u * k, 4u * k + 1u, 4u * k + 2u, 4u * k + 3u)));
        inner1 = max(inner1, factorOf(polygonPixels(k, k + 4u, k + 8u, k + 12u)));
    }
    factorWords[base] = packHalf2x16(vec2(outer0, outer1));
    factorWords[base + 1u] = packHalf2x16(vec2(outer2, outer3));
    factorWords[base + 2u] = packHalf2x16(vec2(inner0, inner1));
}
