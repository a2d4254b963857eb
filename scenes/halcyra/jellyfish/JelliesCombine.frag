#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_FRAGMENT
#include "scenes/halcyra/jellyfish/Jellies.glsl"
#include "scenes/framework/GlassSampling.glsl"
// The three layers and their light from within, combined at the picture's size: the near layer
// as it is, the softened farther layers and the light pictures drawn up from their smaller sizes
// with a smooth cubic filter, so no texel of them shows.

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D nearLayer;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D middleLayer;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(2)) uniform texture2D farLayer;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(3)) uniform texture2D nearLight;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(4)) uniform texture2D middleLight;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(5)) uniform texture2D farLight;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearest;
layout(location = 0) out vec4 result;

void main() {
    const vec2 uv = gl_FragCoord.xy / u.targetSize;
    const vec3 near = texelFetch(sampler2D(nearLayer, nearest), ivec2(gl_FragCoord.xy), 0).rgb;
    const vec3 middle = smoothSample(middleLayer, linearClamp, uv).rgb;
    const vec3 far = smoothSample(farLayer, linearClamp, uv).rgb;
    const vec3 light = smoothSample(nearLight, linearClamp, uv).rgb + smoothSample(middleLight, linearClamp, uv).rgb +
                       smoothSample(farLight, linearClamp, uv).rgb;
    result = vec4(near + middle + far + light, 1.0);
}
