#version 460
#extension GL_GOOGLE_include_directive : require
#define MANTAS_POINT
#include "scenes/halcyra/mantas/Mantas.glsl"
// A bubble's drop of light: the bright reflection of the surface far above, a small soft point
// inside the ring toward the light, one instance a bubble.

struct Bubble {
    vec4 place; // xyz, radius
    vec4 colour; // rgb, strength
};
layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Bubbles {
    Bubble bubbles[];
};

void main() {
    const Bubble bubble = bubbles[gl_InstanceIndex];
    const vec3 centre = toTarget(bubble.place.xyz);
    const float radius = bubble.place.w * pixelsPerUnit(centre.z);
    const vec2 at = centre.xy + radius * vec2(-0.3, -0.42);
    const vec3 colour = mix(vec3(1.0), bubble.colour.rgb, 0.3) * bubble.colour.a * 0.22 * u.passTint *
                        (u.passSize > 1.0 ? 0.5 : u.passWeight) * waterClarity(centre.z);
    emitLight(at, 0.42 * radius, colour, 3.0, gl_VertexIndex % 6);
}
