#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
#include "scenes/halcyra/worms/WormShared.glsl"
// The glass of one worm, shaded across its ribbon as a round tube: a thin soap-film sheen that
// flares at the rims, a highlight and its inner echo, the worm's own colour glowing inside, and
// twenty rings of small lights whose colours run along the body with the wave. The output is
// premultiplied: light added, and how much of what lies behind the glass hides.
//
// Every edge and detail is measured in pixels and widened by the depth band's blur, so that near
// and far worms soften as out of focus and nothing is finer than a pixel.

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    vec2 size;
    float focal;
    float entries;
} u;
layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(1)) readonly buffer Instances { vec4 instances[]; };
layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(2)) readonly buffer Film { vec4 film[]; };

layout(location = 0) flat in vec4 outer;  // the points before and after the stretch, in pixels
layout(location = 1) flat in vec4 inner;  // the stretch's start and end
layout(location = 2) flat in vec4 scales; // radius in pixels at outline 1: before, start, end, after
layout(location = 3) flat in uint worm;
layout(location = 4) flat in int stretch;

layout(location = 0) out vec4 colour;

const float kRings = 20.0;
const float kDots = 5.0;
const float kRibs = 48.0;
const float kStretches = 63.0;
const float kNowhere = 1e30;

// The film's colour for a thickness in nanometres, between the table's rows.
vec3 filmColour(float nanometres) {
    const float last = u.entries - 1.0;
    const float at = clamp((nanometres - 100.0) / 1200.0, 0.0, 1.0) * last;
    const int row = int(at);
    return mix(film[row].rgb, film[min(row + 1, int(last))].rgb, at - float(row));
}

// The colour of ring l; the soft light drawn over it has the same.
vec3 ringColour(float group, float l, float phase) {
    const float q = group * 0.12 + (l - phase) / 6.0;
    const vec3 c = 0.25 + 0.75 * (0.5 + 0.5 * cosTurns(q + vec3(0.0, 1.0 / 3.0, 2.0 / 3.0)));
    return c * (0.55 / dot(c, vec3(0.2126, 0.7152, 0.0722)));
}

// A bright line or spot at distance d from its centre, `width` pixels wide before the blur, as
// much light whatever the blur.
float glint(float d, float width, float blur) {
    const float spread = width * width + blur * blur;
    return exp(-0.5 * d * d / spread) * (width * width / spread);
}

// The nearest point of the centre line from a to b (as a share t of the way), the distance to it
// and the tube's radius there, for the stretch whose start is point `index`.
struct Nearest {
    float t;
    float distance;
    float radius;
};
Nearest nearest(vec2 p, vec2 a, vec2 b, float scaleA, float scaleB, float index) {
    Nearest n;
    const vec2 ab = b - a;
    const float span = dot(ab, ab);
    n.t = span > 1e-8 ? clamp(dot(p - a, ab) / span, 0.0, 1.0) : 0.0;
    n.distance = length(p - (a + n.t * ab));
    n.radius = mix(scaleA, scaleB, n.t) * tubeProfile((index + n.t) / kStretches);
    return n;
}

