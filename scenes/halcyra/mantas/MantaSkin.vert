#version 460
#extension GL_GOOGLE_include_directive : require
#define MANTAS_BODY
#include "scenes/halcyra/mantas/Mantas.glsl"
// A manta's glass skin: a grid of 160 quads from tip to tip by 40 from the leading edge to the
// trailing one, every mesh-step-th line of it, one instance a manta. The glass takes its colour
// from the thin-film table (buffer 2): the film thickens from the leading edge back and toward the
// spine, and thins as the skin turns from the eye, so the colours slide over the wings as they beat.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(2)) readonly buffer Film {
    vec4 film[];
};

layout(location = 0) out vec3 outColour;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec3 outToEye;
layout(location = 3) out float outBody;

vec3 filmColour(float nanometres) {
    const float at = clamp((nanometres - 100.0) / 1200.0 * 2047.0, 0.0, 2047.0);
    const int below = min(int(at), 2046);
    return mix(film[below].rgb, film[below + 1].rgb, at - float(below));
}

void main() {
    const uint m = uint(gl_InstanceIndex);
    const int step = max(int(u.meshStep + 0.5), 1);
    const int across = 160 / step, along = 40 / step;
    const int quad = gl_VertexIndex / 6;
    const vec2 corner = quadCorner(gl_VertexIndex % 6);
    const float s = -1.0 + 2.0 * (float(quad % across) + corner.x) / float(across);
    const float c = (float(quad / across) + 0.5 + 0.5 * corner.y) / float(along);
    const vec3 p = placed(m, bodyPoint(m, s, c));
    const vec3 normal = bodyNormal(m, s, c);
    const vec3 toEye = u.eye.xyz - p;
    const float facing = abs(dot(normal, normalize(toEye)));
    const float a = abs(s);
    const float body = exp(-a * a * 9.0);
    const float thickness = 260.0 + 1.1 * mantas[m].look.z + 330.0 * c + 260.0 * body;
    const vec3 sheen = filmColour(thickness * (0.55 + 0.45 * facing));
    const vec3 tint = mantas[m].tint.rgb;
    const float depth = toTarget(p).z;
    // The wing thins toward its rim: less glass to hold light there.
    const float rim = 1.0 - 0.55 * smoothstep(0.55, 1.0, a);
    const vec3 colour = (0.8 * sheen + 0.25 * tint * sheen.g + 0.1 * tint) * rim * strokeLight(m);
    gl_Position = clipInDepth(p);
    outColour = colour * u.passWeight * waterClarity(depth);
    outNormal = normal;
    outToEye = toEye;
    outBody = body;
}
