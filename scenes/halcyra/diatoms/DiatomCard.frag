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
// Built as the whole cards' shader, and with XK_DIATOM_SLICES as the slices', which works out only
// the girdle and the silica's thickness there (on a device that shades on the processor, every
// pixel of a card pays for all that its shader could compute). At the girdle a round valve's rim
// covers its pores, so the slices leave the pores out. Each is built once for each outline class,
// XK_DIATOM_CLASS, so that the maths of the other classes falls away.
//
// Edges are measured in pixels through the card's own map, so the outline stays one clean pixel
// wide at any turn; each ornament fades to its mean where its period nears a pixel, or blurs with
// the depth of field, so nothing aliases or shimmers as the cards tumble.

// The thin-film colour table, one entry a texel; a thickness between two entries mixes them.
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D film;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearest;

layout(location = 0) in vec2 local;
layout(location = 1) flat in vec4 toLocal;
layout(location = 2) flat in vec2 look;   // intensity, phase
layout(location = 13) flat in vec4 spread; // the blur, the edges' softening along u and v, 1 + defocus
layout(location = 3) flat in vec4 water;  // the cosine inside the glass, the depth mix per colour
layout(location = 4) flat in uint kind;
layout(location = 5) flat in vec4 shapeRecord[8]; // the diatom's shape record, as stored
layout(location = 14) flat in vec4 periods; // of the ribs, the striae, the spokes and the bands
layout(location = 15) flat in vec4 scales;  // the fine striae's period, the pores' cell per unit of reach, -1 / A,
                                            // the colour table's entries

layout(location = 0) out vec4 colour;

