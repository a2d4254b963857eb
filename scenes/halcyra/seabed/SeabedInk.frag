#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#define XK_SEABED_BLOCK_FROM_CORNERS
#include "scenes/halcyra/seabed/SeabedShared.glsl"
#include "scenes/halcyra/seabed/SeabedRims.glsl"
// The picture inked: washes of colour over the traced seabed and bodies, lit from above and
// darkened under the rays' shadows, the seabed drawn with contour lines and hatched where it
// turns from the light, outlines where the surface breaks off (from the traced distances), then
// the lines drawn over it, all fading into the water with distance.

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D traced;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D lines;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(2)) uniform texture2D shadows;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearestClamp;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;

layout(location = 0) out vec4 colour;

const vec3 kInk = vec3(0.07, 0.09, 0.13);

// The view with the working size taken from the traced picture, which is worked at that size.
View viewOfFrame() {
    return viewOf(vec2(textureSize(sampler2D(traced, nearestClamp), 0)), u.forward);
}

// Inverse depth ahead of the eye: flat surfaces change it linearly across the picture. `slant` is
// the depth a unit of the ray's length goes ahead through the pixel. Its neighbours share the
// pixel's: theirs differ by a few parts in ten thousand, which neither the outline's relative bend
// nor the fade shows, and it is worked out once.
float nearness(float t, float slant) {
    return t > 1e8 ? 0.0 : 1.0 / max(t * slant, kNear);
}

// Soft ink lines on a coordinate: 1 on the line, fading over the pixel, and fading out where the
// lines crowd closer than a few pixels (so distant hatching turns to tone, not to shimmer).
float inkLines(float coordinate, float width, float spacing) {
    const float w = max(fwidth(coordinate), 1e-5);
    const float d = abs(fract(coordinate + 0.5) - 0.5) / w;
    const float line = clamp(width * 0.5 + 0.5 - d, 0.0, 1.0);
    // Gone before the lines come closer than `spacing` pixels apart.
    return line * (1.0 - smoothstep(0.5 / spacing, 1.0 / spacing, w));
}

// A step to a neighbour along the axes: +x, -x, +y, -y for i from 0.
vec2 axisStep(int i) {
    return vec2(i == 0 ? 1.0 : (i == 1 ? -1.0 : 0.0), i == 2 ? 1.0 : (i == 3 ? -1.0 : 0.0));
}

vec3 bodyWash(float id) {
    if (id > 20.5) // crabs
        return mix(vec3(0.90, 0.45, 0.30), vec3(0.80, 0.36, 0.24), fract(id * 0.37));
    // rays: slate blue to grey-brown, each a little its own
    return mix(vec3(0.34, 0.42, 0.52), vec3(0.44, 0.44, 0.42), fract(id * 0.618));
}

