// The teacups' sky, which the sky's own fragment function paints behind everything and the figures'
// function fades into: a warm glow round the middle of the picture, where the zoom goes, opening to
// a cool blue toward the edges, with soft clouds turning slowly about the middle. Fixed to the
// screen, so the endless zoom never shows a seam in it.
#ifndef ZQ_TEACUPS_SKY_GLSL
#define ZQ_TEACUPS_SKY_GLSL

#include "scenes/framework/SceneCommon.glsl"

// The sky's block as the scene lays it out (64 bytes).
struct TeacupsSkyBlock {
    vec3 horizon; // the warm light
    float zero12;
    vec3 zenith;  // the cool blue, drifting
    float zero28;
    float zero32;
    float zero36;
    float glow;   // the warm light's strength
    float zero44;
    vec2 size;    // the picture, in pixels
    float swirl;  // radians the clouds have turned
    float wisps;  // the clouds' strength
};

// Soft clouds: three octaves of gradient noise, 0 to about 1.
float teacupsClouds(vec2 q) {
    float n = 0.55 * noise2(q) + 0.3 * noise2(2.03 * q + vec2(17.1, -3.7)) + 0.15 * noise2(4.1 * q + vec2(-8.3, 5.9));
    return smoothstep(-0.15, 0.75, n);
}

vec3 teacupsSky(vec2 fragCoord, TeacupsSkyBlock sky) {
    vec2 p = scenePoint(fragCoord, sky.size);
    float r = length(p);
    // Warm in the middle, cool at the edges, in a long soft curve that never shows a step.
    float open = smoothstep(0.0, 1.0, clamp(r / 0.95, 0.0, 1.0));
    vec3 colour = mix(sky.horizon * (0.75 + 0.25 * sky.glow), sky.zenith * 1.35, 0.85 * open);
    // A brighter heart where the rides fall away.
    colour += sky.horizon * 0.18 * sky.glow * exp(-7.0 * r * r);
    // Clouds turning about the middle, thinning toward it.
    vec2 q = turn2(sky.swirl) * p;
    float cloud = teacupsClouds(1.6 * q + vec2(3.1, 1.7));
    colour = mix(colour, vec3(1.0, 0.97, 0.95), cloud * (10.0 * sky.wisps) * smoothstep(0.05, 0.6, r));
    return colour;
}

#endif
