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
// of many patches a few pixels across would otherwise cost as much as near ones); and so does a
// patch cut into its fewest triangles when none of them holds a pixel centre, unless the view says
// it tells of a smaller picture than the one drawn.
//
// The patch draw sends only the patches kept. Each group of kGroup threads lists the numbers of its
// kept patches, in order, in its own kGroup slots of the group lists, from slot kGroup times the
// group's number on, and their count at the group's number of the group counts; zqFigureDrawList
// then gathers them into one list in their order, however the groups were scheduled.

// The group that zqFigureDrawList and the path count on (FigurePath.cpp).
const uint kGroup = 256u;
layout(local_size_x = 256) in;

#define FIGURE_RANGES_BINDING 4
#include "scenes/quellis/figures/FigurePatch.glsl"

layout(std430, binding = 3) writeonly buffer FigureFactors { uint factorWords[]; };
layout(std430, binding = 5) writeonly buffer FigureGroupLists { uint groupLists[]; };
layout(std430, binding = 6) writeonly buffer FigureGroupCounts { uint groupCounts[]; };

// A thread's 1 when its patch is kept, then how many of the group's threads before it keep theirs.
shared uint keptBefore[kGroup];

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

// The side of the line from a to b that p lies on, times the line's length: positive on the left.
float sideOf(vec2 a, vec2 b, vec2 p) {
    vec2 along = b - a;
    vec2 to = p - a;
    return along.x * to.y - along.y * to.x;
}

// Whether p lies in the triangle whose edges, walked round it either way, leave p on the sides
// `sides`, or within `room` of them.
bool withinEdges(vec3 sides, vec3 room) {
    return all(greaterThanEqual(sides, -room)) || all(lessThanEqual(sides, room));
}

// kSnapRoom times at least the length from a to b, without a square root.
float roomOf(vec2 a, vec2 b) {
    vec2 along = abs(b - a);
    return kSnapRoom * (along.x + along.y);
}

// Whether p lies in one of the four triangles with corners among a, b, c and d, the corners of a
// cell in the order round it: whichever diagonal the tessellator cuts the cell along, its two
// triangles are among them.
bool nearCell(vec2 a, vec2 b, vec2 c, vec2 d, vec2 p) {
    float ab = sideOf(a, b, p), bc = sideOf(b, c, p), cd = sideOf(c, d, p), da = sideOf(d, a, p);
    float ac = sideOf(a, c, p), bd = sideOf(b, d, p);
    float roomAb = roomOf(a, b), roomBc = roomOf(b, c), roomCd = roomOf(c, d), roomDa = roomOf(d, a);
    float roomAc = roomOf(a, c), roomBd = roomOf(b, d);
    return withinEdges(vec3(ab, bc, -ac), vec3(roomAb, roomBc, roomAc)) ||
           withinEdges(vec3(ac, cd, da), vec3(roomAc, roomCd, roomDa)) ||
           withinEdges(vec3(ab, bd, da), vec3(roomAb, roomBd, roomDa)) ||
           withinEdges(vec3(bc, cd, -bd), vec3(roomBc, roomCd, roomBd));
}

float factorOf(float pixels) {
    float level = max(figureView.level, 1.0);
    float wanted = pixels / kPixelsPerSegment;
    // Also where the length is not a number or beyond all bounds.
    return wanted >= 1.0 ? (wanted <= level ? wanted : level) : (wanted < 1.0 ? 1.0 : level);
}

