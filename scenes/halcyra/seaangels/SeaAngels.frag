#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_scalar_block_layout : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
#include "scenes/halcyra/shared/DarkWater.glsl"
// Sea angels: tiny see-through sea snails rising through dark water, each beating the two
// wing-like lobes at its neck. A body of clear glass with a bright rim, an orange gut and two
// orange tips on the head; the wings catch the light once a beat and glitter. Each angel is drawn
// on the plane through its centre that faces the eye, in its own units of size; the angels come
// nearest first and are laid front to back over the water.

struct SeaAngel {
    float x;
    float y;
    float depth;
    vec3 firstAxis;  // the body's axis, toward the head
    vec3 secondAxis; // the body's front
    vec3 facing;     // toward the eye, square to the axis
    float size;
    float flap;
    vec2 swing;
    vec2 screenPlace;
    float screenRadius;
    float spare;
    float fade;
};

layout(scalar, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    vec2 size;
    float count;
    float clock;
    vec4 forward;  // the water's slow phases
    vec4 backward;
    SeaAngel angels[32];
} u;

layout(location = 0) out vec4 colour;

// Distance to a round-ended cone from a circle of radius ra at a to one of radius rb at b.
float taperedCapsule(vec2 p, vec2 a, vec2 b, float ra, float rb) {
    vec2 ba = b - a;
    float l2 = dot(ba, ba);
    float h = clamp(dot(p - a, ba) / l2, 0.0, 1.0);
    return length(p - a - ba * h) - mix(ra, rb, h);
}

float smoothUnion(float a, float b, float k) {
    float h = clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    return mix(b, a, h) - k * h * (1.0 - h);
}

// Coverage of a shape whose distance is d, over a pixel pw wide.
float inside(float d, float pw) {
    return clamp(0.5 - d / pw, 0.0, 1.0);
}

// One wing: a paddle from the neck, lifted by `lift` radians; `across` shortens it as the angel
// turns it away from the eye. Distance, and where along the wing (0 to 1) the point lies.
vec2 wing(vec2 p, float lift, vec2 swing, float across) {
    vec2 root = vec2(0.12, 0.4);
    vec2 tip = root + vec2(across * (0.34 + 0.62 * cos(lift) + 0.35 * swing.x), 0.7 * sin(lift) + 0.45 * swing.y);
    vec2 ba = tip - root;
    float h = clamp(dot(p - root, ba) / dot(ba, ba), 0.0, 1.0);
    float r = mix(0.05, 0.2, sqrt(h)) * mix(0.6, 1.0, across);
    return vec2(length(p - root - ba * h) - r, h);
}

// One angel at the ray dir: light added and how much of what lies behind it is lost.
vec4 seaAngel(SeaAngel s, vec3 dir, float pixel) {
    vec3 c = vec3(s.x, s.y, s.depth);
    vec3 side = cross(s.firstAxis, s.facing);
    float t = dot(c, s.facing) / dot(dir, s.facing);
    vec3 q = t * dir - c;
    vec2 p = vec2(dot(q, side), dot(q, s.firstAxis)) / s.size;
    float pw = pixel * length(c) / (1.6 * s.size);

    // The body: a head, a narrow neck and a tapering tail, one outline.
    float body = smoothUnion(length(p - vec2(0.0, 0.78)) - 0.24, taperedCapsule(p, vec2(0.0, 0.05), vec2(0.0, -1.25), 0.27, 0.035), 0.14);
    // The wings, mirrored; the one nearer the point is the one that shows.
    float across = max(abs(dot(cross(s.firstAxis, s.secondAxis), side)), 0.3);
    vec2 w = wing(vec2(abs(p.x), p.y), s.flap, s.swing, across);
    float coverBody = inside(body, pw);
    float coverWing = inside(w.x, pw) * (1.0 - coverBody);
    if (coverBody + coverWing <= 0.0)
        return vec4(0.0);

    // Glass: clear inside, bright toward the outline where the eye looks through more of it.
    float rimBody = exp(body / 0.07);
    float rimWing = exp(w.x / 0.05);
    vec3 glass = vec3(0.55, 0.75, 1.0);
    vec3 light = glass * coverBody * (0.012 + 0.2 * rimBody);
    light += glass * coverWing * (0.01 + 0.12 * rimWing) * (0.6 + 0.4 * w.y);

    // The orange gut and the two tips of the head; smaller than a pixel they keep their light.
    float gut = length((p - vec2(0.0, -0.2)) / vec2(0.15, 0.26)) - 1.0;
    float gutCover = inside(gut * 0.15, max(pw, 0.05));
    light += vec3(1.0, 0.3, 0.05) * (0.22 * gutCover * (0.6 + 0.4 * exp(gut * 2.0)));
    float tips = length(vec2(abs(p.x), p.y) - vec2(0.1, 0.97)) - 0.05;
    light += vec3(1.0, 0.22, 0.04) * (0.3 * inside(tips, max(pw, 0.07)) * coverBody);

    // A glint on each wing once a beat, when its face turns to the light above.
    vec2 beat = vec2(s.swing.x / 0.42, (s.flap - 0.08) / 0.62);
    float turn = kTau * s.spare;
    float facing = max(dot(beat, vec2(cos(turn), sin(turn))), 0.0);
    facing *= facing;
    facing *= facing;
    vec3 film = thinFilm(0.3 * w.y + s.spare);
    light += (vec3(0.5, 0.6, 0.7) + film) * (0.5 * facing * facing * coverWing * w.y * w.y);

    float hidden = coverBody * (0.12 + 0.3 * rimBody) + coverWing * 0.08 + 0.5 * gutCover;
    return vec4(light, min(hidden, 0.9)) * s.fade;
}

void main() {
    vec2 uv = scenePoint(gl_FragCoord.xy, u.size);
    float pixel = 1.0 / u.size.y;
    vec3 dir = vec3(uv, 1.6);

    vec3 col = vec3(0.0);
    float through = 1.0;
    int count = int(u.count);
    for (int i = 0; i < count; ++i) {
        vec2 off = uv - u.angels[i].screenPlace;
        float reach = u.angels[i].screenRadius + 2.0 * pixel;
        if (dot(off, off) >= reach * reach)
            continue;
        vec4 angel = seaAngel(u.angels[i], dir, pixel);
        col += through * angel.rgb;
        through *= 1.0 - angel.a;
    }
    col += through * darkWater(uv, pixel, u.forward, u.backward, u.clock, u.clock / 600.0, 0.9);
    colour = vec4(waterGrain(col, gl_FragCoord.xy), 1.0);
}
