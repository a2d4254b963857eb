// What the factors kernel and the patch vertex function share: the records of the figure path
// (laid out as scenes/quellis/figures/FigureRecords.h lays them out), the search for an output
// patch's run, the projection of a control point, and the evaluation of a bicubic patch.
//
// Both read the view block at buffer 0, the patches at 1 and the instances at 2; the includer
// names the binding of the ranges as FIGURE_RANGES_BINDING before including this file.
//
// Neighbouring patches share the four control points of their common edge. So that they meet
// without a crack, a point on an edge is worked out from that edge's four points alone, in an order
// that does not depend on which of the two patches asks or which way it runs the edge, and the
// sums are kept `precise` so that no compiler fuses them differently in the two places.

#ifndef FIGURE_RANGES_BINDING
#error "FIGURE_RANGES_BINDING names the binding of the range records"
#endif

layout(std430, binding = 0) readonly buffer FigureViewBlock {
    mat4 matrix;       // the instances' space to clip space
    uint scene64[8];
    float width;       // the picture, in pixels
    float height;
    float level;       // the largest tessellation level
    uint scene108;
    uint totalPatches; // output patches this frame
    uint scene116;
    uint one;
    uint rangeCount;
    uint scene128[19];
    uint toldSmaller;  // 1 when width and height are smaller than the picture drawn
} figureView;

// The records are read four words at a time: the graphics fetch a record's values one at a time
// for each vertex, and a read of four costs little more than a read of one.
struct FigurePatchRecord {
    vec4 points[12]; // 16 points of three floats, row r and column c at 4r + c; u along the columns,
                     // v down the rows
    vec4 uv[2];      // (u, v) at the points (0,0), (0,3), then (3,3) and (3,0)
    uvec4 words;     // the scene's own
};

struct FigureInstance {
    mat4 transform;  // the model's space to the instances' space
    vec4 color[3];   // a colour matrix's rows, the offsets last
};

struct FigureRange {
    uint firstOutput;
    uint firstSource;
    uint instance;
    uint word;
};

layout(std430, binding = 1) readonly buffer FigurePatches { FigurePatchRecord figurePatches[]; };
layout(std430, binding = 2) readonly buffer FigureInstances { FigureInstance figureInstances[]; };
layout(std430, binding = FIGURE_RANGES_BINDING) readonly buffer FigureRanges {
    uvec4 figureRangeWords[]; // a FigureRange's four words in its order
};

// The run an output patch belongs to: the last range that starts at or before it.
uint figureRangeOf(uint outputPatch) {
    uint low = 0u;
    uint high = max(figureView.rangeCount, 1u) - 1u;
    while (low < high) {
        uint middle = (low + high + 1u) >> 1;
        if (figureRangeWords[middle].x <= outputPatch)
            low = middle;
        else
            high = middle - 1u;
    }
    return low;
}

FigureRange figureRange(uint index) {
    uvec4 words = figureRangeWords[index];
    return FigureRange(words.x, words.y, words.z, words.w);
}

// The instance a record of a run is drawn with, from the record's first word. A run whose word is
// all ones spans the instances that follow its own: each record's first word says how many on its
// instance lies.
uint figureInstanceOf(FigureRange range, uint firstWord) {
    return range.word == 0xFFFFFFFFu ? range.instance + firstWord : range.instance;
}

// The four Bernstein weights of t and their derivatives.
vec4 figureWeights(float t) {
    precise float s = 1.0 - t;
    return vec4(s * s * s, 3.0 * t * s * s, 3.0 * t * t * s, t * t * t);
}

vec4 figureSlopes(float t) {
    precise float s = 1.0 - t;
    return vec4(-3.0 * s * s, 3.0 * s * s - 6.0 * t * s, 6.0 * t * s - 3.0 * t * t, 3.0 * t * t);
}

// Σ weights[i] q[i].
vec3 figureBlend(vec4 w, vec3 q0, vec3 q1, vec3 q2, vec3 q3) {
    precise vec3 sum = w.x * q0 + w.y * q1 + w.z * q2 + w.w * q3;
    return sum;
}

