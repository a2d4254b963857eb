#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
// A sand mandala without end: rings of coloured sand, each 1.7 times the one inside it, drawn with
// the symmetry the ring had when it came into sight, while the eye sinks toward the centre. A
// ring's motif and colours follow its number modulo 32, as the zoom does, so the wrap is seamless.
// The grains are fixed to their ring and grow with it; where they would be finer than the pixels
// they give way to their mean colour, so nothing sparkles. Lines, dots and marks finer than the
// pixels fade with their share of them, so that they stay lines rather than break into dots.

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    vec2 size;
    float zoom;  // 0 to 32, one ring a unit
    float angle;
    float drift;
    float web;   // strength of the white lines between the figures
    vec2 unused;
    float rings[32]; // each ring's symmetry count by ring number modulo 32
} u;

layout(location = 0) out vec4 colour;

const float kRingLog = 0.5306283; // ln 1.7

// Pigments of coloured sand, in linear light.
vec3 pigment(int i) {
    return pick8(i, vec3(0.62, 0.06, 0.04),  // vermilion
                 vec3(0.80, 0.52, 0.06),  // ochre
                 vec3(0.04, 0.14, 0.52),  // lapis
                 vec3(0.82, 0.80, 0.72),  // white sand
                 vec3(0.05, 0.30, 0.12),  // malachite
                 vec3(0.02, 0.02, 0.025), // charcoal
                 vec3(0.55, 0.20, 0.45),  // rose
                 vec3(0.10, 0.42, 0.50)); // turquoise
}

uint ringHash(int ring, uint salt) {
    return hashU(uint(ring) * 0x9e3779b1u + salt);
}

// Signed distance (negative inside) of the ring's figure at cell point c: x across the sector, y
// up the ring (0 at its inner edge, 1 at its outer), both in ring heights. `half_` is half the
// sector's width. Beside it, how much faster than the true distance it runs there (1 where it is the
// true distance): a figure squeezed into a narrow sector slopes, and its edges and bands are as much
// narrower across than the distance says; `steepest` is that where it is greatest on the figure, the
// same all along it. The chevron and the wave are bands about a line: for them `bandHalf` is the
// band's half-width (the distance plus it is the distance from the line), for the others 0.
vec2 figure(int kind, vec2 c, float half_, out float bandHalf, out float steepest) {
    bandHalf = 0.0;
    steepest = 1.0;
    vec2 m = vec2(abs(c.x), c.y);
    float invHalf = 1.0 / max(half_, 1e-3);
    if (kind == 0) { // lotus petal
        // The petal's outline along the ring: a parabola's square root, fuller toward the tip.
        float y = clamp(c.y, 0.0, 1.0);
        float p = 4.0 * y * (1.0 - y);
        float root = sqrt(p);
        float taper = 1.0 - 0.35 * c.y;
        float w = half_ * 0.92 * root * (0.8 + 0.2 * p) * taper;
        float side = m.x - w;
        float cap = max(0.06 - c.y, c.y - 0.94);
        // The outline's slope along the ring.
        float dp = 4.0 - 8.0 * y;
        float slope = half_ * 0.92 *
                      (dp * (0.8 + 0.2 * p) * taper / (2.0 * max(root, 0.2)) + 0.2 * dp * root * taper -
                       0.35 * root * (0.8 + 0.2 * p));
        return vec2(max(side, cap), side > cap ? sqrt(1.0 + slope * slope) : 1.0);
    }
    if (kind == 1) { // bead
        return vec2(length(vec2(m.x, c.y - 0.5)) - min(0.32, half_ * 0.8), 1.0);
    }
    if (kind == 2) { // chevron
        float v = c.y - 0.3 - 0.9 * m.x * invHalf * 0.4;
        bandHalf = 0.14;
        steepest = sqrt(1.0 + 0.1296 * invHalf * invHalf);
        return vec2(abs(v) - 0.14, steepest);
    }
    if (kind == 3) { // diamond
        steepest = sqrt(1.0 + 0.2025 * invHalf * invHalf);
        return vec2((m.x * invHalf * 0.45 + abs(c.y - 0.5)) - 0.36, steepest);
    }
    if (kind == 4) { // wave
        float v = c.y - 0.5 - 0.22 * cosTurns(0.5 * c.x * invHalf);
        float slope = 0.22 * kPi * invHalf * sinTurns(0.5 * c.x * invHalf);
        bandHalf = 0.12;
        steepest = sqrt(1.0 + 0.22 * kPi * 0.22 * kPi * invHalf * invHalf);
        return vec2(abs(v) - 0.12, sqrt(1.0 + slope * slope));
    }
    // arch with a dot
    float arch = abs(length(vec2(m.x, c.y - 0.1)) - 0.55 * min(1.0, half_ * 1.6 + 0.3)) - 0.07;
    float dot_ = length(vec2(m.x, c.y - 0.78)) - 0.09;
    return vec2(min(arch, dot_), 1.0);
}

