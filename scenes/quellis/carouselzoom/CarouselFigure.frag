#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// zqFigureFragment: the carousel zoom's figures and bulbs. A figure's colour is its picture (the
// horse) or the one colour its patch carries (a rider), through the level's colour matrix, lit from
// above by a key light with a little sheen and a warm rim; a bulb is its instance's light. Levels
// fade into the light the backdrop gathers where they vanish as they shrink toward a few pixels, so
// the smallest neither sparkle nor pop when the walk drops them.

#define FIGURE_VARYING in
#include "scenes/quellis/figures/FigureVaryings.glsl"

// The block is read four words at a time where it can be: a pixel's read of one word costs about
// as much as a read of four.
layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer View {
    mat4 matrix;
    vec4 eye;       // the eye, then a word unused
    vec4 light;     // ambient, key, sheen, rim
    vec4 frame;     // the picture's width and height in pixels; the level; how tall in pixels, over
                    // 16, a level is when it has faded in
    uint totalPatches;
    uint perLevel;
    uint one;
    uint rangeCount;
    float unused128;
    float keyBearing; // radians about the vertical
} view;

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D picture;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;

layout(location = 0) out vec4 colour;

const float kEyeAbove = 1.1291769;
const float kHalfView = 0.48305506;
// The backdrop's glow at the vanishing point (CarouselBackdrop.frag), seen through its arms.
const vec3 kDepthLight = vec3(0.175, 0.14, 0.13);
const vec3 kWarm = vec3(1.0, 0.72, 0.42);

vec3 fromSrgb(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

vec3 unpack565(uint c) {
    return vec3(float((c >> 11) & 31u) / 31.0, float((c >> 5) & 63u) / 63.0, float(c & 31u) / 31.0);
}

vec3 throughMatrix(vec3 c) {
    return vec3(dot(figureColor[0].xyz, c) + figureColor[0].w, dot(figureColor[1].xyz, c) + figureColor[1].w,
                dot(figureColor[2].xyz, c) + figureColor[2].w);
}

void main() {
    vec3 eye = view.eye.xyz;
    vec4 light = view.light;
    vec4 frame = view.frame;
    vec3 toEye = eye - figureSpot;
    vec3 v = normalize(toEye);
    // Held to unit length: across a sliver of a patch a few pixels long the rasterizer's planes
    // can carry the normal far past it, and the sheen's power would overflow.
    vec3 n = dot(figureNormal, figureNormal) > 0.5 ? figureNormal / max(length(figureNormal), 1.0) : v;
    // A normal turned away from the eye is mirrored through the plane the eye looks along, not turned
    // round: the two agree where it faces the eye, but near an outline, where the smooth normal dips
    // just past edge-on, turning it round would light single pixels as if from the other side.
    n -= 2.0 * min(dot(n, v), 0.0) * v;

    // How tall the level is on the screen: a level of scale s stands s (rise + ~0.35) high, and the
    // eye is rise + kEyeAbove from the origin.
    float distance = length(eye);
    float rise = distance - kEyeAbove;
    float scale = max(figureSpot.y, 0.0) / (rise + 0.35);
    float tall = frame.y * 0.6 * scale / (max(distance - scale * rise, 0.05) * kHalfView);
    float shown = smoothstep(0.6, 16.0 * frame.w, tall);

    uint kind = figureWords.x;
    if (kind != 0u) {
        // A bulb: its light, white-hot where it faces the eye and amber toward its edge.
        float face = max(dot(n, v), 0.0);
        vec3 lamp = throughMatrix(vec3(1.0)) * (0.42 + 0.58 * face * face);
        colour = vec4(mix(kDepthLight, lamp, shown), 1.0);
        return;
    }

    vec3 base;
    if (figureWords.w == 1u)
        base = fromSrgb(unpack565(figureWords.y & 0xFFFFu));
    else
        base = texture(sampler2D(picture, linearClamp), figureUv).rgb;
    base = max(throughMatrix(base), vec3(0.0));

    vec3 key = normalize(vec3(0.55 * cos(view.keyBearing), 1.0, 0.55 * sin(view.keyBearing)));
    float facing = max(dot(n, key), 0.0);
    float wrap = 0.5 + 0.5 * dot(n, key);
    vec3 halfway = normalize(key + v);
    float sheen = light.z * pow(max(dot(n, halfway), 0.0), 28.0);
    // Held to [0, 1]: n and v are unit vectors, and their product may round past 1 where they are
    // one (where the figure's normal is unknown, n is v), which would raise a negative number.
    float rim = light.w * pow(clamp(1.0 - dot(n, v), 0.0, 1.0), 3.0);
    vec3 lit = base * (light.x * wrap + light.y * facing) + vec3(sheen) + rim * kWarm * (0.4 + 0.6 * base);
    colour = vec4(mix(kDepthLight, lit, shown), 1.0);
}
