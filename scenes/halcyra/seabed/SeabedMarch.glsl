// The march over the seabed's baked heights that the trace and its coarse start share: include it
// after SeabedShared.glsl, with the height textures, `nearestClamp` and `linearRepeat` declared.
// A ray steps in proportion to its height above the ground, growing with distance, and passes in
// one step over the blocks and regions of ground that lie wholly below it.
#ifndef XK_SEABED_MARCH_GLSL
#define XK_SEABED_MARCH_GLSL

// The coarse trace works out one start for each tile of kStartTile x kStartTile pixels.
const int kStartTile = 4;

// A step goes on by this share of the height above the ground (or a least step growing with
// distance): short enough that rays skimming a steep crest meet it rather than step over it.
const float kReach = 0.25;

const float kHighest = 45.0; // above any ground, relative to the eye's height at most this much
const int kSteps = 160;

// A window's four texels about a point in its cells, gathered in one read: the cell's own texel
// and the next ones along x, along z and along both sit in w, z, x and y. Texel (i, j) wraps
// modulo 1024, so the read is taken at the corner the four share, through a sampler that repeats.
struct Footprint {
    ivec2 texel;
    vec2 f;
    vec2 corner;
};

Footprint footprintAt(vec2 cells) {
    const vec2 base = floor(cells);
    const ivec2 texel = ivec2(base) & 1023;
    return Footprint(texel, cells - base, (vec2(texel) + 1.0) * (1.0 / 1024.0));
}

float bilinear(vec4 q, vec2 f) { return mix(mix(q.w, q.z, f.x), mix(q.x, q.y, f.x), f.y); }

float windowHeight(texture2D heights, vec2 cells) {
    const Footprint p = footprintAt(cells);
    return bilinear(textureGather(sampler2D(heights, linearRepeat), p.corner, 0), p.f);
}

// The bilinear height of a window at a point in its cells, with the highest ground of the block and
// of the region the point lies over, which the footprint's first texel keeps in blue and alpha
// (read at that texel's middle through the nearest sampler, which costs a device that shades on the
// processor less than a fetch by index).
vec3 windowHeightAndBounds(texture2D heights, vec2 cells) {
    const Footprint p = footprintAt(cells);
    const float h = bilinear(textureGather(sampler2D(heights, linearRepeat), p.corner, 0), p.f);
    return vec3(h, texture(sampler2D(heights, nearestClamp), p.corner - 0.5 / 1024.0).ba);
}

// How far inside a window a point in its cells lies: 1 well inside, 0 at its edge, below 0 outside.
float windowInside(vec2 cells, vec2 origin) {
    const vec2 local = cells - origin;
    const vec2 edge = min(local, vec2(1022.0) - local);
    return min(edge.x, edge.y) / 64.0;
}

// The weight of the fine window where both are read: its own heights well inside it, blended into
// the coarse ones across its last 64 cells, nothing outside.
float fineWeight(vec2 fineCells, Windows w) {
    const vec2 fineLocal = fineCells - w.fineOrigin;
    const bool inFine = all(greaterThanEqual(fineLocal, vec2(0.0))) && all(lessThan(fineLocal, vec2(1022.0)));
    return inFine ? clamp(windowInside(fineCells, w.fineOrigin), 0.0, 1.0) : 0.0;
}

// A value of both windows blended by the fine window's weight (see fineWeight).
float blendWindows(float fine, float coarse, float weight) {
    return weight >= 1.0 ? fine : mix(coarse, fine, weight);
}

// The blended height of both windows relative to the eye: the fine window where the point lies well
// inside it, the coarse one beyond, blended across the fine window's last 64 cells.
float blendedHeight(vec2 fineCells, vec2 coarseCells, Windows w) {
    const float weight = fineWeight(fineCells, w);
    const float fine = windowHeight(XK_FINE_HEIGHTS, fineCells);
    const float coarse = windowHeight(XK_COARSE_HEIGHTS, coarseCells);
    return blendWindows(fine, coarse, weight) - w.eyeY;
}

