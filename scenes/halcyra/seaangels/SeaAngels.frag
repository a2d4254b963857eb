#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_scalar_block_layout : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
#include "scenes/halcyra/shared/DarkWater.glsl"
#include "scenes/halcyra/shared/ScreenTiles.glsl"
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
    // The picture's width and height, 16 bits each, width low; the shafts' phases in turns, three
    // forward and three backward, 10 bits each from the lowest; the clock's turn of its 600 s.
    uvec4 view;
    uvec4 looks[32];                // each angel's look, packed, as seaAngel reads it
    uint bandColumns[kBandColumns]; // the angels that may reach each column of the picture, a bit each
    uint bandRows[kBandRows];       // and each row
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

// One wing: a rounded paddle from the neck, lifted by `lift` radians and swung with the beat;
// `across` shortens it as the angel turns it away from the eye. Distance, and where along the wing
// (0 at the root, 1 at the tip) the point lies.
vec2 wing(vec2 p, float lift, vec2 swing, float across) {
    vec2 root = vec2(0.1, 0.42);
    vec2 tip = root + vec2(across * (0.3 + 0.55 * cosTurns(lift / kTau) + 0.3 * swing.x),
                           0.62 * sinTurns(lift / kTau) + 0.4 * swing.y);
    vec2 ba = tip - root;
    float h = clamp(dot(p - root, ba) / dot(ba, ba), 0.0, 1.0);
    float r = (0.04 + 0.2 * smoothstep(0.0, 0.75, h)) * mix(0.65, 1.0, across);
    return vec2(length(p - root - ba * h) - r, h);
}

