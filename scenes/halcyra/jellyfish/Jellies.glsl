// What the jellyfish's shaders share: the 512-byte uniform block, the bell records and the bell
// surface (the superformula bell as the scene computes it), the camera, and the makers of the
// three kinds of primitive (sheets, lines and round lights) with their outputs to the fragment
// functions. Positions are in scene units with heights relative to the camera's height.
#ifndef ZQ_JELLIES_GLSL
#define ZQ_JELLIES_GLSL

#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"

#ifdef JELLY_FRAGMENT
#define JELLY_UNIFORMS ORV_VK_FRAGMENT_BUFFER(0)
#else
#define JELLY_UNIFORMS ORV_VK_VERTEX_BUFFER(0)
#endif

layout(std430, binding = JELLY_UNIFORMS) readonly buffer JelliesUniforms {
    vec2 targetSize;
    float pixelScale;
    float focal;
    vec4 eye;
    vec4 viewRight;
    vec4 viewUp;
    vec4 viewForward;
    float layer;
    float layerWeight;
    float lightSpread;
    float pad1;
    vec2 flowWaves;
    float slowClock;
    float pad2;
    vec4 kelpWaves;
    vec4 kelp[11];       // x, z, e, band
    vec4 kelpFloats[11]; // first float's height, its turn, lo wrapped, how many
    float snowOffset;
    float areaX;
    float areaY;
    float snowCount;
    vec2 pictureSize;
    float scale;
    float pad4;
} u;

// Integer hash to [0, 1).
float hash01(uint x) {
    return float(hashU(x) >> 8) * (1.0 / 16777216.0);
}

#ifndef JELLY_FRAGMENT

// --- the camera ----------------------------------------------------------------------------------

#include "scenes/halcyra/shared/GlassCamera.glsl"

// Brightness as the layer gives it: the near layer a little less than full, the far ones half;
// the light passes and the combination give their own.
float layerLight() {
    return u.layerWeight > 0.0 ? u.layerWeight : 1.0;
}

// --- the three primitives ------------------------------------------------------------------------

#ifdef JELLY_LINE
layout(location = 0) out vec3 outColour;
layout(location = 1) out float outAcross;
layout(location = 2) out float outTube;

// Corner c of a strip from a to b, `width` scene units wide, of that colour at each end. The strip
// is never narrower than `least` pixels; a thinner line keeps its light by being dimmer.
void emitLineAtLeast(vec3 a, vec3 b, float width, float least, vec3 colourA, vec3 colourB, float tube, int c) {
    const vec3 ta = toTarget(a);
    const vec3 tb = toTarget(b);
    const vec2 corner = quadCorner(c);
    vec2 along = tb.xy - ta.xy;
    const float length = max(1e-4, sqrt(dot(along, along)));
    along /= length;
    const vec2 side = vec2(-along.y, along.x);
    const float depth = mix(ta.z, tb.z, corner.x);
    const float wide = width * pixelsPerUnit(depth);
    const float drawn = max(wide, least);
    const vec2 pixel = mix(ta.xy, tb.xy, corner.x) + side * (0.5 * drawn * corner.y);
    gl_Position = clipOf(pixel);
    outColour = mix(colourA, colourB, corner.x) * (wide / drawn) * layerLight();
    outAcross = corner.y;
    outTube = tube;
}

// The same never narrower than 2.5 pixels: with the strip's light falling off across it, a line
// drawn narrower shows as a string of dots where it steps from pixel to pixel, and two lines a
// couple of pixels apart leave a dark dot where they cross.
void emitLine(vec3 a, vec3 b, float width, vec3 colourA, vec3 colourB, float tube, int c) {
    emitLineAtLeast(a, b, width, 2.5, colourA, colourB, tube, c);
}
#endif

#ifdef JELLY_POINT
layout(location = 0) out vec3 outColour;
layout(location = 1) out vec2 outOffset;
layout(location = 2) out float outSharpness;

// Corner c of a round light at a pixel of the target, `radius` pixels to its rim; a light smaller
// than a pixel and a half keeps its light by being dimmer.
void emitLight(vec2 pixel, float radius, vec3 colour, float sharpness, int c) {
    const vec2 corner = quadCorner(c);
    const float drawn = max(radius, 1.5);
    const vec2 offset = vec2(corner.x * 2.0 - 1.0, corner.y);
    gl_Position = clipOf(pixel + offset * drawn);
    const float kept = radius / drawn;
    outColour = colour * (kept * kept) * layerLight();
    outOffset = offset;
    outSharpness = sharpness;
}

// The same at a place in the scene.
void emitPointPixels(vec3 p, float radius, vec3 colour, float sharpness, int c) {
    emitLight(toTarget(p).xy, radius, colour, sharpness, c);
}

// The same with the radius in scene units.
void emitPoint(vec3 p, float radius, vec3 colour, float sharpness, int c) {
    emitPointPixels(p, radius * pixelsPerUnit(toTarget(p).z), colour, sharpness, c);
}
#endif