// The ray is cut where it crosses the fine window's borders, so that each stretch reads only the
// windows it needs: the fine one alone well inside it, both blended across its last cells, the
// coarse one alone beyond it.
const int kFineOnly = 0;
const int kBlended = 1;
const int kCoarseOnly = 2;

// A ray's points in both windows' cells, worked out once a pixel: a point at distance t lies at
// cells `from + along * t` of each window, so that a step reads no more of the block.
// For passing over squares of cells (see passOver): which borders the ray leaves by (1 where it
// heads up the cells), the distance a cell takes it across on each axis, a fiftieth of a cell's
// distance along its faster axis, and 1 / dir.y.
struct Ray {
    vec3 dir;
    float fineStep;
    vec2 fineFrom, fineAlong;
    vec2 coarseFrom, coarseAlong;
    Windows windows;
    vec2 ahead;
    vec2 fineAcross, coarseAcross;
    float finePast, coarsePast;
    float perRise;
};

Ray rayThrough(vec3 dir, float fineStep) {
    const vec2 ahead = vec2(greaterThanEqual(dir.xz, vec2(0.0)));
    const vec2 safe = mix(min(dir.xz, vec2(-1e-12)), max(dir.xz, vec2(1e-12)), ahead);
    const float faster = max(max(abs(dir.x), abs(dir.z)), 1e-4);
    return Ray(dir, fineStep, u.eye.xz / fineStep, dir.xz / fineStep, u.eye.xz / kCoarseStep, dir.xz / kCoarseStep,
               windowsOfBlock(), ahead, fineStep / safe, kCoarseStep / safe, 0.02 * fineStep / faster,
               0.02 * kCoarseStep / faster, 1.0 / (dir.y < 0.0 ? dir.y : -1.0));
}

// The ground at distance t along the ray, relative to the eye, with the highest ground of the block
// and the region there; across the blend of the two windows, the height alone (nothing is passed
// over there).
vec3 groundOn(const int stretch, Ray r, float t) {
    if (stretch == kFineOnly)
        return windowHeightAndBounds(fineHeights, r.fineFrom + r.fineAlong * t) - r.windows.eyeY;
    if (stretch == kCoarseOnly)
        return windowHeightAndBounds(coarseHeights, r.coarseFrom + r.coarseAlong * t) - r.windows.eyeY;
    return vec3(blendedHeight(r.fineFrom + r.fineAlong * t, r.coarseFrom + r.coarseAlong * t, r.windows), 1e30, 1e30);
}

// The height alone, which the fine stretch reads in one gather.
float heightOn(const int stretch, Ray r, float t) {
    if (stretch == kFineOnly)
        return windowHeight(fineHeights, r.fineFrom + r.fineAlong * t) - r.windows.eyeY;
    return groundOn(stretch, r, t).x;
}

// Passing over a square of `side` cells whose ground lies wholly below the ray at distance t
// (`y` above the eye, its highest ground `highest`): the ray goes on to just past the square's
// border, or down to that height, whichever comes first. Gives the next point, the farthest point
// surely above the ground and the ray's height above `highest` there; (t, t, 0) when the ray is
// not above the square.
vec3 passOver(Ray r, float t, float y, float highest, vec2 cells, vec2 across, float past, float side) {
    const vec2 reach = ((floor(cells * (1.0 / side)) + r.ahead) * side - cells) * across;
    const float down = r.dir.y < 0.0 ? highest * r.perRise : 1e9;
    const float leave = t + min(reach.x, reach.y);
    const float last = min(leave, down);
    const vec3 over = vec3(min(leave + past, down), last, r.dir.y * last - highest);
    return y > highest ? over : vec3(t, t, 0.0);
}