void main() {
    const View v = viewOfFrame();
    const vec2 pixel = gl_FragCoord.xy;
    const vec2 texel = 1.0 / v.size;
    const vec4 s = texture(sampler2D(traced, nearestClamp), pixel * texel);
    const vec3 dir = viewRay(pixel, v);
    const float slant = dot(dir, v.forward);
    const vec3 water = waterColour(dir);

    // Outlines. A ray's own edges are inked with the coverage of the distance from them, as the
    // lines are: a pixel of the ray knows how far inside it lies (RaysCorner.frag), and every pixel
    // near the outline, on the ray or beside it, how far from the nearest segment it sees, and how
    // clear of the water that segment is (RaysRim.frag, in the lines' alpha). The pen's middle lies
    // on the edge and it reaches o + 0.5 pixels to either side. Elsewhere,
    // read a pen's width apart (one pixel, two for the wider pen): where the inverse depth bends
    // sharply between neighbours on the same thing, or a crab meets another thing. The loop runs a
    // fixed number of times, which software graphics unroll.
    const int o = penReach(v.lineWidth);
    const float penApart = o > 1 ? 2.0 : 1.0;
    const float z = nearness(s.r, slant);
    const float idA = creatureOf(s);
    const float ownInside = insideOf(s);
    // The lines drawn over the seabed (already faded and hidden where covered).
    const vec4 drawn = texture(sampler2D(lines, nearestClamp), pixel * texel);
    const float fromEdge = min(ownInside, edgeDistanceOf(drawn.a));
    float idEdge = 0.0;
    float zs[4];
    bool sameAs[4];
    for (int i = 0; i < 4; ++i) {
        const vec4 n = texture(sampler2D(traced, nearestClamp), (pixel + axisStep(i) * penApart) * texel);
        const float id = creatureOf(n);
        zs[i] = nearness(n.r, slant);
        sameAs[i] = idA == id;
        // Where the nearer side's edge does not explain the change: a crab, the seabed over a
        // ray, or a ray's body curving away from the eye rather than ending.
        const bool explained = (n.r < s.r ? insideOf(n) : ownInside) < float(o) + 0.5;
        idEdge = max(idEdge, idA != id && (s.r < 1e8 || n.r < 1e8) && !explained ? 1.0 : 0.0);
    }
    const float bend = max(sameAs[0] && sameAs[1] ? abs(zs[0] + zs[1] - 2.0 * z) : 0.0,
                           sameAs[2] && sameAs[3] ? abs(zs[2] + zs[3] - 2.0 * z) : 0.0);
    const float zMax = max(max(max(zs[0], zs[1]), max(zs[2], zs[3])), z);
    const float rimInk = clamp(float(o) + 0.5 - fromEdge, 0.0, 1.0);
    const float outline = max(smoothstep(0.06, 0.2, bend / max(zMax, 1e-6)), idEdge);

    vec3 c = water;
    float t = s.r;
    if (t < 1e8) {
        const vec3 eye = u.eye;
        const vec3 p = dir * t;
        const vec3 n = vec3(s.b, sqrt(max(0.0, 1.0 - s.b * s.b - s.a * s.a)), s.a);
        const float light = max(dot(n, kToLight), 0.0);
        const vec2 shadowUv = (p.xz - u.shadowOrigin) / kShadowSpan;
        const float shade = all(greaterThan(shadowUv, vec2(0.0))) && all(lessThan(shadowUv, vec2(1.0)))
                                ? texture(sampler2D(shadows, linearClamp), shadowUv).r
                                : 0.0;
        if (s.g < -0.5) {
            // The seabed: pale sand and grey-green rock, lit from above, under the rays' shadows.
            const float rock = clamp(-s.g - 1.0, 0.0, 1.0);
            const float worldY = p.y + eye.y;
            vec3 wash = mix(vec3(0.84, 0.76, 0.58), vec3(0.52, 0.57, 0.53), smoothstep(0.15, 0.8, rock));
            const float lit = (0.30 + 0.70 * light) * (1.0 - 0.55 * shade);
            c = wash * lit;
            // Contours every 0.7 units of height, and hatching across slopes turned from the light
            // and in the shadows, in ground coordinates so they hold still as the eye moves.
            const float contour = inkLines(worldY / 0.7, 0.9 * v.lineWidth, 7.0) * mix(0.3, 0.5, rock);
            const vec2 g = p.xz + eye.xz;
            const float dark = clamp(1.0 - lit * 1.35, 0.0, 1.0);
            const float hatch = inkLines((g.x + g.y) / 0.45, 0.8 * v.lineWidth, 6.0) * smoothstep(0.1, 0.55, dark);
            const float cross = inkLines((g.x - g.y) / 0.45, 0.8 * v.lineWidth, 6.0) * smoothstep(0.45, 0.85, dark);
            c = mix(c, kInk, 0.75 * max(contour, 0.6 * max(hatch, cross)));
        } else {
            // A ray or a crab: a wash lit from above with a pale rim, under the others' shadows.
            const vec3 wash = bodyWash(idA);
            const float facing = 1.0 - abs(dot(n, -dir));
            const float rim = facing * facing * facing;
            c = wash * (0.55 + 0.45 * light) * (1.0 - 0.25 * shade) + 0.12 * rim;
        }
        c = mix(water, c, clearness(t));
    }
    // The outlines fade with the water too, the nearer side of an edge deciding. A ray's edge fades
    // as the edge itself, which the neighbours a pen's width apart may step over where the ray is
    // thinner than that (a wing seen edge-on, its tip).
    const float nearestT = zMax > 0.0 ? 1.0 / zMax : 1e9;
    const float fade = clearness(nearestT);
    c = mix(c, kInk, 0.85 * max(outline * fade, rimInk * max(fade, edgeClearnessOf(drawn.a))));
    c *= drawn.rgb;
    colour = vec4(c, 1.0);
}
