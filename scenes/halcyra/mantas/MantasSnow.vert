#version 460
#extension GL_GOOGLE_include_directive : require
#define MANTAS_POINT
#include "scenes/halcyra/mantas/Mantas.glsl"
// The snow (buffer 1: across, up and along the view from the eye, and brightness a fleck), one
// instance a fleck of the layer. Flecks far off are specks; those nearest the eye, drawn over the
// combined picture, are out of focus: wide, soft discs that keep the fleck's light.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Snow {
    vec4 flecks[];
};

void main() {
    const vec4 fleck = flecks[gl_InstanceIndex];
    const vec3 p = u.eye.xyz + fleck.x * u.viewRight.xyz + fleck.y * u.viewUp.xyz + fleck.z * u.viewForward.xyz;
    const vec3 t = toTarget(p);
    const float sharp = 0.013 * pixelsPerUnit(t.z);
    // A pass pair above 1 is the blur, in reference pixels, of what lies too near to focus on.
    const float blur = u.passSize > 1.0 ? u.passSize * u.pixelScale * (1.0 + 4.0 / t.z) : 0.0;
    const float radius = sqrt(sharp * sharp + blur * blur);
    const float kept = u.passSize > 1.0 ? u.passWeight * 0.16 * sharp * sharp / (radius * radius) : u.passWeight;
    const vec3 colour = vec3(0.72, 0.86, 1.0) * u.passTint * fleck.w * 0.32 * kept * waterClarity(t.z);
    emitLight(t.xy, radius, colour, u.passSize > 1.0 ? 0.6 : 2.2, gl_VertexIndex % 6);
}
