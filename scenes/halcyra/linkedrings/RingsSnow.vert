#version 460
#extension GL_GOOGLE_include_directive : require
// The specks: each instance one speck of the buffer, a small square on the screen. Specks sink
// through the picture in layers: a speck of layer L (1024 / (z + 2), a whole number) crosses the
// picture L times while the drift runs through its span, so the drift's wrap moves nothing.
#define RINGS_BLOCK_BINDING ORV_VK_VERTEX_BUFFER(0)
#include "scenes/halcyra/linkedrings/RingsCommon.glsl"

layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Specks {
    vec4 specks[];
};

layout(location = 0) out vec2 offset; // target pixels from the speck's middle
layout(location = 1) out float radius;
layout(location = 2) out vec3 colour;

void main() {
    const vec4 s = specks[gl_InstanceIndex];
    const float layer = floor(1024.0 / (s.z + 2.0) + 0.5);
    const float nearness = (layer - 32.0) / 260.0;
    const float span = max(u.pictureHeight / u.scale / 720.0, 1.0) * 1024.0;
    const float fall = fract(u.drift / span * layer);

    // A little sway as it sinks, whole turns over a crossing.
    const float sway = 0.006 * sin(kTau * (2.0 * fall + s.w));
    const vec2 place = vec2(s.x * 0.5 + 0.5 + sway, fract(s.y * 0.5 + 0.5 - fall) * 1.04 - 0.02);

    radius = mix(0.8, 3.0, nearness * nearness) * u.pixelScale + 0.6;
    const vec2 corner = vec2(float(gl_VertexIndex & 1), float(gl_VertexIndex >> 1)) * 2.0 - 1.0;
    offset = corner * (radius * 2.6 + 1.0);
    gl_Position = vec4((place * 2.0 - 1.0) + offset * 2.0 / u.targetSize, 0.5, 1.0);

    // Near specks are large and soft, far ones small points; each keeps about the same light.
    const float size = radius / (u.pixelScale + 0.6);
    colour = vec3(0.62, 0.8, 1.0) * s.w * (0.55 + 0.6 * nearness) / max(size * size, 1.0) * 0.55;
}
