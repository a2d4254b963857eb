#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
#include "scenes/quellis/chessboard/ChessAir.glsl"
// The endless chessboard's wall: a tunnel of sixteen squares around, seen from its axis. Each
// pixel is first moved by the board wave (the tunnel's lean and its snaking), then read as a depth
// (from its distance to the middle) and an angle, and so as a place on the board. The checker and
// the marble on it are averaged over the pixel's footprint on the board, worked out from the
// depth and the distance from the middle, so far squares blend into their mean instead of
// shimmering; the haze closes the distance.

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    float width;
    float height;
    float travel; // modulo 64: the board's pattern repeats every 64 rows
    float spin;
    float twist;
    float drift;
    float lean;
    float heading;
    float weight0; // the marble of the first palette
    float weight2;
    float amplitude;
    float phase;
    float frequency;
    float reach;
    float unused0;
    float unused1;
    vec4 look; // vein strength in the first palette and otherwise, the lamp's sheen, its width
    vec4 air;
    vec4 first;
    vec4 second;
    vec4 middle;
    vec4 veinLight;
    vec4 veinDark;
} u;

layout(location = 0) out vec4 colour;

const float kHalfWall = 0.32;  // the wall's distance from the axis, halved
const float kColumns = 16.0;
const float kRowsPerDepth = 2.5;
const float kFarthest = 400.0;

// The wave's displacement of a picture point, as the pieces' placing works it out.
vec2 displacement(vec2 q) {
    float m = length(q);
    float g = clamp(m / 0.75, 0.0, 1.0);
    float fall = 1.0 - g * g * (3.0 - 2.0 * g);
    vec2 d = fall * 0.22 * u.lean * vec2(cos(u.heading), sin(u.heading));
    if (u.amplitude > 0.0) {
        float k = max(0.0, u.reach - kHalfWall / max(1e-6, m));
        float k2 = k < 0.25 ? 2.0 * k * k : k - 0.125;
        float theta = u.phase - k2 * u.frequency;
        d += fall * u.amplitude * vec2(cos(theta), sin(theta));
    }
    return d;
}

// The square wave +1, -1 of period 2 averaged over a box of width w around x.
vec2 boxedSquares(vec2 x, vec2 w) {
    vec2 a = abs(fract((x - 0.5 * w) * 0.5) - 0.5);
    vec2 b = abs(fract((x + 0.5 * w) * 0.5) - 0.5);
    vec2 sharp = 1.0 - 2.0 * step(1.0, mod(x, 2.0));
    return mix(2.0 * (a - b) / max(w, vec2(1e-6)), sharp, step(w, vec2(1e-5)));
}

// Gradient noise that repeats every `period` cells each way, so it wraps round the tunnel and
// across the board's 64-row repeat. The cells wrap in floats: a processor shading many pixels at
// once has no vector integer division.
float wrappedNoise(vec2 p, vec2 period) {
    vec2 cell = floor(p);
    vec2 f = p - cell;
    vec2 w = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
    vec2 c0 = cell - period * floor(cell / period);
    vec2 c1 = c0 + 1.0;
    c1 -= period * step(period, c1);
    ivec2 i0 = ivec2(c0), i1 = ivec2(c1);
    float a = dot(hash2(i0) * 2.0 - 1.0, f);
    float b = dot(hash2(ivec2(i1.x, i0.y)) * 2.0 - 1.0, f - vec2(1, 0));
    float c = dot(hash2(ivec2(i0.x, i1.y)) * 2.0 - 1.0, f - vec2(0, 1));
    float d = dot(hash2(i1) * 2.0 - 1.0, f - vec2(1, 1));
    return 1.4 * mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

// Marble at board place s (columns, rows): thin veins where a warped noise crosses zero over a
// faint cloud, faded out where the pixel's footprint (`reach`, in cells of the finest noise)
// would alias them. 0 plain stone, 1 a vein.
float veins(vec2 s, float reach) {
    vec2 flow = 0.35 * vec2(cosTurns(u.drift), sinTurns(u.drift));
    vec2 p = s * vec2(1.0, 0.75) + flow;
    float cloud = 0.5 + 0.5 * wrappedNoise(0.5 * p + 9.7, vec2(8.0, 24.0));
    float detail = 1.0 - smoothstep(0.3, 1.0, reach);
    if (detail <= 0.0)
        return 0.3 * cloud;
    vec2 warp = vec2(wrappedNoise(p, vec2(16.0, 48.0)), wrappedNoise(p + vec2(5.2, 1.3), vec2(16.0, 48.0)));
    vec2 q = 2.0 * p + 1.2 * warp;
    float field = wrappedNoise(q, vec2(32.0, 96.0)) + 0.35 * wrappedNoise(2.0 * q + 3.1, vec2(64.0, 192.0));
    float vein = 1.0 - smoothstep(0.0, 0.035 + 0.3 * reach, abs(field));
    return mix(0.3 * cloud, 0.3 * cloud + 0.7 * vein, detail);
}

void main() {
    vec2 size = vec2(u.width, u.height);
    vec2 p = (gl_FragCoord.xy - 0.5 * size) / size.y; // y down, as the pieces' placing reads it
    vec2 b = p - displacement(p);

    float m = max(length(b), kHalfWall / kFarthest);
    float z = kHalfWall / m;
    float angle = angleOf(vec2(b.x, -b.y));
    vec2 s = vec2((z * u.twist + u.spin - angle) * (kColumns / kTau), kRowsPerDepth * z + u.travel);

    // The footprint on the board: how far the depth and the angle change across a pixel, from the
    // point itself (so the angle's jump at its seam never shows). The wave moves the picture too
    // slowly to change the footprint much, so it is left out.
    float pixel = 1.0 / u.height;
    float dz = z / m * pixel;
    float da = pixel / m;
    vec2 footprint = vec2((abs(u.twist) * dz + da) * (kColumns / kTau), kRowsPerDepth * dz) * 1.25;

    vec2 square = boxedSquares(s, footprint);
    float light = 0.5 + 0.5 * square.x * square.y;

    float marble = 0.6 * mix(u.look.y, u.look.x, u.weight0) * veins(s, max(footprint.x, footprint.y) * 4.0);
    vec3 lightSquare = mix(u.first.rgb, u.veinLight.rgb * 0.75, marble);
    vec3 darkSquare = mix(u.second.rgb, u.veinDark.rgb * 1.15, marble);
    vec3 albedo = chessLinear(mix(darkSquare, lightSquare, light));

    // The lamp at the eye lights the near wall and loses the far; polished squares give back a
    // sheen where the wall faces the eye most.
    float distance = sqrt(z * z + 4.0 * kHalfWall * kHalfWall);
    float facing = 2.0 * kHalfWall / distance;
    float lamp = chessLamp(u.air, distance, facing);
    float sheen = u.look.z * (1.0 + u.weight2) * pow(facing, 8.0 + 24.0 * u.look.w) * lamp;
    vec3 lit = albedo * (0.5 * u.air.x + 1.6 * lamp) + sheen * vec3(0.16, 0.165, 0.17);

    float haze = chessHaze(u.air, z);
    vec3 result = mix(lit, chessHazeColour(u.middle.rgb), haze);
    colour = vec4(result, 1.0);
}
