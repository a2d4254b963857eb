#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/halcyra/seabed/SeabedRims.glsl"
// The distance from a pixel to a segment of a ray's outline, where the segment does not lie behind
// what the pixel shows, for the ink's outline (SeabedInk.frag): on either side of the edge, so that
// the ray's own pixels see every segment of its outline, not only those of the station their
// triangle lies in (a wing seen edge-on folds its stations over each other), and a wing thinner than
// a pixel, which covers few pixels' centres or none, is inked whole. Written into the alpha of the
// lines' picture with the segment's clearness (SeabedRims.glsl), with minimum blending, so that the
// nearest edge stays; the colour is left as it is.

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D traced;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearestClamp;

layout(location = 0) flat in vec4 ends;
layout(location = 1) flat in vec2 reach;
layout(location = 2) flat in vec2 clear;
layout(location = 3) flat in float id;
layout(location = 0) out vec4 colour;

void main() {
    const vec2 p = gl_FragCoord.xy;
    const vec2 a = ends.xy, ab = ends.zw - a;
    const float h = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-8), 0.0, 1.0);
    const vec2 onEdge = a + ab * h;
    const float d = length(p - onEdge);
    if (d >= kRimFar)
        discard;
    // Read at the pixel's centre through the nearest sampler, which costs a device that shades on
    // the processor less than a fetch by index. A segment farther than the surface shown lies behind
    // it (a wing seen across its curve hides its edge), with the margin RaysCorner.frag allows.
    const vec2 texel = 1.0 / vec2(textureSize(sampler2D(traced, nearestClamp), 0));
    const vec4 shown = texture(sampler2D(traced, nearestClamp), p * texel);
    const float edgeAt = mix(reach.x, reach.y, h);
    bool seen = edgeAt <= shown.r * 1.002 + 0.01;
    if (!seen && creatureOf(shown) == id) {
        // Seen nearly edge-on, the ray's own surface a pixel or two in from its edge lies nearer than
        // the edge itself: whether the edge shows is told by what lies just past it, where a hump of
        // the ray that hides it would lie nearer and what lies behind a shown edge farther.
        const vec2 outward = d > 1e-3 ? (onEdge - p) / d : vec2(0.0);
        const float past = texture(sampler2D(traced, nearestClamp), (onEdge + outward * 0.75) * texel).r;
        seen = edgeAt <= past * 1.002 + 0.01;
    }
    if (!seen)
        discard;
    colour = vec4(1.0, 1.0, 1.0, withEdgeClearness(d, mix(clear.x, clear.y, h)));
}