void main() {
    const WormRecord w = wormRecord(instances[3 * worm], instances[3 * worm + 1], instances[3 * worm + 2]);
    const vec2 p = gl_FragCoord.xy;
    const float index = float(stretch);
    const Nearest here = nearest(p, inner.xy, inner.zw, scales.y, scales.z, index);
    // Each pixel belongs to the stretch whose centre line is nearest; a neighbour nearer draws it.
    const float before =
        scales.x < 0.0 ? kNowhere : nearest(p, outer.xy, inner.xy, scales.x, scales.y, index - 1.0).distance;
    const float after =
        scales.w < 0.0 ? kNowhere : nearest(p, inner.zw, outer.zw, scales.z, scales.w, index + 1.0).distance;
    if (!(here.distance < before && here.distance <= after))
        discard;

    const float radius = here.radius;
    const float shown = max(radius, kThinnest);
    const float thin = radius / shown;
    const float edge = 0.6 + w.blur;
    const float distance = here.distance;
    const float cover = clamp((shown - distance) / (2.0 * edge) + 0.5, 0.0, 1.0);
    if (cover <= 0.0)
        discard;

    // Where the pixel lies on the tube: `offset` from the centre line in radii, the stretch's
    // direction on the picture, and how far along the body.
    const vec2 chord = inner.zw - inner.xy;
    const float chordLength = length(chord);
    const vec2 direction = chordLength > 1e-4 ? chord / chordLength : vec2(1.0, 0.0);
    const vec2 normal = vec2(-direction.y, direction.x);
    const vec2 offset = (p - mix(inner.xy, inner.zw, here.t)) / shown;
    const float s = min(length(offset), 1.0);
    const float along = (index + here.t) / kStretches;
    const float alongPerPixel = 1.0 / (kStretches * max(chordLength, 1e-3));
    const float facing = sqrt(max(0.0, 1.0 - s * s));
    const float fresnel = 0.04 + 0.96 * pow(1.0 - facing, 5.0);
    // A broad brightening toward the rims that stays steady when the tube is a few pixels wide.
    const float rim = smoothstep(0.35, 1.0, s);
    // Light comes from above and a little to the left; `lit` is how much this side faces it.
    const vec2 light = normalize(vec2(-0.45, -1.0));
    const float lit = dot(offset, light);
    const float across = dot(offset, normal);

    // The film thickens and thins along the body with the wave, with fine ribs that fade out
    // before they would be finer than the pixels; seen aslant, the light crosses less of it.
    const float ribs = (1.0 - smoothstep(0.12, 0.35, kRibs * alongPerPixel)) * sinTurns(kRibs * along);
    float nanometres = 430.0 + 300.0 * sinTurns(1.7 * along - 0.3 * s + w.phase / 6.0 + 0.25 * w.group) + 45.0 * ribs;
    nanometres *= sqrt(1.0 - s * s / 1.7689);
    const vec3 sheen = filmColour(nanometres);

    // The water's light reflected: bright from above, dark from below.
    const vec3 water = mix(vec3(0.04, 0.09, 0.13), vec3(0.42, 0.62, 0.72), 0.5 + 0.5 * lit);
    const vec3 reflected = water * sheen * (0.03 + 2.0 * fresnel + 0.35 * rim * rim);

    // A highlight on the side toward the light and its faint echo from inside the far wall: lines
    // along a tube seen from the side, spots on one seen end-on.
    const float sideOn = clamp(chordLength / (0.3 * shown), 0.0, 1.0);
    const float endOn = 1.0 - sideOn;
    const vec2 toHighlight = offset - 0.5 * light;
    const vec2 toEcho = offset + 0.72 * light;
    const float highlight = length(vec2(dot(toHighlight, normal), endOn * dot(toHighlight, direction)));
    const float echo = length(vec2(dot(toEcho, normal), endOn * dot(toEcho, direction)));
    const float shine = 0.7 * glint(highlight * shown, 0.07 * shown + 0.45, w.blur) +
                        0.2 * glint(echo * shown, 0.05 * shown + 0.45, w.blur);

    // The nearest ring of lights: dots round the tube, dimmer toward its outline and seen fainter
    // through the glass on the far side, and the ring's colour spilling into the glass around it.
    // Where the rings crowd closer than a few pixels (a tube seen end-on) they blend into their
    // average, so the stretches that share such a pixel agree.
    const float crowding = kRings * alongPerPixel;
    const float detail = 1.0 - smoothstep(0.06, 0.2, crowding);
    const float l = clamp(floor(along * kRings), 0.0, kRings - 1.0);
    const float ringAlong = along - (l + 0.5) / kRings;
    const float ringPixels = ringAlong / alongPerPixel;
    const vec3 ring = mix(vec3(0.55), ringColour(w.group, l, w.phase), detail);
    const float dotRadius = 0.1 * radius;
    const float dotShown = max(dotRadius, 0.6) + 0.7 * w.blur;
    const float dotLight = (dotRadius * dotRadius) / (dotShown * dotShown);
    const float spin = 0.9 * l + w.phase / 6.0 * (2.0 * kPi);
    float dots = 0.0;
    for (float k = 0.0; k < kDots; k += 1.0) {
        const float angle = spin + k * (2.0 * kPi / kDots);
        const float c = cos(angle);
        const float seen = (c > 0.0 ? 1.0 : 0.3) * smoothstep(0.0, 0.5, abs(c));
        const vec2 d = vec2((across - sin(angle)) * shown, ringPixels) / dotShown;
        dots += seen * exp(-0.5 * dot(d, d));
    }
    // Averaged over crowded rings: about the share of the tube's length the dots light.
    dots = mix(0.05 * dotShown * facing, dots, detail);
    const float spread = ringAlong * kRings / 0.12;
    const float spill = mix(0.3, exp(-0.5 * spread * spread), detail);
    const vec3 glow = w.colour * (0.07 + 0.14 * facing) + ring * (0.06 * spill * facing);

    vec3 lightOut = reflected + vec3(shine) * vec3(0.95, 0.98, 1.0) + glow + ring * (1.6 * dotLight * dots);
    lightOut *= w.tint;
    const float amount = cover * thin * w.visibility;
    const float hides = 0.05 + 0.4 * fresnel + 0.12 * rim;
    colour = vec4(lightOut * amount, hides * amount);
}
