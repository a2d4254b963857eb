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

layout(location = 0) noperspective in float across;
layout(location = 1) noperspective in float along;
layout(location = 2) noperspective in float radiusScale;
layout(location = 3) noperspective in float alongPerPixel;
layout(location = 4) noperspective in float towardLight;
layout(location = 5) flat in uint worm;

layout(location = 0) out vec4 colour;

const float kRings = 20.0;
const float kDots = 5.0;
const float kRibs = 48.0;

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

// A bright line along the tube at s0 (across, -1 .. 1), `width` pixels wide before the blur, as
// much light whatever the blur.
float line(float x, float x0, float width, float blur) {
    const float spread = sqrt(width * width + blur * blur);
    const float d = (x - x0) / spread;
    return exp(-0.5 * d * d) * (width / spread);
}

void main() {
    const WormRecord w = wormRecord(instances[3 * worm], instances[3 * worm + 1], instances[3 * worm + 2]);
    const float radius = radiusScale * tubeProfile(along);
    const float shown = max(radius, kThinnest);
    const float thin = radius / shown;
    const float edge = 0.6 + w.blur;
    const float cover = clamp((shown - abs(across)) / (2.0 * edge) + 0.5, 0.0, 1.0);
    if (cover <= 0.0)
        discard;

    const float s = clamp(across / shown, -1.0, 1.0);
    const float facing = sqrt(max(0.0, 1.0 - s * s));
    const float fresnel = 0.04 + 0.96 * pow(1.0 - facing, 5.0);
    // A broad brightening toward the rims that stays steady when the tube is a few pixels wide.
    const float rim = smoothstep(0.35, 1.0, abs(s));

    // The film thickens and thins along the body with the wave, with fine ribs that fade out
    // before they would be finer than the pixels; seen aslant, the light crosses less of it.
    const float ribs = (1.0 - smoothstep(0.12, 0.35, kRibs * alongPerPixel)) * sinTurns(kRibs * along);
    float nanometres = 430.0 + 300.0 * sinTurns(1.7 * along - 0.3 * s + w.phase / 6.0 + 0.25 * w.group) + 45.0 * ribs;
    nanometres *= sqrt(1.0 - s * s / 1.7689);
    const vec3 sheen = filmColour(nanometres);

    // The water's light reflected: bright from above, dark from below.
    const float up = 0.5 + 0.5 * s * towardLight;
    const vec3 water = mix(vec3(0.04, 0.09, 0.13), vec3(0.42, 0.62, 0.72), up);
    const vec3 reflected = water * sheen * (0.1 + 3.2 * fresnel + 0.55 * rim * rim);

    const float shine = 1.5 * line(s * shown, 0.5 * towardLight * shown, 0.07 * shown + 0.45, w.blur) +
                        0.35 * line(s * shown, -0.72 * towardLight * shown, 0.05 * shown + 0.45, w.blur);

    // The nearest ring of lights: dots round the tube, the far ones seen dimmer through the glass,
    // and the ring's colour spilling into the glass around it.
    const float l = clamp(floor(along * kRings), 0.0, kRings - 1.0);
    const float ringAlong = (along - (l + 0.5) / kRings);
    const float ringPixels = ringAlong / max(alongPerPixel, 1e-6);
    const vec3 ring = ringColour(w.group, l, w.phase);
    const float dotRadius = 0.11 * radius;
    const float dotShown = max(dotRadius, 0.6) + 0.7 * w.blur;
    const float dotLight = (dotRadius * dotRadius) / (dotShown * dotShown);
    const float spin = 0.9 * l + w.phase / 6.0 * (2.0 * kPi);
    float dots = 0.0;
    for (float k = 0.0; k < kDots; k += 1.0) {
        const float angle = spin + k * (2.0 * kPi / kDots);
        const float x = shown * sin(angle);
        const float front = cos(angle) > 0.0 ? 1.0 : 0.35;
        const vec2 d = vec2(s * shown - x, ringPixels) / dotShown;
        dots += front * exp(-0.5 * dot(d, d));
    }
    const float spill = exp(-0.5 * pow(ringAlong * kRings / 0.18, 2.0));
    const vec3 inner = w.colour * (0.06 + 0.1 * facing) + ring * (0.12 * spill * facing);

    vec3 light = reflected + vec3(shine) * vec3(0.95, 0.98, 1.0) + inner + ring * (2.4 * dotLight * dots);
    light *= w.tint;
    const float amount = cover * thin * w.visibility;
    const float hides = 0.05 + 0.4 * fresnel + 0.12 * rim;
    colour = vec4(light * amount, hides * amount);
}
