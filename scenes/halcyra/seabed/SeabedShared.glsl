// What the seabed's passes share: the block the processor writes (SeabedUniforms, 112 bytes), the
// camera's projection, the heights read back from the two baked windows, the light and the water.
// Include it after defining XK_SEABED_BLOCK_BINDING to the stage's buffer slot 0, or, in a
// full-screen pass drawn with xkSeabedCornersVertex, XK_SEABED_BLOCK_FROM_CORNERS.
#ifndef XK_SEABED_SHARED_GLSL
#define XK_SEABED_SHARED_GLSL

#ifdef XK_SEABED_BLOCK_BINDING
layout(std430, binding = XK_SEABED_BLOCK_BINDING) readonly buffer SeabedBlock {
    vec2 size;       // the working size in pixels
    float focal;     // the focal length in working pixels
    float fineStep;  // the fine window's cell
    vec3 right;
    float swayPhase;
    vec3 up;
    float lineWidth; // an ink line's width in working pixels
    vec3 forward;
    float focalScale; // 1440 / working height
    vec3 eye;
    float unused0;
    vec2 fineOrigin;   // the windows' first cells
    vec2 coarseOrigin;
    vec2 shadowOrigin; // the shadow map's corner, relative to the eye
    vec2 unused1;
} u;

// The block's 28 values as seven vectors, for the corners of a full-screen pass to hand on to every
// pixel unchanged (see XK_SEABED_BLOCK_FROM_CORNERS).
void packSeabedBlock(out vec4 values[7]) {
    values[0] = vec4(u.size, u.focal, u.fineStep);
    values[1] = vec4(u.right, u.swayPhase);
    values[2] = vec4(u.up, u.lineWidth);
    values[3] = vec4(u.forward, u.focalScale);
    values[4] = vec4(u.eye, u.unused0);
    values[5] = vec4(u.fineOrigin, u.coarseOrigin);
    values[6] = vec4(u.shadowOrigin, u.unused1);
}
#elif defined(XK_SEABED_BLOCK_FROM_CORNERS)
// A full-screen pass takes the block from its corners (SeabedCorners.vert) as flat inputs, which
// cost nothing a pixel, where a device that shades on the processor fetches each value of a buffer
// again, lane by lane, at every pixel.
layout(location = 0) flat in vec4 seabedBlock[7];

struct SeabedValues {
    vec2 size;
    float focal;
    float fineStep;
    vec3 right;
    float swayPhase;
    vec3 up;
    float lineWidth;
    vec3 forward;
    float focalScale;
    vec3 eye;
    float unused0;
    vec2 fineOrigin;
    vec2 coarseOrigin;
    vec2 shadowOrigin;
    vec2 unused1;
};

// The block unpacked as packSeabedBlock packed it.
SeabedValues seabedValues() {
    return SeabedValues(seabedBlock[0].xy, seabedBlock[0].z, seabedBlock[0].w, seabedBlock[1].xyz, seabedBlock[1].w,
                        seabedBlock[2].xyz, seabedBlock[2].w, seabedBlock[3].xyz, seabedBlock[3].w, seabedBlock[4].xyz,
                        seabedBlock[4].w, seabedBlock[5].xy, seabedBlock[5].zw, seabedBlock[6].xy, seabedBlock[6].zw);
}
#define u seabedValues()
#endif

const float kNear = 0.05;
const float kCoarseStep = 0.4;
const float kShadowSpan = 36.0; // units across the shadow map
const float kFar = 170.0;       // nothing is traced farther than this
// Toward the light, which falls along (0.2507, -0.9426, 0.2206).
const vec3 kToLight = vec3(-0.2506903, 0.9425957, -0.2206075);

// A point relative to the eye in clip space (which runs up the picture, while pixel rows run down):
// x right, y up, depth 1 - near / distance ahead, so that the traced seabed can write the same depth.
vec4 projectPoint(vec3 p) {
    const vec3 c = vec3(dot(p, u.right), dot(p, u.up), dot(p, u.forward));
    return vec4(c.x * 2.0 * u.focal / u.size.x, c.y * 2.0 * u.focal / u.size.y, c.z - kNear, c.z);
}

// Clip space's x and y (divided) as working pixels, rows down from the top; and back.
vec2 clipToPixels(vec2 ndc) { return vec2(ndc.x + 1.0, 1.0 - ndc.y) * 0.5 * u.size; }
vec2 pixelsToClip(vec2 p) { return vec2(p.x / u.size.x * 2.0 - 1.0, 1.0 - p.y / u.size.y * 2.0); }