#ifdef JELLY_SHEET
layout(location = 0) out vec3 outColour;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec3 outToEye;
layout(location = 3) out vec4 outLook;

void emitSheet(vec3 p, vec3 normal, vec3 colour, vec4 look) {
    gl_Position = clipInDepth(p);
    outColour = colour * layerLight();
    outNormal = normal;
    outToEye = u.eye.xyz - p;
    outLook = look;
}
#endif

// --- the bells -----------------------------------------------------------------------------------

#ifdef JELLY_BELLS
struct Bell {
    vec4 position; // xyz, size
    vec4 rotation[3];
    vec4 outerShape; // lobes, roundness, scallopPhase, rimTurn
    vec4 outerNorms; // rimMax, profileMax, norm, depth
    vec4 innerShape; // rimMax, profileMax, norm, scallopPhase
    vec4 pulse;      // amplitude, asymmetry, asymmetryAngle, pulsePhase
    vec4 motion;     // contraction, elongation, openness, calm
    vec4 lines;      // lineScale, layer
    vec4 palette[9];
    vec4 profile[34]; // mean radius and height of each row
};
layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Bells {
    Bell bells[];
};

struct Shape {
    float lobes, roundness, scallop, rimTurn, scale, depth, margin, rimMax, profileMax, norm;
};

Shape outerShapeOf(uint b) {
    const vec4 s = bells[b].outerShape, n = bells[b].outerNorms;
    return Shape(s.x, s.y, s.z, s.w, 1.15, n.w, -0.28, n.x, n.y, n.z);
}

Shape innerShapeOf(uint b) {
    const vec4 n = bells[b].innerShape;
    return Shape(4.0, 0.3, n.w, bells[b].outerShape.w, 0.8, 0.38, -0.1, n.x, n.y, n.z);
}

float rimOf(Shape s, float phi) {
    const float p = 4.0 + 10.0 * (1.0 - s.roundness);
    const float q = 3.0 + 6.0 * (1.0 - s.roundness);
    const float a = s.lobes * (phi - s.rimTurn) * 0.25;
    return pow(pow(abs(cos(a)), q) + pow(abs(sin(a)), q), -1.0 / p);
}

float profileOf(Shape s, float theta) {
    const float a = 1.2 + 4.8 * s.roundness;
    const float b = 1.0 + 5.0 * s.roundness;
    return pow(pow(abs(cos(theta)), a) + pow(abs(sin(theta)), a), -1.0 / b);
}

float pulseAt(float L) {
    if (L < 0.19) {
        const float s = clamp(L / 0.19, 0.0, 1.0);
        return s * s * (3.0 - 2.0 * s);
    }
    const float m = pow(clamp((L - 0.19) / 0.45, 0.0, 1.0), 0.6);
    return 1.0 - m * m * (3.0 - 2.0 * m);
}

// How far the bell is drawn in at height d (0 the margin, 1 the top) and azimuth phi.
float contractionAt(uint b, float rimTurn, float d, float phi) {
    const vec4 pulse = bells[b].pulse;
    const float v = cos(phi - rimTurn - pulse.z);
    const float lopsided = 1.0 + pulse.y * v;
    const float L = fract(pulse.w - (0.16 * (1.0 - d) - 0.25 * pulse.y * v));
    const float near = clamp(1.0 - d / 0.3, 0.0, 1.0);
    const float mc = near * sqrt(near);
    return pulse.x * lopsided * pulseAt(L) * (1.0 - mc) + mc * lopsided * bells[b].motion.x;
}

// A point of a bell surface in the bell's own frame, at height d and azimuth phi.
vec3 surfacePoint(uint b, Shape s, float d, float phi) {
    const float theta = s.margin + (0.5 * kPi - 0.02 - s.margin) * d;
    const float h = profileOf(s, theta) / s.profileMax;
    const float rim = 1.0 - s.depth + s.depth * rimOf(s, phi) / s.rimMax;
    const float w = clamp(1.0 - (theta - s.margin) / 0.8, 0.0, 1.0);
    const float m = sin(0.5 * s.lobes * (phi - s.rimTurn) - s.scallop);
    const float ring = cos(theta) * h * rim / s.norm;
    const float y = (s.scale * h * sin(theta) + 0.055 * w * w * m) / s.norm;
    const float squeeze = 1.0 - (0.35 + 0.65 * (1.0 - d)) * contractionAt(b, s.rimTurn, d, phi);
    return vec3(cos(phi) * ring * squeeze, y * bells[b].motion.y, sin(phi) * ring * squeeze);
}

