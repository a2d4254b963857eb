#version 460
#extension GL_GOOGLE_include_directive : require
// The rings' picture: the dark water, the light seen through the shells' glass (bent at their
// edges, a little dimmed and tinted inside them), the near and the far glow, and a cool sheen on
// the glass where its edge faces the light from above; then a soft shoulder for the brightest
// light. Linear light in Display P3 primaries.
#define RINGS_BLOCK_BINDING ORV_VK_FRAGMENT_BUFFER(0)
#include "scenes/halcyra/linkedrings/RingsCommon.glsl"

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D lightPicture;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D nearGlow;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(2)) uniform texture2D farGlow;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(3)) uniform texture2D glassPicture;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;
layout(location = 0) out vec4 colour;

// How far, in reference pixels, the glass bends what lies behind its steepest edge.
const float kBend = 18.0;

float glassAt(vec2 at) {
    return texture(sampler2D(glassPicture, linearClamp), at).r;
}

vec3 shoulder(vec3 x) {
    const vec3 over = max(x - 0.6, 0.0);
    return min(x, 0.6) + 0.45 * (1.0 - exp(-over / 0.45));
}

void main() {
    const vec2 size = vec2(u.pictureWidth, u.pictureHeight);
    const vec2 at = gl_FragCoord.xy / size;

    // The glass: its thickness and its slope in reference pixels (the glass picture's own).
    const vec2 glassSize = vec2(textureSize(sampler2D(glassPicture, linearClamp), 0));
    const vec2 texel = 1.0 / glassSize;
    const float g = glassAt(at);
    const vec2 slope = vec2(glassAt(at + vec2(texel.x, 0.0)), glassAt(at + vec2(0.0, texel.y))) - g;
    const vec2 bent = at - slope * kBend * texel;

    // The water: darkest below, a little light from above and behind the shells.
    const vec2 p = (gl_FragCoord.xy - 0.5 * size) / size.y;
    const float height = 1.0 - at.y;
    vec3 water = mix(vec3(0.0035, 0.0075, 0.022), vec3(0.008, 0.02, 0.05), height * height);
    water += vec3(0.012, 0.02, 0.045) * exp(-3.0 * dot(p, p));

    const vec3 light = texture(sampler2D(lightPicture, linearClamp), bent).rgb;
    const vec3 near = texture(sampler2D(nearGlow, linearClamp), bent).rgb;
    const vec3 far = texture(sampler2D(farGlow, linearClamp), at).rgb;

    // Inside the glass the light is a little dimmed and takes the shells' cool tint.
    const vec3 inside = mix(vec3(1.0), vec3(0.78, 0.86, 0.98), g);
    vec3 c = (water + light) * inside + 0.4 * near + 0.55 * far;

    // The sheen: the glass's edges that face the light from the upper left.
    const float steep = length(slope);
    const vec2 facing = steep > 1e-6 ? -slope / steep : vec2(0.0);
    const float lit = max(dot(facing, normalize(vec2(-0.55, -1.0))), 0.0);
    c += vec3(0.55, 0.7, 0.9) * (steep * 2.2) * (0.25 + 0.75 * lit * lit);

    colour = vec4(shoulder(c), 1.0);
}
