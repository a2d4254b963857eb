#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_FRAGMENT
#include "scenes/halcyra/jellyfish/Jellies.glsl"
#include "scenes/framework/GlassSampling.glsl"
#include "scenes/framework/ToneShoulder.glsl"
// The final picture: deep water, brighter toward the surface with slow shafts of light from
// above, the combined jellyfish over it, their near and wide glow, and a gentle shoulder that
// keeps the brightest glass from clipping.

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D combined;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D nearGlow;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(2)) uniform texture2D wideGlow;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;
layout(location = 0) out vec4 result;

// Shafts of light from a sun above the picture, swaying slowly: a sum of soft waves in the angle
// seen from above, never a texture, so they neither crawl nor band.
float shafts(vec2 p) {
    const vec2 from = p - vec2(0.15, -1.6);
    const float angle = angleOf(vec2(-from.y, from.x));
    const float t = u.slowClock;
    float s = 0.5 + 0.5 * sin(23.0 * angle + 0.9 * t) * sin(9.0 * angle - 0.6 * t + 1.3);
    s *= 0.6 + 0.4 * sin(37.0 * angle + 1.7 * t + 0.4);
    return s * s * smoothstep(1.1, -0.6, p.y);
}

void main() {
    const vec2 uv = gl_FragCoord.xy / u.targetSize;
    // -1 at the top of the picture, 1 at the bottom; x in the same units.
    const vec2 p = (2.0 * gl_FragCoord.xy - u.targetSize) / u.targetSize.y;
    const float depth = 0.5 + 0.5 * p.y;
    vec3 water = mix(vec3(0.018, 0.06, 0.105), vec3(0.003, 0.009, 0.024), smoothstep(0.0, 1.0, depth));
    water += vec3(0.008, 0.024, 0.034) * shafts(p);
    water *= 1.0 - 0.35 * smoothstep(0.6, 1.6, length(p * vec2(0.75, 1.0)));
    const vec3 glass = texture(sampler2D(combined, linearClamp), uv).rgb;
    const vec3 glow = 0.4 * smoothSample(nearGlow, linearClamp, uv).rgb + 0.35 * smoothSample(wideGlow, linearClamp, uv).rgb;
    result = vec4(shoulder(water + glass + glow, 0.75, 0.25), 1.0);
}
