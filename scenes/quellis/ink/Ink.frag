#version 460
#extension GL_GOOGLE_include_directive : require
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


// Noise of octave number n (an integer modulo 64), at point p in that octave's own units, its
// pattern stirred round a small circle.
float octaveNoise(vec2 p, int n, vec2 swirl) {
    int id = ((n % 64) + 64) % 64;
    vec2 shift = vec2(float(id) * 17.31, float(id) * 9.77);
    return noise2(p + shift + swirl);
}

// The sum of the octaves at point x of the view, the zoom setting which octaves are in sight.
float cloud(vec2 x, float salt, float falloff, int octaves) {
    float whole = floor(u.zoom);
    float part = u.zoom - whole;
    float sum = 0.0, weights = 0.0;
    // Each octave's stir is an eighth of a turn on from the last one's, so it follows the octave's
    // number modulo 8 and a wrap of the zoom leaves it where it was.
    int first = int(whole) + int(salt);
    float stir = kTau * (u.drift + salt * 0.37 + 0.125 * float(first & 7));
    vec2 swirl = 0.3 * vec2(cos(stir), sin(stir));
    const mat2 eighth = mat2(0.70710678, 0.70710678, -0.70710678, 0.70710678);
    for (int k = 0; k < octaves; ++k) {
        // Octave k is 2^(k - part) finer than the view's unit; its window fades it in and out.
        float place = float(k) - part;
        float scale = exp2(place) * 1.6;
        float window = sin(kPi * clamp((place + 1.0) / float(octaves), 0.0, 1.0));
        float weight = window * exp2(-falloff * place);
        sum += weight * octaveNoise(x * scale, first + k, swirl);
        swirl = eighth * swirl;
        weights += weight;
    }
    return sum / weights;
}

void main() {
    vec2 uv = scenePoint(gl_FragCoord.xy, u.size);
    vec2 x = turn2(u.angle) * uv;

    // The water folds the ink: the point is carried along two other clouds first.
    float c = 0.35 + 0.9 * u.curl;
    vec2 fold = vec2(cloud(x, 11.0, 1.1, 3), cloud(x + vec2(5.2, 1.3), 23.0, 1.1, 3));
    vec2 y = x + c * 1.1 * fold;
    float ink = cloud(y, 0.0, 0.55, 6);
    float tint = cloud(y * 0.8 + vec2(1.7, -3.1), 37.0, 0.8, 3);

    // Densities: soft-edged clouds, thicker at their hearts.
    float edge = 0.68 - u.spread; // more spread, lower threshold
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
