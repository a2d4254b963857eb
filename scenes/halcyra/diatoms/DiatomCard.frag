#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
#include "scenes/halcyra/diatoms/DiatomShared.glsl"
// The glass of one card. The centre card shows the valve: its outline (a round valve, a
// superformula or a pennate profile), the rim, ribs, spokes and pores or the raphe, striae and
// bands, all as silica whose thickness picks its colour from the thin-film table. The far card is
// the valve's other face, softer; the slices between show only the girdle at the outline, which
// gives the glass its body. Light is added; water takes red first with depth.
//
// Edges are measured in pixels through the card's own map, so the outline stays one clean pixel
// wide at any turn; each ornament fades to its mean where its period nears a pixel, or blurs with
// the depth of field, so nothing aliases or shimmers as the cards tumble.

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    vec2 size;
    float ratio;
    float entries;
} u;
layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(2)) readonly buffer Film { vec4 film[]; };

layout(location = 0) in vec2 local;
layout(location = 1) flat in vec4 toLocal;
layout(location = 2) flat in vec2 look;   // intensity, phase
layout(location = 13) flat in vec4 spread; // the blur, the edges' softening along u and v, 1 + defocus
layout(location = 3) flat in vec4 water;  // the cosine inside the glass, the depth mix per colour
layout(location = 4) flat in uint kind;
layout(location = 5) flat in vec4 shapeRecord[8]; // the diatom's shape record, as stored

layout(location = 0) out vec4 colour;

struct Shape {
    uint outlineClass, symmetry, ribbed, striped;
    float angle, exponentA, exponentB, exponentC;
    float fit, rimWidth;
    uint ribCount, pattern, poreCount;
    float poreSize, poreTwist;
    uint mirrored;
    float halfWidth, profileExponent;
    uint striaCount, bandCount;
    float bandOffset, hue, hueSpread, glass;
    uint spokes;
    float ornamentScale, texel, extent;
    uint variant;
    float variantAmount, hubSize;
};

Shape cardShape() {
    const vec4 r0 = shapeRecord[0], r1 = shapeRecord[1], r2 = shapeRecord[2], r3 = shapeRecord[3];
    const vec4 r4 = shapeRecord[4], r5 = shapeRecord[5], r6 = shapeRecord[6], r7 = shapeRecord[7];
    Shape s;
    s.outlineClass = floatBitsToUint(r0.x);
    s.symmetry = floatBitsToUint(r0.y);
    s.ribbed = floatBitsToUint(r0.z);
    s.striped = floatBitsToUint(r0.w);
    s.angle = r1.x;
    s.exponentA = r1.y;
    s.exponentB = r1.z;
    s.exponentC = r1.w;
    s.fit = r2.x;
    s.rimWidth = r2.y;
    s.ribCount = floatBitsToUint(r2.z);
    s.pattern = floatBitsToUint(r2.w);
    s.poreCount = floatBitsToUint(r3.x);
    s.poreSize = r3.y;
    s.poreTwist = r3.z;
    s.mirrored = floatBitsToUint(r3.w);
    s.halfWidth = r4.x;
    s.profileExponent = r4.y;
    s.striaCount = floatBitsToUint(r4.z);
    s.bandCount = floatBitsToUint(r4.w);
    s.bandOffset = r5.x;
    s.hue = r5.y;
    s.hueSpread = r5.z;
    s.glass = r5.w;
    s.spokes = floatBitsToUint(r6.x);
    s.ornamentScale = r6.y;
    s.texel = r6.z;
    s.extent = r7.x;
    s.variant = floatBitsToUint(r7.y);
    s.variantAmount = r7.z;
    s.hubSize = r7.w;
    return s;
}

// A line of `width` card units at distance d, as seen by a pixel `blur` card units across: its
// coverage, falling to the mean it would have over one `period` once the pixel outgrows it.
float line(float d, float width, float blur, float period) {
    const float soft = max(blur, 1e-5);
    const float sharp = clamp((0.5 * width - abs(d)) / soft + 0.5, 0.0, 1.0);
    const float mean = min(1.0, width / period);
    return mix(sharp, mean, smoothstep(0.25, 0.75, blur / period));
}

// A band of `width` card units along an edge at distance d, softened by `soft` card units; nothing
// away from it.
float band(float d, float width, float soft) {
    return clamp((0.5 * width - abs(d)) / max(soft, 1e-5) + 0.5, 0.0, 1.0);
}

// The distance to the nearest of the lines at the multiples of `period`.
float toNearest(float x, float period) {
    return (x / period - floor(x / period + 0.5)) * period;
}

float superformula(Shape s, float theta) {
    const float t = float(s.symmetry) * (theta + s.angle) / 4.0;
    const float c = pow(max(abs(cos(t)), 1e-6), s.exponentB);
    const float n = pow(max(abs(sin(t)), 1e-6), s.exponentC);
    return pow(max(c + n, 1e-6), -1.0 / s.exponentA);
}

