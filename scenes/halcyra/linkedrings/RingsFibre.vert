#version 460
#extension GL_GOOGLE_include_directive : require
// The fibres: each instance one Hopf circle of a shell, a strip of 241 points (the last closing
// the circle) widened on the screen into a ribbon about as wide as a glass thread.
#define RINGS_BLOCK_BINDING ORV_VK_VERTEX_BUFFER(0)
#include "scenes/halcyra/linkedrings/RingsCommon.glsl"

layout(location = 0) out vec3 colour;
layout(location = 1) out float across;    // target pixels from the fibre's middle, signed
layout(location = 2) out float halfWidth; // target pixels

const int kPoints = 240;
// The thread's half width in world units.
const float kThread = 0.0075;

void main() {
    int first;
    const int ring = ringOfFibre(gl_InstanceIndex, first);
    const vec4 shape = u.shape[ring];
    const float phi = kTau * (float(gl_InstanceIndex - first) + shape.z) / shape.y;
    const float t = kTau * float(gl_VertexIndex >> 1) / float(kPoints);
    const float side = (gl_VertexIndex & 1) == 0 ? -1.0 : 1.0;

    const vec2 e = vec2(cos(shape.x), sin(shape.x));
    const vec2 c1 = vec2(cos(t + phi), sin(t + phi)), c2 = vec2(cos(t), sin(t));
    const vec4 onSphere = vec4(e.x * c1, e.y * c2);
    const vec4 q = u.rotation[ring] * onSphere;
    const vec3 p = worldOf(q);
    const vec4 clip = project(p);
    // The way along the circle on the screen.
    const vec3 tangent = worldChange(ring, q, p, vec4(e.x * vec2(-c1.y, c1.x), e.y * vec2(-c2.y, c2.x)));
    const vec2 along = pixelOf(project(p + 0.01 * tangent)) - pixelOf(clip);
    const vec2 normal = dot(along, along) > 1e-12 ? normalize(vec2(-along.y, along.x)) : vec2(0.0, 1.0);

    // Never thinner than a pixel: a thinner thread keeps its light by growing fainter instead.
    const float width = kThread * pixelsPerUnit() / clip.w;
    halfWidth = max(width, 0.9 * u.pixelScale + 0.5);
    const float thin = width / halfWidth;
    const float reach = halfWidth * 2.2 + 1.0;
    across = side * reach;
    gl_Position = movedBy(clip, normal * side * reach);

    // Two pulses of light run along every fibre, spiralling round the shell from fibre to fibre;
    // the colour turns from the ring's colour to its tint along the circle.
    const float lightPhase = shape.w;
    const float pulse = pow(0.5 + 0.5 * cos(2.0 * (t - lightPhase) + phi), 10.0);
    const float hue = 0.5 + 0.5 * cos(t + phi - 2.0 * lightPhase);
    const vec3 tone = mix(u.colour[ring].rgb, u.tint[ring].rgb, hue);
    const float depth = clamp(8.6 / clip.w, 0.55, 1.4);
    const float fade = nearPoleFade(1.0 - q.w);
    colour = tone * (0.09 + 0.9 * pulse) * (0.35 + 0.8 * shape.x) * depth * depth * fade * thin;
}