// Angel i at the ray dir through the pixel, on a picture of that size: light added and how much of
// what lies behind it is lost. All it needs of the angel comes packed in one look; the plane it is
// drawn on is worked out here again, as its record's was, in the angel's own units of size.
vec4 seaAngel(int i, vec3 dir, vec2 size, float pixel) {
    uvec4 look = u.looks[i];
    vec2 at = (unpackUnorm2x16(look.x) * 3.0 - 1.0) * max(size.x, size.y);
    vec3 c = vec3(scenePoint(at, size), 1.6) * (float(look.w & 0xffffu) * (128.0 / 65535.0));
    vec2 axisXZ = vec2(bitfieldExtract(int(look.y), 0, 12), bitfieldExtract(int(look.y), 12, 12)) / 2047.0;
    vec3 axis = vec3(axisXZ.x, sqrt(max(1.0 - dot(axisXZ, axisXZ), 0.0)), axisXZ.y); // it points up
    float fade = float(look.y >> 24) / 255.0;
    float beat = float(look.z & 0xffffu) / 65536.0; // turns
    float across = 0.3 + 0.7 / 65535.0 * float(look.z >> 16);
    float filmPhase = float(look.w >> 16) / 65535.0;

    // Toward the eye, square to the body's axis.
    float range = length(c);
    vec3 toEye = -c / range;
    vec3 facing = toEye - dot(toEye, axis) * axis;
    facing /= sqrt(max(1e-12, dot(facing, facing)));
    vec3 side = cross(axis, facing);
    float t = dot(c, facing) / dot(dir, facing);
    vec3 q = t * dir - c;
    vec2 p = vec2(dot(q, side), dot(q, axis));
    float pw = pixel * range / 1.6;

    // The tail sways a little with each beat.
    float beatSin = sinTurns(beat), beatCos = cosTurns(beat);
    vec2 b = p;
    b.x -= 0.07 * beatSin * min(p.y, 0.0) * min(p.y, 0.0);
    // The body: a round head, a soft neck and a plump body tapering to a tail, one outline.
    float body = smoothUnion(length(b - vec2(0.0, 0.58)) - 0.2,
                             taperedCapsule(b, vec2(0.0, 0.08), vec2(0.0, -1.08), 0.26, 0.035), 0.18);
    // The wings, mirrored; the one nearer the point is the one that shows.
    vec2 w = wing(vec2(abs(p.x), p.y), 0.08 + 0.62 * beatSin, vec2(0.42, -0.24) * beatCos, across);
    float coverBody = inside(body, pw);
    float coverWing = inside(w.x, pw) * (1.0 - coverBody);
    // Clear glass that shines along its outline, where the eye looks through the most of it. The
    // shine is wanted only where a shape covers the pixel, within half a pixel outside its outline;
    // it is held there, as far outside it would overflow and, times a coverage of 0, be no number.
    float rimBody = exp(min(body / max(0.04, pw), 0.5));
    float rimWing = exp(min(w.x / max(0.03, pw), 0.5));
    vec3 glass = vec3(0.6, 0.8, 1.0);
    vec3 light = glass * coverBody * (0.0015 + 0.006 * smoothstep(0.0, -0.25, body) + 0.26 * rimBody);
    light += glass * coverWing * (0.0015 + 0.004 * w.y + 0.16 * rimWing) * (0.5 + 0.5 * w.y);

    // The orange gut glowing through the body, and the two orange tips of the head; smaller than
    // a pixel they keep their light.
    float gut = length((b - vec2(0.0, -0.22)) / vec2(0.13, 0.27)) - 1.0;
    float gutCover = inside(gut * 0.13, max(pw, 0.04));
    light += vec3(1.0, 0.32, 0.05) * (0.24 * gutCover * (0.5 + 0.5 * smoothstep(0.0, -0.8, gut)));
    float tips = length(vec2(abs(b.x), b.y) - vec2(0.08, 0.74)) - 0.045;
    light += vec3(1.0, 0.24, 0.04) * (0.35 * inside(tips, max(pw, 0.06)) * coverBody);

    // Once a beat each wing turns its face to the light above, and glitters along its edge.
    float flash = max(cosTurns(beat - filmPhase), 0.0);
    flash *= flash;
    flash *= flash;
    vec3 film = thinFilm(0.4 * w.y + filmPhase + 0.5 * p.y);
    light += (vec3(0.3, 0.4, 0.5) + 0.6 * film) * (0.7 * flash * flash * coverWing * rimWing * w.y);

    float hidden = coverBody * (0.02 + 0.15 * rimBody) + coverWing * (0.01 + 0.08 * rimWing) + 0.5 * gutCover;
    // Nothing at all where neither body nor wing covers the pixel.
    return vec4(light, min(hidden, 0.9)) * (coverBody + coverWing > 0.0 ? fade : 0.0);
}

void main() {
    uvec4 view = u.view;
    vec2 size = vec2(view.x & 0xffffu, view.x >> 16);
    vec2 uv = scenePoint(gl_FragCoord.xy, size);
    float pixel = 1.0 / size.y;
    vec3 dir = vec3(uv, 1.6);

    // The angels that may cover the pixel, one bit each, from its column's and its row's bands, drawn
    // nearest first. A device that shades on the processor runs every branch and every loop once at
    // least and pays for every word of the block it reads, so the loop ends once no pixel shaded
    // together needs another turn, and each turn reads the one look it cannot do without.
    ivec2 band = screenBand(gl_FragCoord.xy, size);
    uint found = u.bandColumns[band.x] & u.bandRows[band.y];
    vec3 col = vec3(0.0);
    float through = 1.0;
    while (found != 0u) {
        int i = findLSB(found);
        found &= found - 1u;
        vec4 angel = seaAngel(i, dir, size, pixel);
        col += through * angel.rgb;
        through *= 1.0 - angel.a;
    }
    vec3 forwardTurns = vec3(uvec3(view.y, view.y >> 10, view.y >> 20) & 1023u) / 1024.0;
    vec3 backwardTurns = vec3(uvec3(view.z, view.z >> 10, view.z >> 20) & 1023u) / 1024.0;
    float cycle = float(view.w & 0xffffu) / 65535.0;
    col += through * darkWaterAt(uv, pixel, forwardTurns, backwardTurns, cycle, cycle, 0.9);
    colour = vec4(waterGrain(col, gl_FragCoord.xy), 1.0);
}