// The point at t of the cubic curve q0 .. q3, the same bits from either end: measured from the
// end nearer the point, by the larger of t and 1 - t (the tessellator places an edge's vertices
// at x and exactly 1 - x, so both patches find the same larger one), and summed in an order that
// a swap of the ends does not change.
vec3 figureEdgePoint(vec3 q0, vec3 q1, vec3 q2, vec3 q3, float t) {
    bool fromStart = t < 0.5;
    precise float big = fromStart ? 1.0 - t : t;
    precise float small = 1.0 - big;
    vec3 near = fromStart ? q0 : q3;
    vec3 nearNext = fromStart ? q1 : q2;
    vec3 farNext = fromStart ? q2 : q1;
    vec3 far = fromStart ? q3 : q0;
    precise float bigSquare = big * big;
    precise float smallSquare = small * small;
    precise vec3 ends = (bigSquare * big) * near + (smallSquare * small) * far;
    precise vec3 inner = (3.0 * bigSquare * small) * nearNext + (3.0 * big * smallSquare) * farNext;
    precise vec3 point = ends + inner;
    return point;
}

// A patch's sixteen control points, read from its record once.
struct FigurePoints {
    vec3 q[16];
};

FigurePoints figurePoints(uint record) {
    FigurePoints points;
    // Three wide reads hold four points.
    for (uint i = 0u; i < 4u; ++i) {
        vec4 a = figurePatches[record].points[3u * i];
        vec4 b = figurePatches[record].points[3u * i + 1u];
        vec4 c = figurePatches[record].points[3u * i + 2u];
        points.q[4u * i] = a.xyz;
        points.q[4u * i + 1u] = vec3(a.w, b.xy);
        points.q[4u * i + 2u] = vec3(b.zw, c.x);
        points.q[4u * i + 3u] = c.yzw;
    }
    return points;
}

struct FigureSample {
    vec3 position; // in the model's space
    vec3 alongU;   // the derivatives by u and by v
    vec3 alongV;
};

// The patch at (u, v) with its derivatives, as the figure builder's own evaluation works it out.
FigureSample figureEvaluate(FigurePoints points, float u, float v) {
    vec4 wu = figureWeights(u);
    vec4 wv = figureWeights(v);
    vec4 du = figureSlopes(u);
    vec4 dv = figureSlopes(v);
    vec3 rows[4];
    vec3 rowSlopes[4];
    for (uint r = 0u; r < 4u; ++r) {
        vec3 q0 = points.q[4u * r];
        vec3 q1 = points.q[4u * r + 1u];
        vec3 q2 = points.q[4u * r + 2u];
        vec3 q3 = points.q[4u * r + 3u];
        rows[r] = figureBlend(wu, q0, q1, q2, q3);
        rowSlopes[r] = figureBlend(du, q0, q1, q2, q3);
    }
    FigureSample result;
    result.position = figureBlend(wv, rows[0], rows[1], rows[2], rows[3]);
    result.alongU = figureBlend(wv, rowSlopes[0], rowSlopes[1], rowSlopes[2], rowSlopes[3]);
    result.alongV = figureBlend(dv, rows[0], rows[1], rows[2], rows[3]);
    return result;
}

// The position of a tessellated vertex: on an edge from that edge's four points alone, inside
// from all sixteen. Each edge's point is worked out and the right one chosen, so that the points
// are only ever named by constants (a chosen index would make every read a search).
vec3 figurePosition(FigurePoints points, float u, float v, vec3 inside) {
    vec3 first = v == 0.0 ? figureEdgePoint(points.q[0], points.q[1], points.q[2], points.q[3], u)
                          : figureEdgePoint(points.q[12], points.q[13], points.q[14], points.q[15], u);
    vec3 side = u == 0.0 ? figureEdgePoint(points.q[0], points.q[4], points.q[8], points.q[12], v)
                         : figureEdgePoint(points.q[3], points.q[7], points.q[11], points.q[15], v);
    return v == 0.0 || v == 1.0 ? first : (u == 0.0 || u == 1.0 ? side : inside);
}

// A model point in the instances' space and in clip space.
vec3 figurePlaced(mat4 transform, vec3 point) {
    precise vec4 placed = transform * vec4(point, 1.0);
    return placed.xyz;
}

vec4 figureClip(vec3 placed) {
    precise vec4 clip = figureView.matrix * vec4(placed, 1.0);
    return clip;
}