// A pennate profile at t along it: the midline's offset (x) and the half-width (y).
vec2 profile(Shape s, float t) {
    const float m = s.variantAmount;
    float midline = 0.0;
    if (s.variant == 2u)
        midline = m * sin(kPi * t);
    else if (s.variant == 1u)
        midline = m * (0.5 - t * t);
    float width = 1.0;
    if (s.variant == 6u || s.variant == 4u) {
        // A waist near each end, or one at the middle.
        const float g = (abs(t) - 0.7) / 0.09;
        width = 1.0 - m * exp(s.variant == 6u ? -g * g : -t * t / 0.0648);
    } else if (s.variant == 3u) {
        width = 1.0 + m * t;
    }
    return vec2(midline, s.halfWidth * pow(max(1.0 - t * t, 0.0), s.profileExponent) * width);
}

// What the outline and the ornament give at this point of the card.
struct Glass {
    float inside;    // coverage of the outline, 0 .. 1
    float girdle;    // the band along the outline, 0 .. 1
    float thickness; // the silica's relative thickness, about 0.4 .. 1.6
    float light;     // how much the ornament brightens or darkens, about 0.3 .. 2
};

Glass valve(Shape s, vec2 p, float blur, float edgeSoft) {
    Glass g;
    const float r = length(p);
    float theta = atan(p.y, p.x);
    const float reach = s.outlineClass == 1u ? s.fit * superformula(s, theta) : s.fit;
    // Distance to the outline, measured across it.
    const float d = r - reach;
    g.inside = clamp(0.5 - d / edgeSoft, 0.0, 1.0);
    g.girdle = band(d + 0.01, 0.02, edgeSoft);

    const float rho = clamp(r / max(reach, 1e-3), 0.0, 1.0);
    if (s.mirrored == 1u)
        theta = -theta;
    float thickness = 0.75 + 0.35 * (1.0 - rho * rho);
    float light = 1.0;

    // The rim: a thicker, brighter band inside the outline.
    const float rimInner = 1.0 - s.rimWidth;
    const float rim = smoothstep(rimInner - max(blur, 0.01) / max(reach, 0.1), rimInner, rho);
    thickness += 0.3 * rim;
    light += 0.5 * rim;

    // Ribs from the rim inwards, and spokes across the whole face.
    if (s.ribCount > 0u && s.variant != 9u) {
        const float period = kTau / float(s.ribCount);
        const float across = r * toNearest(theta + s.angle, period);
        const float ribs = line(across, 0.018 + 0.012 * float(s.ribbed), blur, max(r * period, 1e-3));
        const float reachRibs = smoothstep(0.2, 0.45, rho);
        thickness += 0.35 * ribs * reachRibs;
        light += 0.8 * ribs * reachRibs * (1.0 - 0.5 * rim);
    }
    if (s.spokes > 0u) {
        const float period = kTau / float(s.spokes);
        const float across = r * toNearest(theta + s.angle + 0.5 * period, period);
        const float spokes = line(across, 0.03, blur, max(r * period, 1e-3));
        light += 0.9 * spokes * smoothstep(0.05, 0.2, rho) * (1.0 - rim);
    }

    // Pores: holes in the silica, where the film is thin and little light comes back.
    // The distance to the nearest pore, their width and their spacing; none without pores.
    vec3 pore = vec3(1e6, 0.0, 1.0);
    if (s.pattern == 0u && s.poreCount > 0u) {
        // Scattered: one pore in each cell of a grid of the pores' number, jittered.
        const float cell = sqrt(kPi * reach * reach / float(s.poreCount));
        const vec2 q = p / cell;
        const ivec2 k = ivec2(floor(q));
        const vec2 jitter = 0.2 + 0.6 * hash2(k + ivec2(int(s.symmetry) * 97, int(s.poreCount)));
        const float dist = length(q - (vec2(k) + jitter)) * cell;
        pore = vec3(dist, 0.55 * cell, cell);
    } else if (s.pattern > 0u) {
        // In rows along the radii, twisted into spirals for the second pattern.
        const float step = 2.4 * max(s.poreSize, 0.02) * reach;
        const float ring = r / step;
        const float rings = floor(ring) + 0.5;
        const float count = max(float(s.symmetry), floor(kTau * rings * step / (1.3 * step)));
        const float twisted = theta + (s.pattern == 2u ? s.poreTwist * 20.0 * rho : 0.0);
        const float along = toNearest(twisted, kTau / count) * r;
        const float dist = length(vec2(along, (ring - rings) * step));
        pore = vec3(dist, 0.9 * s.poreSize * reach, step);
    }
    const float pores = line(pore.x, pore.y, blur, pore.z) * smoothstep(0.08, 0.2, rho) * (1.0 - rim);
    thickness -= 0.45 * pores;
    light *= 1.0 - 0.6 * pores;

    // A hub at the centre (the stellate colonies' cells), or a small clear central area.
    if (s.variant == 9u) {
        const float hub = 1.0 - smoothstep(s.hubSize - blur, s.hubSize + blur, r);
        thickness += 0.4 * hub;
        light += 0.6 * hub;
    } else {
        light *= mix(0.7, 1.0, smoothstep(0.05, 0.15, rho));
    }

    // Fine concentric striae of the silica, faded out well before they would alias.
    const float fine = 1.0 / s.ornamentScale;
    light += 0.25 * (line(toNearest(r, 3.0 * fine), 1.2 * fine, blur, 3.0 * fine) - 0.4);

    g.thickness = thickness;
    g.light = light;
    return g;
}