// The normal of the surface's meridian curve at height d and azimuth phi, leaving out the lobes and
// the squeeze: all a sheet's light needs, for two profile evaluations.
vec3 meridianNormal(Shape s, float d, float phi) {
    const float span = 0.5 * kPi - 0.02 - s.margin;
    const float theta0 = s.margin + span * d, theta1 = theta0 + 0.01;
    const float h0 = profileOf(s, theta0), h1 = profileOf(s, theta1);
    const vec2 slope = vec2(cos(theta1) * h1 - cos(theta0) * h0, s.scale * (sin(theta1) * h1 - sin(theta0) * h0));
    return vec3(slope.y * cos(phi), -slope.x, slope.y * sin(phi));
}

// Grid point (row 0 to 33, column 0 to 144) of the outer bell.
vec3 outerPoint(uint b, float row, float column) {
    return surfacePoint(b, outerShapeOf(b), row / 33.0, kTau * column / 144.0);
}

// The bell's own frame to the scene, scaled by `s` bell sizes.
vec3 turned(uint b, vec3 v) {
    return vec3(dot(bells[b].rotation[0].xyz, v), dot(bells[b].rotation[1].xyz, v), dot(bells[b].rotation[2].xyz, v));
}

vec3 placed(uint b, vec3 v, float s) {
    return bells[b].position.xyz + turned(b, v * (s * bells[b].position.w));
}

// The inner bell's own frame inside the bell's: smaller, flatter and high under the top.
vec3 innerPlaced(vec3 v) {
    return v * vec3(0.5, 0.36, 0.5) + vec3(0.0, 0.3, 0.0);
}

vec3 paletteOf(uint b, int i) {
    return bells[b].palette[i].rgb;
}
#endif


// --- the kelp ------------------------------------------------------------------------------------

#ifdef JELLY_KELP
// The layer a stalk's distance band belongs to: the two nearest bands to the near layer.
bool kelpInLayer(uint k) {
    const float band = u.kelp[k].w;
    const float layer = band < 1.5 ? 1.0 : band < 2.5 ? 2.0 : 3.0;
    return abs(layer - u.layer) < 0.5;
}

// The stalk's middle at height y, swaying in waves that travel up the stand.
vec3 stalkAt(uint k, float y) {
    const float f = float(k);
    const float x = u.kelp[k].x + 0.32 * sin(0.18 * y + u.kelpWaves.x + 1.7 * f) + 0.1 * sin(0.41 * y + u.kelpWaves.y + 2.3 * f);
    const float z = u.kelp[k].y + 0.24 * sin(0.23 * y + u.kelpWaves.z + 3.1 * f);
    return vec3(x, y, z);
}

// Kelp fades out before the ends of the 26 units kept around the camera's height.
float kelpFade(float y) {
    return 1.0 - smoothstep(9.0, 12.5, abs(y));
}

// The kelp's glass: green-gold near, bluer with distance.
vec3 kelpTint(uint k) {
    return mix(vec3(0.55, 0.85, 0.38), vec3(0.25, 0.5, 0.85), u.kelp[k].w / 3.0);
}

struct Blade {
    vec3 root;
    vec3 out_;  // along the blade, horizontally
    vec3 side;  // across it
    float length_;
    float width;
    float phase;
};

// The blade on float n of stalk k; its length is 0 for a float beyond the stalk's count.
Blade bladeOf(uint k, uint n) {
    Blade blade;
    const float y = u.kelpFloats[k].x + 0.85 * float(n);
    const float turn = u.kelpFloats[k].y + 2.4 * float(n);
    // lo + n is a whole number, so these vary from float to float but stay with their float.
    const float which = u.kelpFloats[k].z + float(n);
    blade.root = stalkAt(k, y);
    blade.out_ = vec3(cos(turn), 0.0, sin(turn));
    blade.side = vec3(-sin(turn), 0.0, cos(turn));
    blade.length_ = float(n) < u.kelpFloats[k].w ? 1.05 + 0.3 * sin(which) : 0.0;
    blade.width = 0.19 + 0.05 * sin(2.0 * which + 1.0);
    blade.phase = 3.0 * which;
    return blade;
}

// A point of the blade at t (0 root, 1 tip) and s (-1 one edge, 0 the midrib, 1 the other).
vec3 bladePoint(Blade blade, float t, float s) {
    const float sway = 0.14 * t * sin(4.0 * t - 2.0 * u.flowWaves.x + blade.phase);
    const float ruffle = 0.03 * abs(s) * sin(6.5 * t + u.flowWaves.y + blade.phase);
    // The sine's power taken of a number held at or above zero: at the tip, the sine of pi in
    // single precision is a hair below zero, and its power would be NaN.
    const float width = blade.width * pow(max(sin(kPi * pow(clamp(t, 0.0, 1.0), 0.6)), 0.0), 0.8) * s;
    const vec3 axis = blade.out_ * (0.8 * t) + vec3(0.0, 0.75 * t - 0.12 * t * t, 0.0);
    return blade.root + blade.length_ * (axis + blade.side * (width + sway)) + vec3(0.0, ruffle, 0.0) * blade.length_;
}
#endif

#endif // vertex stage

#endif
