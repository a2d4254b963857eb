#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
// A sand mandala without end: rings of coloured sand, each 1.7 times the one inside it, drawn with
// the symmetry the ring had when it came into sight, while the eye sinks toward the centre. A
// ring's motif and colours follow its number modulo 32, as the zoom does, so the wrap is seamless.
// The grains are fixed to their ring and grow with it; where they would be finer than the pixels
// they give way to their mean colour, so nothing sparkles.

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
// sector's width.
float figure(int kind, vec2 c, float half_) {
    vec2 m = vec2(abs(c.x), c.y);
    float invHalf = 1.0 / max(half_, 1e-3);
    if (kind == 0) { // lotus petal
        // The petal's outline along the ring: a parabola's square root, fuller toward the tip.
        float y = clamp(c.y, 0.0, 1.0);
        float p = 4.0 * y * (1.0 - y);
        float w = half_ * 0.92 * sqrt(p) * (0.8 + 0.2 * p) * (1.0 - 0.35 * c.y);
        return max(m.x - w, max(0.06 - c.y, c.y - 0.94));
    }
    if (kind == 1) { // bead
        return length(vec2(m.x, c.y - 0.5)) - min(0.32, half_ * 0.8);
    }
    if (kind == 2) { // chevron
        float v = c.y - 0.3 - 0.9 * m.x * invHalf * 0.4;
        return abs(v) - 0.14;
    }
    if (kind == 3) { // diamond
        return (m.x * invHalf * 0.45 + abs(c.y - 0.5)) - 0.36;
    }
    if (kind == 4) { // wave
        float v = c.y - 0.5 - 0.22 * cosTurns(0.5 * c.x * invHalf);
        return abs(v) - 0.12;
    }
    // arch with a dot
    float arch = abs(length(vec2(m.x, c.y - 0.1)) - 0.55 * min(1.0, half_ * 1.6 + 0.3)) - 0.07;
    float dot_ = length(vec2(m.x, c.y - 0.78)) - 0.09;
    return min(arch, dot_);
}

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

    float d = figure(kind, c, 0.5 * sectorWidth);
    float inside = smoothstep(pr, -pr, d);
    vec3 col = mix(ground, fill, inside);
    // An inner mark in the accent colour.
    float inner = smoothstep(pr, -pr, d + 0.09);
    col = mix(col, accent, inner * 0.85 * step(0.5, float((h >> 12) & 1u)));

    // The web: white sand lines round the figures and between the rings.
    float lineWidth = 0.02 + 0.025 * u.web;
    float outline = smoothstep(lineWidth + pr, lineWidth - pr, abs(d));
    float border = smoothstep(lineWidth + pr, lineWidth - pr, min(y, 1.0 - y));
    float web = max(outline * u.web, border * (0.4 + 0.6 * u.web));
    col = mix(col, vec3(0.86, 0.84, 0.78), web * 0.9);

    // A row of small dots along the ring's inner edge, twice as many as the figures.
    if (((h >> 13) & 3u) != 0u) {
        float dotSector = turn * symmetry * 2.0;
        vec2 dc = vec2((dotSector - round(dotSector)) * 0.5 * sectorWidth, y - 0.11);
        float dd = length(dc) - 0.045;
        col = mix(col, accent, smoothstep(pr, -pr, dd) * step(kind == 1 ? 2.0 : 0.0, 1.0));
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