// The output patch's three words of factors; all 0 when it is dropped.
uvec3 factorsOf(uint outputPatch) {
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

    if (outside != 0u || noCentre)
        return uvec3(0u);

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

    // Cut no finer than 2 anywhere, the patch is drawn as the eight triangles of its points at u and
    // v of 0, 1/2 and 1 (the patch vertex function's points: the corners, the edges' middles from
    // their four points alone, and the middle). Where no pixel centre lies in any of them, the patch
    // would draw nothing at all: far figures' patches are mostly such, a pixel or two across.
    if (!anyBehind && max(inner0, inner1) <= 2.0 && figureView.toldSmaller == 0u) {
        vec3 middles[5] = vec3[5](figureEdgePoint(points.q[0], points.q[1], points.q[2], points.q[3], 0.5),
                                  figureEdgePoint(points.q[0], points.q[4], points.q[8], points.q[12], 0.5),
                                  figureEvaluate(points, 0.5, 0.5).position,
                                  figureEdgePoint(points.q[3], points.q[7], points.q[11], points.q[15], 0.5),
                                  figureEdgePoint(points.q[12], points.q[13], points.q[14], points.q[15], 0.5));
        vec2 grid[9];
        grid[0] = screen[0];
        grid[2] = screen[3];
        grid[6] = screen[12];
        grid[8] = screen[15];
        const uint middleAt[5] = uint[5](1u, 3u, 4u, 5u, 7u);
        for (uint i = 0u; i < 5u; ++i) {
            precise vec4 clip = toClip * vec4(middles[i], 1.0);
            grid[middleAt[i]] = (clip.xy / clip.w) * halfSize;
        }
        vec2 gridLow = grid[0], gridHigh = grid[0];
        for (uint i = 1u; i < 9u; ++i) {
            gridLow = min(gridLow, grid[i]);
            gridHigh = max(gridHigh, grid[i]);
        }
        vec2 firstCentre = ceil(gridLow + halfSize - 0.5 - kSnapRoom);
        vec2 lastCentre = floor(gridHigh + halfSize - 0.5 + kSnapRoom);
        vec2 centres = max(lastCentre - firstCentre + 1.0, vec2(0.0));
        // At most two by two centres are looked at; a patch whose box holds more is drawn.
        bool covered = centres.x > 2.0 || centres.y > 2.0;
        for (uint k = 0u; k < 4u; ++k) {
            vec2 along = vec2(float(k & 1u), float(k >> 1));
            vec2 centre = firstCentre + along + 0.5 - halfSize;
            bool inBox = all(lessThan(along, centres));
            covered = covered ||
                      (inBox && (nearCell(grid[0], grid[1], grid[4], grid[3], centre) ||
                                 nearCell(grid[1], grid[2], grid[5], grid[4], centre) ||
                                 nearCell(grid[3], grid[4], grid[7], grid[6], centre) ||
                                 nearCell(grid[4], grid[5], grid[8], grid[7], centre)));
        }
        if (!covered)
            return uvec3(0u);
    }
    return uvec3(packHalf2x16(vec2(outer0, outer1)), packHalf2x16(vec2(outer2, outer3)),
                 packHalf2x16(vec2(inner0, inner1)));
}

void main() {
    uint outputPatch = gl_GlobalInvocationID.x;
    uint local = gl_LocalInvocationID.x;
    // Every thread of the group meets at the barriers, those past the frame's patches too.
    bool listed = outputPatch < figureView.totalPatches;
    uvec3 factors = listed ? factorsOf(outputPatch) : uvec3(0u);
    if (listed) {
        factorWords[3u * outputPatch] = factors.x;
        factorWords[3u * outputPatch + 1u] = factors.y;
        factorWords[3u * outputPatch + 2u] = factors.z;
    }
    // A kept patch's factors are all at least 1; a dropped one's all 0.
    bool kept = factors.x != 0u;
    keptBefore[local] = kept ? 1u : 0u;
    barrier();
    uint first = gl_WorkGroupID.x * kGroup;
    if (local == 0u) {
        uint count = 0u;
        for (uint i = 0u; i < kGroup; ++i) {
            uint keeps = keptBefore[i];
            keptBefore[i] = count;
            count += keeps;
        }
        groupCounts[gl_WorkGroupID.x] = count;
    }
    barrier();
    if (kept)
        groupLists[first + keptBefore[local]] = outputPatch;
}
