#version 460
#extension GL_GOOGLE_include_directive : require
// A flow line across its width, with bars of light that travel down the stream: they lie across
// the lines where the potential is even, so they bunch and bend round the pillar as a wave would.
#define RINGS_BLOCK_BINDING ORV_VK_FRAGMENT_BUFFER(0)
#include "scenes/halcyra/linkedrings/RingsCommon.glsl"

layout(location = 0) in vec3 colour;
layout(location = 1) in float across;
layout(location = 2) in float halfWidth;
layout(location = 3) in float along;
layout(location = 0) out vec4 light;

const float kBarSpacing = 3.2;

void main() {
    const float d = abs(across) / halfWidth;
    const float profile = exp(-2.0 * d * d) + 0.06 * exp(-0.4 * d * d);
    const float b = fract(along / kBarSpacing - u.barsPhase) - 0.5;
    const float bar = exp(-b * b * 40.0);
    light = vec4(colour * profile * (1.0 + 5.0 * bar), 0.0);
}