// A band of half-width `half_` about dist = 0, its edges blurred over `blur` either side; `aa` is a
// pixel in the units of `dist`. A band narrower than `least` pixels either side is drawn that wide
// and as much fainter as it is narrower, so a line or a dot finer than the pixels fades with its
// share of them rather than showing whole in one pixel and missing from the next (a dotted line).
// `power` is 1 for a line, 2 for a dot.
const float kLineLeast = 0.5, kDotLeast = 1.0;
float band(float dist, float half_, float aa, float least, float power, float blur) {
    float wide = max(half_, least * aa);
    return smoothstep(wide + blur, wide - blur, dist) * pow(half_ / wide, power);
}

// Edges are blurred over kEdge of a pixel either side, close to the share of the pixel each side
// covers. Where the parts of a figure shrink from about two pixels (a pixel kSharpParts of its
// distance) to one (kManyParts), its edges are blurred over a whole pixel, and the edges of its
// mark and of the lines round it over kSoftEdge, so that strips a pixel or two wide between them
// stay lines rather than step into dots where they slant. The marks within a band and the lines
// round every figure then give way to their share of it as a pixel grows on to kFewParts;
// kOutlineShare is about the share of a figure and its rim that the lines round it cover.
const float kEdge = 0.7, kSoftEdge = 1.2, kSharpParts = 0.025, kManyParts = 0.05, kFewParts = 0.1;
const float kOutlineShare = 0.3;

