#version 460
#extension GL_GOOGLE_include_directive : require
#define MANTAS_FRAGMENT
#include "scenes/halcyra/mantas/Mantas.glsl"
#include "scenes/framework/GlassSampling.glsl"
#include "scenes/framework/ToneShoulder.glsl"
// The final picture: open water seen from above, hazier and lighter toward the far top of the
// picture, darker straight down, with the soft ripple of light from the surface drifting over it
// as the school travels; the combined mantas over it, their near and wide glow, and a gentle
// shoulder that keeps the brightest glass from clipping.

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D combined;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D nearGlow;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(2)) uniform texture2D wideGlow;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;
layout(location = 0) out vec4 result;

// Light from the surface far above: broad, slow waves whose phases follow the school's travel, so
// the water itself seems to stream past. Sums of sines only: nothing to crawl or band.
float surfaceLight(vec2 p) {
    const vec4 t = u.travel;
    float w = sin(3.1 * p.x + 1.3 * p.y + t.x) + sin(-2.3 * p.x + 3.7 * p.y + t.y) +
              sin(4.3 * p.x - 2.9 * p.y + t.z + 0.7 * sin(u.flowPhase)) + sin(1.7 * p.x + 5.3 * p.y + t.w);
    w += 0.6 * (sin(6.1 * p.x + 2.2 * p.y + u.travelMore.x) + sin(-4.7 * p.x + 6.4 * p.y + u.travelMore.y));
    return pow(0.5 + 0.5 * sin(0.9 * w), 3.0);
}

void main() {
    const vec2 uv = gl_FragCoord.xy / u.targetSize;
    // -1 at the top of the picture, 1 at the bottom; x in the same units.
    const vec2 p = (2.0 * gl_FragCoord.xy - u.targetSize) / u.targetSize.y;
    const float down = 0.5 + 0.5 * p.y;
    vec3 water = mix(vec3(0.020, 0.070, 0.098), vec3(0.004, 0.016, 0.034), smoothstep(-0.1, 1.1, down));
    water += vec3(0.006, 0.020, 0.024) * surfaceLight(p * vec2(1.0, 1.0 + 0.6 * down)) * (1.0 - 0.6 * down);
    water *= 1.0 - 0.3 * smoothstep(0.7, 1.7, length(p * vec2(0.7, 1.0)));
    const vec3 glass = texture(sampler2D(combined, linearClamp), uv).rgb;
    const vec3 glow = 0.3 * smoothSample(nearGlow, linearClamp, uv).rgb + 0.25 * smoothSample(wideGlow, linearClamp, uv).rgb;
    result = vec4(shoulder(water + glass + glow, 0.72, 0.28), 1.0);
}
