#version 460
#extension GL_GOOGLE_include_directive : require
#define MANTAS_FRAGMENT
#include "scenes/halcyra/mantas/Mantas.glsl"
#include "scenes/framework/GlassSampling.glsl"
// The five layers and their light from within, combined at the picture's size: the nearest layer as
// it is, the softened farther ones drawn up from their smaller sizes, and the light pictures, four
// times smaller, drawn up with a smooth cubic filter so no texel of them shows. Each picture has a
// slot of its own.

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D layer1;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D layer2;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(2)) uniform texture2D layer3;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(3)) uniform texture2D layer4;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(4)) uniform texture2D layer5;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(5)) uniform texture2D light1;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(6)) uniform texture2D light2;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(7)) uniform texture2D light3;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(8)) uniform texture2D light4;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(9)) uniform texture2D light5;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearest;
layout(location = 0) out vec4 result;

void main() {
    const vec2 uv = gl_FragCoord.xy / u.targetSize;
    const vec3 near = texelFetch(sampler2D(layer1, nearest), ivec2(gl_FragCoord.xy), 0).rgb;
    // The softened layers are smooth already: a bilinear read draws them up without showing texels.
    const vec3 glass = near + texture(sampler2D(layer2, linearClamp), uv).rgb + texture(sampler2D(layer3, linearClamp), uv).rgb +
                       texture(sampler2D(layer4, linearClamp), uv).rgb + texture(sampler2D(layer5, linearClamp), uv).rgb;
    const vec3 light = smoothSample(light1, linearClamp, uv).rgb + smoothSample(light2, linearClamp, uv).rgb +
                       smoothSample(light3, linearClamp, uv).rgb + smoothSample(light4, linearClamp, uv).rgb +
                       smoothSample(light5, linearClamp, uv).rgb;
    result = vec4(glass + light, 1.0);
}