void main() {
    vec2 uv = scenePoint(gl_FragCoord.xy, u.size);
    float pixel = 1.0 / u.size.y;
    float r = max(length(uv), 1e-6);
    float place = log(r) / kRingLog - u.zoom;
    int ring = int(floor(place));
    float y = place - float(ring);
    int id = ((ring % 32) + 32) % 32;
    float symmetry = u.rings[id];
    // Ring heights per pixel here.
    float pr = pixel / (r * kRingLog);
    float detail = smoothstep(0.5, 0.12, pr);

    uint h = ringHash(id, 0x51u);
    int kind = int(h % 6u);
    vec3 ground = pigment(int((h >> 3) % 8u));
    vec3 fill = pigment(int((h >> 6) % 8u));
    if (all(lessThan(abs(fill - ground), vec3(0.05))))
        fill = pigment(int((h >> 6) % 8u) + 3);
    vec3 accent = pigment(int((h >> 9) % 8u) + 1);

    // Alternate rings turn a whole turn each way as the drift goes round.
    float way = (id & 1) == 0 ? 1.0 : -1.0;
    float turn = (angleOf(uv) + u.angle) / kTau + way * u.drift;
    float sector = turn * symmetry;
    float across = sector - round(sector);
    float sectorWidth = kTau / (kRingLog * symmetry); // ring heights
    vec2 c = vec2(across * sectorWidth, y);

    float bandHalf, steepest;
    vec2 shape = figure(kind, c, 0.5 * sectorWidth, bandHalf, steepest);
    float d = shape.x;
    // A pixel in the units of d, here and where the figure is steepest (which measures its parts,
    // so that they keep their look all along it), and the blur of the figure's edges and of its
    // parts' edges.
    float aa = pr * shape.y;
    float partsPixel = pr * steepest;
    float soften = smoothstep(kSharpParts, kManyParts, partsPixel);
    float blur = aa * mix(kEdge, 1.0, soften);
    float partsBlur = aa * mix(kEdge, kSoftEdge, soften);
    // The inner mark in the accent colour lies 0.09 within the figure's edge. A band and its mark
    // fade with their share of the pixel where they are narrower than it; a filled figure is taken
    // as a band far wider than any pixel, which draws its edges alone.
    const float kInset = 0.09, kFilled = 4.0;
    float halfWidth = bandHalf > 0.0 ? bandHalf : kFilled;
    float inside = band(d + halfWidth, halfWidth, aa, kLineLeast, 1.0, blur);
    float inner = band(d + halfWidth, halfWidth - kInset, aa, kLineLeast, 1.0, partsBlur);
    // Where a pixel is as wide as the parts of a figure (a band's mark, the strips of fill either
    // side of it and the lines round it are each some 0.03 to 0.06 of d), they would leave pockets
    // a pixel wide between them, dark dots among light: a band's mark and the lines round every
    // figure give way to it, tinted by the share of it they cover. A band's mark does as the band
    // narrows where it is steepest; the lines as the ring shrinks, as where they slant across a
    // narrow sector their own share of the pixel fades them. A filled figure's mark is a smaller
    // figure of its own and stays.
    if (bandHalf > 0.0)
        inner = mix((bandHalf - kInset) / bandHalf * inside, inner, smoothstep(kFewParts, kManyParts, partsPixel));
    vec3 col = mix(ground, fill, inside);
    col = mix(col, accent, inner * 0.85 * step(0.5, float((h >> 12) & 1u)));

    // The web: white sand lines round the figures and between the rings.
    float lineWidth = 0.02 + 0.025 * u.web;
    float outline = band(abs(d), lineWidth, aa, kLineLeast, 1.0, partsBlur);
    outline = mix(kOutlineShare * smoothstep(lineWidth + blur, -blur, d), outline,
                  smoothstep(kFewParts, kManyParts, pr));
    float border = band(min(y, 1.0 - y), lineWidth, pr, kLineLeast, 1.0, kEdge * pr);
    float web = max(outline * u.web, border * (0.4 + 0.6 * u.web));
    col = mix(col, vec3(0.86, 0.84, 0.78), web * 0.9);

    // A row of small dots along the ring's inner edge, twice as many as the figures.
    if (((h >> 13) & 3u) != 0u) {
        float dotSector = turn * symmetry * 2.0;
        vec2 dc = vec2((dotSector - round(dotSector)) * 0.5 * sectorWidth, y - 0.11);
        float dotShare = band(length(dc), 0.045, pr, kDotLeast, 2.0, kEdge * pr);
        col = mix(col, accent, dotShare * step(kind == 1 ? 2.0 : 0.0, 1.0));
    }

    // Sand grains, fixed to the ring and growing with it; they fade before they are finer than the
    // pixels.
    // Whole numbers of grains round each ring, so the grains close up where the angle wraps.
    const int kGrainsRound = 1066; // near 2 pi / ln 1.7 * 90: grains as wide as they are tall
    vec2 grainPoint = vec2(fract(turn) * float(kGrainsRound), y * 90.0 + 131.0 * float(id));
    float grainPixels = pr * 90.0;
    float grainDetail = smoothstep(0.7, 0.25, grainPixels);
    float g = noise2(grainPoint, kGrainsRound);
    col *= 1.0 + 0.3 * g * grainDetail;

    // Where the rings are finer than the pixels, their mean colour.
    vec3 mean = mix(ground, fill, 0.4);
    col = mix(mean, col, detail);
    // Light falls a little across the whole table.
    col *= 0.85 + 0.15 * smoothstep(-0.9, 0.9, uv.y - 0.3 * uv.x);
    colour = vec4(col, 1.0);
}
