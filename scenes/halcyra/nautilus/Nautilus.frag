#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
// Nautilus within: the cut face of an endless chambered shell of soap-bubble glass. The shell is a
// logarithmic spiral that grows by 1 / 0.31 a turn about its eye, so a zoom by 0.31 toward the eye
// is one whole turn and the picture after a wrap of the zoom is the picture before it. Every
// chamber holds a smaller shell, and each of those smaller chambers a smaller one still.

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    vec2 size;
    vec2 view;   // scale times (cos, sin) of the view's angle
    vec2 centre; // the view's centre, closing on the eye
    float zoom;
    float drift;
} u;

layout(location = 0) out vec4 colour;

const vec2 kEye = vec2(-0.028985506, -0.5956522);
const float kGrowth = 1.1711830; // ln(1 / 0.31): log radius gained per turn
const float kSepta = 11.0;        // chambers per turn

struct Layer {
    vec3 light;  // what this shell adds
    float cover; // how much of what lies behind it shows through less
    vec2 inner;  // the point in the chamber's own small shell
    float innerScale;
    float innerWeight;
};

// One shell at point d (relative to its eye), pixel footprint pw in the same units. `outerTurns`
// bounds the shell outward (a small shell ends at its aperture).
// A shell that is `rich` has its soap film and highlights; the smallest shells, a few pixels
// across, have plain glass between their walls.
Layer shell(vec2 d, float pw, float outerTurns, float hueShift, const bool rich) {
    Layer layer;
    layer.light = vec3(0.0);
    layer.cover = 0.0;
    layer.inner = vec2(0.0);
    layer.innerScale = 0.0;
    layer.innerWeight = 0.0;

    float r = max(length(d), 1e-12);
    float turn = angleOf(d) / kTau;
    float logTurns = log(r) / kGrowth;
    float w = logTurns - turn;
    float whorl = floor(w);
    float across = w - whorl;                 // 0 at the inner wall, 1 at the outer
    float along = turn + whorl;               // turns along the spiral, continuous
    // The size in pixels of one unit of w here, to draw lines of a fixed width in the shell's
    // own measure and to let detail go where it is finer than the pixels.
    float unitPixels = r * kGrowth / pw;
    float detail = smoothstep(2.0, 10.0, unitPixels);
    float lineDetail = smoothstep(4.0, 14.0, unitPixels);
    // A small shell ends at the wall w = 0, the spiral closing at its aperture.
    float outer = 1.0 - smoothstep(-1.0, 0.0, (w - outerTurns) * unitPixels);
    // Its last whorl opens where the angle turns over (along -x from the eye): the pixels from
    // that line, on the shell's side, for an edge that fades in over a pixel and a rim of nacre
    // along it, as the walls have.
    float openEnd = d.x < 0.0 && d.y >= 0.0 && w >= outerTurns - 1.0 ? d.y / pw : 1e9;
    outer *= smoothstep(0.0, 1.0, openEnd);

    // Septa: curved, the curve bowing toward the aperture.
    float septum = kSepta * along + 0.35 * sinTurns(0.5 * across) - 0.15 * across;
    float chamber = floor(septum);
    float alongCell = septum - chamber;        // 0 to 1 between two septa
    float chamberRing = mod(chamber, kSepta);  // the same under a turn of the zoom

    float wallGap = min(across, 1.0 - across) * unitPixels;
    float septumGap = min(alongCell, 1.0 - alongCell) * unitPixels * 0.85;
    // Each line is drawn over its width and most of a pixel, so that it never breaks up; a line
    // narrower than two pixels is dimmed by its width over two, as much light as it carries
    // (drawn at full strength, the walls and septa of a small shell, a pixel or two apart, were a
    // bright mesh round pixels of dark glass, a dark dot in each, most where septa meet walls).
    float wallWidth = 0.035 * unitPixels;
    float septumWidth = 0.022 * unitPixels;
    float wall = (1.0 - smoothstep(0.0, wallWidth + 0.8, wallGap)) * min(wallWidth / 2.0, 1.0);
    float sep = (1.0 - smoothstep(0.0, septumWidth + 0.8, septumGap)) * min(septumWidth / 2.0, 1.0);
    float lip = (1.0 - smoothstep(0.0, wallWidth + 0.8, openEnd)) * min(wallWidth / 2.0, 1.0);
    // Soap film across the chamber: its thickness swirls slowly with the drift.
    vec2 cell = vec2(alongCell - 0.5, across - 0.5);
    float film = 0.6 * across + 0.3 * alongCell + chamberRing * 0.137 + hueShift;
    if (rich)
        film += 0.35 * sinTurns(cell.x * 1.3 + cell.y * 0.7 + u.drift) + 0.2 * sinTurns(2.0 * cell.y - cell.x - 2.0 * u.drift);
    vec3 filmColour = rich ? mix(vec3(0.5), thinFilm(0.2 * film), 0.75) : vec3(0.5);
    float edge = max(abs(cell.x), abs(cell.y)) * 2.0;
    float fresnel = edge * edge * edge;
    vec3 nacre = vec3(0.85, 0.82, 0.78) * (0.75 + 0.25 * filmColour);

    vec3 glass = filmColour * (0.015 + 0.22 * fresnel * fresnel) + vec3(0.7, 0.8, 0.9) * 0.03 * fresnel;
    // A highlight in the upper corner of every chamber, as a bubble catches the light.
    vec2 toSpot = cell - vec2(-0.22, 0.25);
    float spot = max(1.0 - dot(toSpot, toSpot) * 30.0, 0.0);
    spot *= spot;
    glass += vec3(0.9, 0.95, 1.0) * (rich ? 0.18 * spot : 0.0);
    glass = mix(vec3(0.02, 0.035, 0.05), glass, detail);
    // Where the walls and septa come a few pixels apart they give way to the share of the chamber
    // they cover: drawn one by one there, the dark glass between them breaks into dots. The share
    // is of the lines as the shell draws them (the pixel's part of their width left out: it only
    // keeps them from breaking up).
    float wallShare = 0.035;
    float septumShare = 0.022 / 0.85;
    float meanLines = min(wallShare + septumShare - wallShare * septumShare, 1.0);
    float lines = mix(meanLines * detail, max(max(wall, sep), lip), lineDetail);
    layer.light = mix(glass, nacre * 0.6, lines) * outer;
    layer.cover = (0.25 + 0.7 * lines) * outer;

    // The chamber's small shell, in a frame centred on the chamber.
    vec2 local = vec2((alongCell - 0.5) * kTau / kSepta, (across - 0.5) * kGrowth);
    float size = 0.16 * kGrowth;
    layer.inner = local / size + vec2(0.05, 0.2);
    layer.innerScale = r * size;
    layer.innerWeight = outer * detail * (1.0 - lines);
    return layer;
}