Shape cardShape() {
    return diatomShape(shapeRecord);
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

// sin(x) within a few millionths: the angle brought to a quarter turn either side of zero, then
// its Taylor polynomial to the ninth power (sin and cos cost several times as much on a device
// that shades on the processor).
float sine(float x) {
    float u = x * (1.0 / kTau);
    u -= floor(u + 0.5);
    u = abs(u) > 0.25 ? (u < 0.0 ? -0.5 : 0.5) - u : u;
    const float z = kTau * u;
    const float z2 = z * z;
    return z * (1.0 + z2 * (-1.0 / 6.0 + z2 * (1.0 / 120.0 + z2 * (-1.0 / 5040.0 + z2 * (1.0 / 362880.0)))));
}

// What the outline and the ornament give at this point of the card.
struct Glass {
    float inside;    // coverage of the outline, 0 .. 1
    float girdle;    // the band along the outline, 0 .. 1
    float thickness; // the silica's relative thickness, about 0.4 .. 1.6
    float light;     // how much the ornament brightens or darkens, about 0.3 .. 2
};

// The glass of either outline class. A round valve is worked in polar coordinates: its reach (a
// circle, or a superformula), the rim, ribs, spokes, pores, the hub or clear centre and fine
// concentric striae. A pennate valve is worked along its length: the profile's midline and
// half-width, the raphe and nodule, striae, bands and fine stripes. Each feature of one class has a
// counterpart of the same form in the other (a periodic line, a soft disc, a step in from the
// outline), so each is evaluated once with its inputs picked per card, and the costly functions
// (the powers, sines and roots) are shared the same way.
Glass glass(Shape s, vec2 p, float blur) {
    const bool pennate = s.outlineClass == 2u;
    const float x = p.x;
    const float t = clamp(x, -1.0, 1.0);
    const float m = s.variantAmount;

    // The valve's angle, and the turn that the superformula or the profile's bend runs through.
    float theta = angleOf(p);
    const float turn = pennate ? kPi * t : float(s.symmetry) * (theta + s.angle) / 4.0;
    const float sinTurn = sine(turn);
    const float cosTurn = sqrt(max(1.0 - sinTurn * sinTurn, 0.0)); // only its size is used

    // The superformula's two powers, or the profile's taper and its waist (a narrowing near each
    // end, or one at the middle).
    const float g = (abs(t) - 0.7) / 0.09;
    const float waist = s.variant == 6u ? -g * g : -t * t / 0.0648;
    const float taper = pow(pennate ? max(1.0 - t * t, 0.0) : max(abs(cosTurn), 1e-6),
                            pennate ? s.profileExponent : s.exponentB);
    const float second = exp2(pennate ? 1.44269504 * waist : s.exponentC * log2(max(abs(sinTurn), 1e-6)));

    // The pennate profile at t: its midline's offset and half-width.
    const float midline = s.variant == 2u ? m * sinTurn : (s.variant == 1u ? m * (0.5 - t * t) : 0.0);
    const float widthScale = s.variant == 6u || s.variant == 4u ? 1.0 - m * second
                           : (s.variant == 3u ? 1.0 + m * t : 1.0);
    const float halfWidth = s.halfWidth * taper * widthScale;
    const float y = p.y - midline;

    // A valve's radius, or the distance from a pennate valve's central nodule.
    const float r = length(pennate ? vec2(0.5 * x, y) : p);
    const float reach = s.outlineClass == 1u ? s.fit * pow(max(taper + second, 1e-6), scales.z) : s.fit;

    // The outline: the distance across it, and the softening there (for a round valve a pixel
    // measured along the radius through the card's map).
    const vec2 radial = p + vec2(1e-6, 0.0);
    const vec2 perRadial = vec2(dot(radial, toLocal.xy), dot(radial, toLocal.zw));
    const float edgeSoft = pennate ? spread.z : sqrt(dot(perRadial, perRadial) / dot(radial, radial)) * spread.w;
    const float along = abs(x) - 1.0;
    const float across = pennate ? abs(y) - halfWidth : r - reach;
    const float girdleWidth = pennate ? 0.012 : kRoundGirdleWidth;
    Glass o;
    o.inside = clamp(0.5 - across / edgeSoft, 0.0, 1.0) * (pennate ? clamp(0.5 - along / spread.y, 0.0, 1.0) : 1.0);
    o.girdle = band(across + 0.5 * girdleWidth, girdleWidth, edgeSoft) * (pennate ? step(along, 0.0) : 1.0);

    // 0 at the middle (on the midline), 1 at the outline.
    const float v = pennate ? abs(y) / max(halfWidth, 1e-3) : clamp(r / max(reach, 1e-3), 0.0, 1.0);

    // A valve's rim: a thicker, brighter band inside the outline.
    const float rimInner = 1.0 - s.rimWidth;
    const float rim = pennate ? 0.0 : smoothstep(rimInner - max(blur, 0.01) / max(reach, 0.1), rimInner, v);
    if (s.mirrored == 1u)
        theta = -theta;

    // The valve's ribs from the rim inwards, or the pennate striae across, stopping short of the
    // raphe.
    const float ribPeriod = periods.x;
    const float striaPeriod = periods.y;
    const float ribs = line(pennate ? toNearest(x, striaPeriod) : r * toNearest(theta + s.angle, ribPeriod),
                            pennate ? 0.45 * striaPeriod : 0.018 + 0.012 * float(s.ribbed), blur,
                            pennate ? striaPeriod : max(r * ribPeriod, 1e-3))
                     * (pennate ? smoothstep(0.15, 0.35, v) : smoothstep(0.2, 0.45, v))
                     * float(pennate ? s.striaCount > 0u : s.ribCount > 0u && s.variant != 9u);

    // The valve's spokes across the whole face, or the pennate broad bands of thicker silica.
    const float spokePeriod = periods.z;
    const float bandPeriod = periods.w;
    const float bands = line(pennate ? toNearest(x + s.bandOffset, bandPeriod)
                                     : r * toNearest(theta + s.angle + 0.5 * spokePeriod, spokePeriod),
                             pennate ? 0.35 * bandPeriod : 0.03, blur,
                             pennate ? bandPeriod : max(r * spokePeriod, 1e-3))
                      * (pennate ? 1.0 : smoothstep(0.05, 0.2, v) * (1.0 - rim))
                      * float(pennate ? s.bandCount > 0u : s.spokes > 0u);

    // The valve's fine concentric striae, or the pennate fine stripes along it.
    const float fine = pennate ? 0.04 : scales.x;
    const float fineLines = line(toNearest(pennate ? y : r, fine), pennate ? 0.015 : 0.4 * fine, blur, fine);

    // The valve's pores, holes in the silica where the film is thin and little light comes back,
    // or the pennate raphe along the midline, broken at the central nodule. Scattered pores lie one
    // in each cell of a grid of the pores' number, jittered; rows run along the radii, twisted into
    // spirals for the second pattern. Either way the pixel finds its cell (scattered: x and y; in
    // rows: the ring and the place around it) and the distance to its pore.
    const bool scattered = s.pattern == 0u;
    const float cell = reach * scales.y;
    const float ringAt = (scattered ? p.y : r) / cell;
    const float ring = floor(ringAt);
    const float count = max(float(s.symmetry), floor(kTau * (ring + 0.5) / 1.3));
    const float twisted = theta + (s.pattern == 2u ? s.poreTwist * 20.0 * v : 0.0);
    const float aroundAt = scattered ? p.x / cell : twisted * count / kTau;
    const float around = floor(aroundAt + (scattered ? 0.0 : 0.5));
    const vec2 jitter = scattered ? 0.2 + 0.6 * hash2(ivec2(around, ring) + ivec2(int(s.symmetry) * 97, int(s.poreCount)))
                                  : vec2(0.0, 0.5);
    const vec2 offset = (vec2(aroundAt - around, ringAt - ring) - jitter) * vec2(scattered ? cell : kTau / count * r, cell);
    const float poreWidth = scattered ? 0.55 * cell : 0.9 * s.poreSize * reach;
#ifdef XK_DIATOM_SLICES
    const float holes = 0.0;
#else
    const float holes = line(pennate ? y : length(offset), pennate ? 0.012 : poreWidth, blur, pennate ? 0.08 : cell)
                      * (pennate ? smoothstep(0.04, 0.1, abs(x)) * step(abs(x), 0.9)
                                 : smoothstep(0.08, 0.2, v) * (1.0 - rim) * float(s.pattern > 0u || s.poreCount > 0u));
#endif

    // The hub at a stellate colony cell's centre, or the pennate central nodule.
    const float hubSize = pennate ? 0.05 : s.hubSize;
    const float hub = (1.0 - smoothstep(hubSize - blur, hubSize + blur, r)) * float(pennate || s.variant == 9u);

    if (pennate) {
        o.thickness = 0.8 + 0.3 * (1.0 - v * v) + 0.3 * hub - 0.35 * ribs + 0.25 * bands;
        o.light = (1.0 + 0.9 * holes + 0.6 * hub) * (1.0 - 0.45 * ribs) + 0.3 * bands
                + (s.striped == 1u ? 0.3 * fineLines : 0.0);
    } else {
        o.thickness = 0.75 + 0.35 * (1.0 - v * v) + 0.3 * rim + 0.35 * ribs - 0.45 * holes + 0.4 * hub;
        const float light = (1.0 + 0.5 * rim + 0.8 * ribs * (1.0 - 0.5 * rim) + 0.9 * bands) * (1.0 - 0.6 * holes);
        // A small clear central area, where there is no hub.
        o.light = (s.variant == 9u ? light + 0.6 * hub : light * mix(0.7, 1.0, smoothstep(0.05, 0.15, v)))
                + 0.25 * (fineLines - 0.4);
    }
    return o;
}

// The table's entries run from a film of 100 nm to one of 1,100 nm, the first and the last at the
// centres of the picture's end texels. A thickness falls between two entries and takes their mix:
// two reads of single texels at their centres cost a device that shades on the processor less than
// one filtered read.
vec3 filmColour(float thicknessNm) {
    const float entries = scales.w;
    const float at = clamp((thicknessNm - 100.0) / 1000.0, 0.0, 1.0) * (entries - 1.0);
    const float below = floor(at);
    const vec3 low = texture(sampler2D(film, nearest), vec2((below + 0.5) / entries, 0.5)).rgb;
    const vec3 high = texture(sampler2D(film, nearest), vec2((below + 1.5) / entries, 0.5)).rgb;
    return mix(low, high, at - below);
}

void main() {
    Shape s = cardShape();
    s.outlineClass = uint(XK_DIATOM_CLASS); // the vertex function drew no card of another class
    const float intensity = look.x;

    const Glass g = glass(s, local, spread.x);
    if (g.inside <= 0.0 && g.girdle <= 0.0)
        discard;

    // The path through the film grows as the sight line leans inside the glass, and shimmers.
    const float shimmer = 0.5 + 0.5 * sinTurns((look.y + 2.5 * g.thickness) * (1.0 / kTau));
    const float nm = (s.hue * 1.6 + s.hueSpread * (g.thickness - 1.0) + 70.0 * shimmer) * s.glass
                   / max(water.x, 0.3);
    vec3 light = filmColour(nm);

#ifdef XK_DIATOM_SLICES
    const float amount = 0.8 * g.girdle;
#else
    const float amount = kind == kFarCard ? g.inside * (0.8 + 0.2 * g.light) + 0.5 * g.girdle
                                          : g.inside * g.light + 0.8 * g.girdle;
#endif
    light *= max(amount, 0.0) * intensity * water.yzw;
    colour = vec4(light, 0.0);
}
