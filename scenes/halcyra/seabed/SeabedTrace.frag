#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#define XK_SEABED_BLOCK_FROM_CORNERS
#define XK_SEABED_HEIGHTS
#define XK_FINE_HEIGHTS fineHeights
#define XK_COARSE_HEIGHTS coarseHeights
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D fineHeights;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D coarseHeights;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(2)) uniform texture2D starts;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearestClamp;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_REPEAT)) uniform sampler linearRepeat;
#include "scenes/halcyra/seabed/SeabedShared.glsl"
#include "scenes/halcyra/seabed/SeabedMarch.glsl"
// The seabed traced from the eye through each pixel over the baked heights (see SeabedMarch.glsl),
// from where the coarse trace of the tiles of 4 x 4 pixels about it found every ray near them still
// clear of the ground, then a few narrowings of the step that crosses it.
// Writes the distance, the ground's rock weight (as -1 - rock, so the inking knows the seabed
// from the bodies) and its normal, with the depth of the point, behind the bodies already drawn.
// Pixels whose ray meets no ground within reach are written as the water.

layout(location = 0) out vec4 surface;

// At most this many narrowings of the bracket around a crossing (see main).
const int kMostNarrowings = 6;

// Where the straight line between the heights above the ground at a bracket's ends crosses, as a
// share of the way from a to b.
float crossingShare(float gapA, float gapB) { return clamp(gapA / max(gapA - gapB, 1e-9), 0.0, 1.0); }

// The ground's normal and rock weight at distance t along the ray. The normal is that of the plane
// through the ground at three points a third of a turn apart about the point, at a span that widens
// with distance, so that far ground is shaded by its larger shapes rather than flickering with the
// small ones; never narrower than a cell, so that near ground is not shaded in the facets of the
// bilinear heights. The rock weight is read at the point itself.
vec4 normalAndRock(Ray r, float t) {
    const float e = clamp(0.002 * t, 0.1, 0.6);
    const vec2 fineAt = r.fineFrom + r.fineAlong * t, coarseAt = r.coarseFrom + r.coarseAlong * t;
    const float fineSpan = e / r.fineStep, coarseSpan = e / kCoarseStep;
    const vec2 second = vec2(-0.5, 0.8660254), third = vec2(-0.5, -0.8660254);
    const float h0 = blendedHeight(fineAt + vec2(fineSpan, 0.0), coarseAt + vec2(coarseSpan, 0.0), r.windows);
    const float h1 = blendedHeight(fineAt + fineSpan * second, coarseAt + coarseSpan * second, r.windows);
    const float h2 = blendedHeight(fineAt + fineSpan * third, coarseAt + coarseSpan * third, r.windows);
    // The plane's slope is 2 / 3e times the heights weighted by the points' directions.
    const vec3 n = normalize(vec3(h1 + h2 - 2.0 * h0, 3.0 * e, 1.7320508 * (h2 - h1)));
    const Footprint fine = footprintAt(fineAt), coarse = footprintAt(coarseAt);
    const float fineRock = bilinear(textureGather(sampler2D(fineHeights, linearRepeat), fine.corner, 1), fine.f);
    const float coarseRock =
        bilinear(textureGather(sampler2D(coarseHeights, linearRepeat), coarse.corner, 1), coarse.f);
    const float weight = fineWeight(fineAt, r.windows);
    return vec4(n, blendWindows(fineRock, coarseRock, weight));
}

void main() {
    const View v = viewOf(u.size, u.forward);
    const vec3 dir = viewRay(gl_FragCoord.xy, v);
    const Ray r = rayThrough(dir, u.fineStep);
    const vec3 ends = stretchEnds(r);

    // Where the rays of the four tiles whose middles lie nearest the pixel are all still above the
    // ground, blended between those middles, so that the start, and with it where the march steps,
    // changes smoothly from pixel to pixel (a crest stepped over by some rays and not by others
    // would otherwise show the tiles' squares). Should this pixel's ray lie below the ground there
    // (ground steeper than the coarse trace allows for), it is traced from the eye after all.
    const vec2 tiles = ceil(v.size / float(kStartTile));
    const vec2 at = gl_FragCoord.xy / float(kStartTile) + 0.5;
    const vec2 corner = floor(at);
    float from = bilinear(textureGather(sampler2D(starts, nearestClamp), corner / tiles, 0), at - corner);
    float start = dir.y * from - groundOn(kBlended, r, from).x;
    from = start < 0.0 ? 0.1 : from;
    start = max(start, 0.0);
    March m = March(from, start, from, start, vec3(from, from, 0.0), 0, kMarching);
    marchAll(r, ends, m, 0.0);
    if (m.state != kHit) {
        // The water, as far as the depth goes, so that it stays behind every body.
        surface = vec4(1e9, 0.0, 0.0, 0.0);
        gl_FragDepth = 1.0;
        return;
    }
    // Narrow the last step at the straight line between the heights above the ground at its ends
    // until the point tried lies, on that line, within a 256th of a least step of the crossing, and
    // take the crossing on the line between the two ends left. Over smooth ground the line lands
    // beside the crossing at once; where one end stays twice running, its height is halved for the
    // line, so that a bracket over a cliff's edge closes from both sides rather than creeping from
    // one. The blended read gives the fine heights alone well inside the fine window, so one loop
    // serves every crossing.
    float a = m.last, b = m.t;
    float gapA = m.lastGap, gapB = m.gap;
    const float close = (0.01 + 0.004 * b) / 256.0;
    float kept = 0.0; // which end stayed the last time: -1 a, 1 b
    bool open = true;
    for (int i = 0; i < kMostNarrowings && open; ++i) {
        const float mid = mix(a, b, crossingShare(gapA, gapB));
        const float g = r.dir.y * mid - heightOn(kBlended, r, mid);
        const bool below = g < 0.0;
        const float keeps = below ? -1.0 : 1.0;
        const float scale = keeps == kept ? 0.5 : 1.0;
        a = below ? a : mid;
        gapA = below ? gapA * scale : g;
        b = below ? mid : b;
        gapB = below ? g : gapB * scale;
        kept = keeps;
        open = abs(g) * (b - a) >= close * (gapA - gapB);
    }
    const float t = mix(a, b, crossingShare(gapA, gapB));
    const vec4 ground = normalAndRock(r, t);
    surface = vec4(t, -1.0 - ground.w, ground.x, ground.z);
    gl_FragDepth = depthOf(dir * t, v);
}