// The camera as a pass works with it, from as few values of the block as it can: a device that
// shades on the processor fetches each value of the block again for every pixel or corner. The
// focal length and the line width follow from the working size by the processor's rules, and the
// camera stays level, so that its right is its forward direction turned about the vertical.
struct View {
    vec2 size;       // the working size in pixels
    float focal;     // the focal length in working pixels
    float lineWidth; // an ink line's width in working pixels
    vec3 right, up, forward;
};

View viewOf(vec2 size, vec3 forward) {
    View v;
    v.size = size;
    v.focal = sqrt(size.x * size.y * 16.0 / 9.0) * 1.1;
    v.lineWidth = max(1.0, 2.0 * size.y / 1440.0);
    v.forward = forward;
    const vec2 across = vec2(-forward.z, forward.x);
    const float length2 = dot(across, across);
    v.right = vec3(across.x, 0.0, across.y) * (length2 < 1e-24 ? 1e12 : inversesqrt(length2));
    v.up = cross(v.right, forward);
    return v;
}

// projectPoint, clipToPixels and pixelsToClip for a view worked out once.
vec4 projectPoint(vec3 p, View v) {
    const vec3 c = vec3(dot(p, v.right), dot(p, v.up), dot(p, v.forward));
    return vec4(c.x * 2.0 * v.focal / v.size.x, c.y * 2.0 * v.focal / v.size.y, c.z - kNear, c.z);
}
vec2 clipToPixels(vec2 ndc, View v) { return vec2(ndc.x + 1.0, 1.0 - ndc.y) * 0.5 * v.size; }
vec2 pixelsToClip(vec2 p, View v) { return vec2(p.x / v.size.x * 2.0 - 1.0, 1.0 - p.y / v.size.y * 2.0); }

// Corner `corner` (0 to 5: two triangles) of the quad around the segment from pa to pb, in pixels,
// grown by `grow` pixels on every side.
vec2 segmentQuadCorner(vec2 pa, vec2 pb, float grow, int corner) {
    vec2 along = pb - pa;
    const float length2 = dot(along, along);
    along = length2 > 1e-8 ? along * inversesqrt(length2) : vec2(1.0, 0.0);
    const vec2 across = vec2(-along.y, along.x);
    const bool atB = corner == 1 || corner == 4 || corner == 5;
    const float side = corner == 2 || corner == 3 || corner == 5 ? 1.0 : -1.0;
    return (atB ? pb + along * grow : pa - along * grow) + across * (side * grow);
}

// The view ray through a point of the picture in working pixels, as offsets across and up at
// distance 1 ahead; and the unit direction from the eye through it.
vec2 rayOffset(vec2 pixel, View v) {
    return (pixel - 0.5 * v.size) / v.focal;
}

vec3 viewRay(vec2 pixel, View v) {
    const vec2 d = rayOffset(pixel, v);
    return normalize(v.forward + d.x * v.right - d.y * v.up);
}

float depthOf(vec3 p, View v) {
    return 1.0 - kNear / max(dot(p, v.forward), kNear);
}

// The water the picture fades into with distance: paler toward the surface, deeper below.
vec3 waterColour(vec3 direction) {
    const float lift = clamp(direction.y * 2.2 + 0.45, 0.0, 1.0);
    return mix(vec3(0.14, 0.29, 0.34), vec3(0.42, 0.63, 0.67), lift * lift * (3.0 - 2.0 * lift));
}

// How much of a thing at distance t is still seen through the water.
float clearness(float t) {
    return exp(-max(t - 8.0, 0.0) / 75.0);
}

#ifdef XK_SEABED_HEIGHTS
// The two baked windows: texel (i mod 1024, j mod 1024) of each holds cell (i, j) of its grid,
// (height, rock weight) in red and green, and the highest ground of its block of 8 x 8 and its
// region of 64 x 64 cells in blue and alpha (read by SeabedMarch.glsl).

// What blending the two windows needs of the block, read once by a pass that reads many points.
struct Windows {
    vec2 fineOrigin, coarseOrigin;
    float eyeY;
};

Windows windowsOfBlock() { return Windows(u.fineOrigin, u.coarseOrigin, u.eye.y); }
#endif

#endif
