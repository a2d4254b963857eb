#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_control_flow_attributes : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
// Ink in water: clouds of ink curling through clear water as the eye sinks slowly into them. The
// clouds are noise in octaves that each grow to the next as the zoom runs, fading in at the fine
// end and out at the coarse end; an octave's pattern follows its own number modulo 64, so the
// picture after a wrap of the zoom is the picture before it. The light is what the water lets
// through: each ink takes its own colours out of it.

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    vec2 size;
    float zoom;   // 0 to 64, one octave a unit
    float angle;
    float drift;  // 0 to 1, the slow stir
    float curl;   // how far the water folds the ink
    float spread; // how much of the water the ink fills
    float unused;
} u;

layout(location = 0) out vec4 colour;


// Two gradient noises at point p, about -1 to 1 each, smooth to the second derivative: one hash a
// lattice corner gives both noises' gradients, a byte for each coordinate.
vec2 noisePair(vec2 p) {
    ivec2 i = ivec2(floor(p));
    vec2 f = fract(p);
    vec2 s = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
    vec4 g00 = cornerGradients(i);
    vec4 g10 = cornerGradients(i + ivec2(1, 0));
    vec4 g01 = cornerGradients(i + ivec2(0, 1));
    vec4 g11 = cornerGradients(i + ivec2(1, 1));
    vec2 f10 = f - vec2(1.0, 0.0), f01 = f - vec2(0.0, 1.0), f11 = f - vec2(1.0);
    vec2 a = vec2(dot(g00.xy, f), dot(g00.zw, f));
    vec2 b = vec2(dot(g10.xy, f10), dot(g10.zw, f10));
    vec2 c = vec2(dot(g01.xy, f01), dot(g01.zw, f01));
    vec2 d = vec2(dot(g11.xy, f11), dot(g11.zw, f11));
    return 1.4 * mix(mix(a, b, s.x), mix(c, d, s.x), s.y);
}

// The sums of two sets of octaves at point x of the view, the zoom setting which octaves are in
// sight, each set falling off toward the fine octaves at its own rate. Octave n's pattern follows n
// modulo 64, as the zoom does.
vec2 cloudPair(vec2 x, float salt, vec2 falloff, int octaves, float base) {
    float whole = floor(u.zoom);
    float part = u.zoom - whole;
    vec2 sum = vec2(0.0), weights = vec2(0.0);
    // Each octave's stir is an eighth of a turn on from the last one's, so it follows the octave's
    // number modulo 8 and a wrap of the zoom leaves it where it was.
    int first = int(whole) + int(salt);
    float stir = u.drift + salt * 0.37 + 0.125 * float(first & 7);
    vec2 swirl = 0.3 * vec2(cosTurns(stir), sinTurns(stir));
    const mat2 eighth = mat2(0.70710678, 0.70710678, -0.70710678, 0.70710678);
    // Unrolled, with the octaves' scales and weights carried from one to the next instead of a
    // power each: on a device that shades on the processor a loop costs its bookkeeping.
    float scale = exp2(-part) * base;
    vec2 fall = exp2(falloff * part);
    vec2 stepFall = exp2(-falloff);
    [[unroll]] for (int k = 0; k < octaves; ++k) {
        // Octave k is 2^(k - part) finer than the view's unit; its window fades it in and out.
        float place = float(k) - part;
        float window = sinTurns(0.5 * clamp((place + 1.0) / float(octaves), 0.0, 1.0));
        vec2 weight = window * fall;
        int id = (first + k) & 63;
        vec2 shift = vec2(float(id) * 17.31, float(id) * 9.77);
        sum += weight * noisePair(x * scale + shift + swirl);
        swirl = eighth * swirl;
        weights += weight;
        scale *= 2.0;
        fall *= stepFall;
    }
    return sum / weights;
}

void main() {
    vec2 uv = scenePoint(gl_FragCoord.xy, u.size);
    vec2 x = turn2(u.angle) * uv;

    // The water folds the ink: the point is carried along two other clouds first.
    float c = 0.35 + 0.9 * u.curl;
    vec2 fold = cloudPair(x, 11.0, vec2(1.1), 2, 1.6);
    vec2 y = x + c * 1.1 * fold;
    vec2 clouds = cloudPair(y, 0.0, vec2(0.55, 1.1), 4, 3.2);
    float ink = clouds.x;
    float tint = clouds.y;

    // Densities: soft-edged clouds, thicker at their hearts.
    float edge = 0.68 - u.spread; // more spread, lower threshold
    // Four octaves vary more than six did: the densities are read a little flatter.
    ink *= 0.85;
    tint *= 0.8;
    float dark = smoothstep(edge - 0.05, edge + 0.35, ink * 2.2);
    dark = dark * dark * (1.0 + 2.0 * smoothstep(edge + 0.2, edge + 0.8, ink * 2.2));
    float red = smoothstep(0.3, 0.75, tint * 2.0 + 0.2 * fold.x) * (1.0 - 0.5 * dark);
    // Thin veils where the fold thins the ink out.
    float veil = smoothstep(edge - 0.25, edge, ink * 2.2) * (1.0 - smoothstep(edge, edge + 0.3, ink * 2.2)) * 0.18;

    vec3 water = vec3(0.80, 0.82, 0.80) * (0.92 + 0.08 * smoothstep(-0.8, 0.6, uv.y));
    vec3 takenByInk = vec3(2.4, 1.9, 1.05);
    vec3 takenByRed = vec3(0.25, 1.7, 1.45);
    vec3 col = water * exp(-takenByInk * (dark + veil) - takenByRed * red * 0.9);
    colour = vec4(col, 1.0);
}
