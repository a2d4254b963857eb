// What the mantas' shaders share: the 176-byte uniform block, the manta records and the manta's
// body (its outline, the dome of the body and the stroke of the wings), the camera, and the makers
// of the three kinds of primitive (sheets, lines and round lights) with their outputs to the
// fragment functions. Positions are in scene units; the camera looks down on the school.
#ifndef ZQ_MANTAS_GLSL
#define ZQ_MANTAS_GLSL

#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"

#ifdef MANTAS_FRAGMENT
#define MANTAS_UNIFORMS ORV_VK_FRAGMENT_BUFFER(0)
#else
#define MANTAS_UNIFORMS ORV_VK_VERTEX_BUFFER(0)
#endif

layout(std430, binding = MANTAS_UNIFORMS) readonly buffer MantasUniforms {
    vec2 targetSize;
    float pixelScale;
    float focal;
    vec4 eye;
    vec4 viewRight;
    vec4 viewUp;
    vec4 viewForward;
    float layer;
    float passWeight; // the pass pair: brightness of the layer's glass, and the size of its points
    float passSize;
    float meshStep;
    vec3 passTint;
    float pad0;
    float flowPhase;
    float pad1, pad2, pad3;
    vec4 travel;
    vec2 travelMore;
    vec2 pad4;
    vec2 pictureSize;
    float scale;
    float pad5;
} u;

#ifndef MANTAS_FRAGMENT

// --- the camera ----------------------------------------------------------------------------------

#include "scenes/halcyra/shared/GlassCamera.glsl"

// Water between the eye and a depth: far glass fades into the blue.
float waterClarity(float depth) {
    return exp(-0.03 * max(depth - 8.0, 0.0));
}

#ifdef MANTAS_LINE
layout(location = 0) out vec3 outColour;
layout(location = 1) out float outAcross;

// Corner c of a strip from a to b (target pixels and depths), `width` scene units wide. The strip is
// never narrower than 1.5 pixels; a thinner line keeps its light by being dimmer.
void emitLinePixels(vec3 ta, vec3 tb, float width, vec3 colourA, vec3 colourB, int c) {
    const vec2 corner = quadCorner(c);
    vec2 along = tb.xy - ta.xy;
    const float length = max(1e-4, sqrt(dot(along, along)));
    along /= length;
    const vec2 side = vec2(-along.y, along.x);
    const float depth = mix(ta.z, tb.z, corner.x);
    const float wide = width * pixelsPerUnit(depth);
    const float drawn = max(wide, 1.5);
    const vec2 pixel = mix(ta.xy, tb.xy, corner.x) + side * (0.5 * drawn * corner.y);
    gl_Position = clipOf(pixel);
    outColour = mix(colourA, colourB, corner.x) * (wide / drawn);
    outAcross = corner.y;
}

void emitLine(vec3 a, vec3 b, float width, vec3 colourA, vec3 colourB, int c) {
    emitLinePixels(toTarget(a), toTarget(b), width, colourA, colourB, c);
}
#endif

#ifdef MANTAS_POINT
layout(location = 0) out vec3 outColour;
layout(location = 1) out vec2 outOffset;
layout(location = 2) out float outSharpness;

// Corner c of a round light `radius` pixels to its rim; a light smaller than a pixel and a half
// keeps its light by being dimmer.
void emitLight(vec2 pixel, float radius, vec3 colour, float sharpness, int c) {
    const vec2 corner = quadCorner(c);
    const float drawn = max(radius, 1.5);
    const vec2 offset = vec2(corner.x * 2.0 - 1.0, corner.y);
    gl_Position = clipOf(pixel + offset * drawn);
    const float kept = radius / drawn;
    outColour = colour * (kept * kept);
    outOffset = offset;
    outSharpness = sharpness;
}
#endif

// --- the mantas ----------------------------------------------------------------------------------

#ifdef MANTAS_BODY
struct Manta {
    vec4 position; // xyz, size
    vec4 axes[3];  // rows of the orientation
    vec4 look;     // stroke phase, pace glow, shade, 0
    vec4 tint;
};
layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Mantas {
    Manta mantas[];
};

// Leading and trailing edge of the wing at span s (0 the spine, 1 the tip), nose toward -z: the
// leading edge swept back, the trailing edge hollowed, both meeting in a point that curves back.
float leadingEdge(float s) {
    return -0.6 + 0.55 * pow(s, 1.3) + 0.25 * pow(s, 4.0);
}
float trailingEdge(float s) {
    return 0.42 - 0.55 * pow(s, 0.6) + 0.33 * s * s * s;
}

// The manta's own frame: x across the wings, y up, z from the nose back, in sizes. s runs from -1
// (one tip) to 1 (the other), c from 0 (the leading edge) to 1 (the trailing edge).
vec3 bodyPoint(uint m, float s, float c) {
    const float a = abs(s);
    const float z = mix(leadingEdge(a), trailingEdge(a), c);
    const float phase = mantas[m].look.x;
    // The stroke runs out along the wing and back across it, the tips lagging the root.
    const float wave = cos(kTau * phase - 1.35 * a - 0.55 * c);
    const float flap = 0.34 * pow(a, 1.5) * wave;
    // The wing bends down at the rim as it sweeps, a little cup of glass.
    const float cup = -0.05 * a * a * (1.0 - 4.0 * (c - 0.5) * (c - 0.5));
    // At the trailing edge (c 1) the sine of a float pi is a hair below 0, and its power no number:
    // the edge and the skin's last row would not be drawn.
    const float dome = 0.13 * exp(-a * a * 18.0) * pow(max(sin(kPi * clamp(c, 0.0, 1.0)), 0.0), 0.6);
    const float x = s * (1.0 - 0.06 * a * wave * wave);
    return vec3(x, flap + cup + dome, z);
}

vec3 turned(uint m, vec3 v) {
    return vec3(dot(mantas[m].axes[0].xyz, v), dot(mantas[m].axes[1].xyz, v), dot(mantas[m].axes[2].xyz, v));
}

vec3 placed(uint m, vec3 v) {
    return mantas[m].position.xyz + turned(m, v * mantas[m].position.w);
}

// The body's normal at (s, c) in the scene, from its neighbours.
vec3 bodyNormal(uint m, float s, float c) {
    const float ds = 0.01, dc = 0.02;
    const vec3 across = bodyPoint(m, s + ds, c) - bodyPoint(m, s - ds, c);
    const vec3 along = bodyPoint(m, s, c + dc) - bodyPoint(m, s, c - dc);
    const vec3 n = cross(along, across);
    return turned(m, n * inversesqrt(max(dot(n, n), 1e-20)));
}

// How bright the manta's glass is as the stroke passes: brighter on the down stroke.
float strokeLight(uint m) {
    const float phase = mantas[m].look.x;
    return 0.8 + 0.35 * (0.5 + 0.5 * sin(kTau * phase));
}
#endif

#endif // vertex stage

#endif