void main() {
    vec2 uv = scenePoint(gl_FragCoord.xy, u.size);
    float pixel = length(u.view) / u.size.y;
    vec2 x = u.centre + vec2(u.view.x * uv.x - u.view.y * uv.y, u.view.y * uv.x + u.view.x * uv.y);

    vec3 sea = mix(vec3(0.003, 0.01, 0.018), vec3(0.012, 0.03, 0.05), smoothstep(-0.7, 0.7, uv.y + 0.3 * uv.x));
    Layer big = shell(x - kEye, pixel, 1e9, 0.0, true);
    vec3 col = sea * (1.0 - big.cover) + big.light;

    // The smaller shell in each chamber, and one level further. Both are worked out for every
    // pixel, without a loop: cheaper on a device that shades on the processor, where a loop costs
    // its bookkeeping and a branch saves nothing.
    vec2 q = big.inner;
    float pw = pixel / max(big.innerScale, 1e-12);
    float weight = big.innerWeight * step(length(q), 3.0) * step(pw, 0.2);
    Layer small = shell(q, pw, 0.0, 0.31, true);
    col = col * (1.0 - small.cover * weight) + small.light * weight * 0.8;
    q = small.inner;
    pw = pw / max(small.innerScale, 1e-12);
    weight *= small.innerWeight * step(length(q), 3.0) * step(pw, 0.2);
    Layer smaller = shell(q, pw, 0.0, 0.62, false);
    col = col * (1.0 - smaller.cover * weight) + smaller.light * weight * 0.8;
    colour = vec4(col, 1.0);
}