// How far the ray may go on from distance t without meeting the ground, over the block or the
// region it passes above (see passOver).
vec3 clearOf(const int stretch, Ray r, float t, float y, vec3 ground) {
    if (stretch == kBlended)
        return vec3(t, t, 0.0);
    const bool fine = stretch == kFineOnly;
    const vec2 cells = fine ? r.fineFrom + r.fineAlong * t : r.coarseFrom + r.coarseAlong * t;
    const vec2 across = fine ? r.fineAcross : r.coarseAcross;
    const float past = fine ? r.finePast : r.coarsePast;
    const vec3 block = passOver(r, t, y, ground.y, cells, across, past, 8.0);
    const vec3 region = passOver(r, t, y, ground.z, cells, across, past, 64.0);
    return region.x > block.x ? region : block;
}

// How far the ray from `from` along `along` (both in cells) stays within the square [lo, hi] on
// both axes; 0 when it starts outside.
float leaving(vec2 from, vec2 along, float lo, float hi) {
    if (any(lessThan(from, vec2(lo))) || any(greaterThan(from, vec2(hi))))
        return 0.0;
    const vec2 bound = mix(vec2(lo), vec2(hi), greaterThanEqual(along, vec2(0.0)));
    const vec2 span = abs(along);
    const vec2 reach = vec2(span.x > 1e-9 ? (bound.x - from.x) / along.x : 1e9,
                            span.y > 1e-9 ? (bound.y - from.y) / along.y : 1e9);
    return min(reach.x, reach.y);
}

const int kMarching = 0;
const int kHit = 1;
const int kGone = 2;

// Where a march stands: the point reached and the one before, with their heights above the ground,
// and how far the ray is clear of the ground beyond it (see clearOf).
struct March {
    float t, gap;
    float last, lastGap;
    vec3 clear;
    int steps;
    int state;
};

// Steps on while the next point falls short of `end`, reading the heights of `stretch` raised by
// `lift` for each unit of distance.
// A step over a block or region ends just past its border, so a crossing it finds lies between that
// border and the point reached.
void march(const int stretch, float end, Ray r, inout March m, float lift) {
    // What is clear was worked out on another stretch's heights.
    m.clear = vec3(m.t, m.t, 0.0);
    for (; m.steps < kSteps && m.state == kMarching; ++m.steps) {
        const float regular = m.t + max(kReach * m.gap, 0.01 + 0.004 * m.t);
        const bool over = m.clear.x > regular;
        const float next = over ? m.clear.x : regular;
        if (next >= end)
            break;
        const float y = r.dir.y * next;
        const vec3 ground = groundOn(stretch, r, next) + lift * next;
        const float nextGap = y - ground.x;
        m.last = over ? m.clear.y : m.t;
        m.lastGap = over ? m.clear.z : m.gap;
        m.t = next;
        m.gap = nextGap;
        m.clear = clearOf(stretch, r, next, y, ground);
        m.state = nextGap < 0.0 ? kHit : (r.dir.y > 0.0 && y > kHighest ? kGone : kMarching);
    }
}

// The ends of the three stretches of a ray (see kFineOnly): where the fine window's own heights
// end (its last 64 cells blend into the coarse window's) and where the fine and the coarse windows
// end, along the ray; a half cell kept to spare.
vec3 stretchEnds(Ray r) {
    const vec2 fineFrom = r.fineFrom - r.windows.fineOrigin;
    const float fineEnd = min(leaving(fineFrom, r.fineAlong, 64.5, 957.5), kFar);
    const float blendEnd = clamp(leaving(fineFrom, r.fineAlong, -0.5, 1022.5), fineEnd, kFar);
    const float coarseEnd = min(leaving(r.coarseFrom - r.windows.coarseOrigin, r.coarseAlong, 0.5, 1021.5), kFar);
    return vec3(fineEnd, blendEnd, coarseEnd);
}

// Marches a ray over the three stretches from the state given, the ground raised by `lift` a unit.
void marchAll(Ray r, vec3 ends, inout March m, float lift) {
    march(kFineOnly, ends.x, r, m, lift);
    march(kBlended, ends.y, r, m, lift);
    march(kCoarseOnly, ends.z, r, m, lift);
}

#endif