Glass pennate(Shape s, vec2 p, float blur, float edgeSoftX, float edgeSoftY) {
    Glass g;
    const float t = p.x;
    const vec2 shape = profile(s, clamp(t, -1.0, 1.0));
    const float y = p.y - shape.x;
    const float across = abs(y) - shape.y;
    const float along = abs(t) - 1.0;
    const float inside = clamp(0.5 - across / edgeSoftY, 0.0, 1.0) * clamp(0.5 - along / edgeSoftX, 0.0, 1.0);
    g.inside = inside;
    g.girdle = band(across + 0.006, 0.012, edgeSoftY) * step(along, 0.0);

    const float v = abs(y) / max(shape.y, 1e-3); // 0 on the midline, 1 at the edge
    float thickness = 0.8 + 0.3 * (1.0 - v * v);
    float light = 1.0;

    // The raphe along the midline, broken at the central nodule.
    const float raphe = line(y, 0.012, blur, 0.08) * smoothstep(0.04, 0.1, abs(t)) * step(abs(t), 0.9);
    const float nodule = 1.0 - smoothstep(0.05 - blur, 0.05 + blur, length(vec2(t * 0.5, y)));
    light += 0.9 * raphe + 0.6 * nodule;
    thickness += 0.3 * nodule;

    // Striae across the valve, stopping short of the raphe.
    if (s.striaCount > 0u) {
        const float period = 2.0 / float(s.striaCount);
        const float striae = line(toNearest(t, period), 0.45 * period, blur, period);
        const float reach = smoothstep(0.15, 0.35, v);
        thickness -= 0.35 * striae * reach;
        light *= 1.0 - 0.45 * striae * reach;
    }
    // Broad bands of thicker silica.
    if (s.bandCount > 0u) {
        const float period = 2.0 / float(s.bandCount);
        const float bands = line(toNearest(t + s.bandOffset, period), 0.35 * period, blur, period);
        thickness += 0.25 * bands;
        light += 0.3 * bands;
    }
    if (s.striped == 1u)
        light += 0.3 * line(toNearest(y, 0.04), 0.015, blur, 0.04);
    g.thickness = thickness;
    g.light = light;
    return g;
}

vec3 filmColour(float thicknessNm) {
    const float at = clamp((thicknessNm - 100.0) / 1000.0, 0.0, 1.0) * (u.entries - 1.0);
    const int i = int(floor(at));
    const int j = min(i + 1, int(u.entries) - 1);
    return mix(film[i].rgb, film[j].rgb, at - float(i));
}

void main() {
    const Shape s = cardShape();
    const float intensity = look.x;

    const float blur = spread.x;
    Glass g;
    if (s.outlineClass == 2u) {
        g = pennate(s, local, blur, spread.y, spread.z);
    } else {
        // Across the round outline, a pixel spans the card's map along the radius.
        const vec2 radial = normalize(local + vec2(1e-6, 0.0));
        const float perPixel = length(vec2(dot(radial, toLocal.xy), dot(radial, toLocal.zw)));
        g = valve(s, local, blur, perPixel * spread.w);
    }
    if (g.inside <= 0.0 && g.girdle <= 0.0)
        discard;

    // The path through the film grows as the sight line leans inside the glass, and shimmers.
    const float shimmer = 0.5 + 0.5 * sin(look.y + 2.5 * g.thickness);
    const float nm = (s.hue * 1.6 + s.hueSpread * (g.thickness - 1.0) + 70.0 * shimmer) * s.glass
                   / max(water.x, 0.3);
    vec3 light = filmColour(nm);

    float amount;
    if (kind == kSlice)
        amount = 0.8 * g.girdle;
    else if (kind == kFarCard)
        amount = g.inside * (0.8 + 0.2 * g.light) + 0.5 * g.girdle;
    else
        amount = g.inside * g.light + 0.8 * g.girdle;
    light *= max(amount, 0.0) * intensity * water.yzw;
    colour = vec4(light, 0.0);
}
