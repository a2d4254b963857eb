#version 460
#extension GL_GOOGLE_include_directive : require
// The shells' surfaces: each instance one ring's torus as a list of 144 x 80 squares, two
// triangles each (69,120 vertices), with the surface's normal and the way to the eye.
#define RINGS_BLOCK_BINDING ORV_VK_VERTEX_BUFFER(0)
#include "scenes/halcyra/linkedrings/RingsCommon.glsl"

layout(location = 0) out vec3 normal;
layout(location = 1) out vec3 toEye;
layout(location = 2) out vec3 tone;
layout(location = 3) out float fade;

const int kAround = 144; // along the first circle
const int kAcross = 80;  // along the second

void main() {
    const int ring = gl_InstanceIndex;
    const int square = gl_VertexIndex / 6;
    const int corner = gl_VertexIndex % 6;
    // Corners of the two triangles: (0,0) (1,0) (0,1), (0,1) (1,0) (1,1). Every odd line around is
    // folded onto the one before it, so a square in two lies flat and costs nothing to draw: 72 steps
    // around draw the outline and the sheen as 144 did, to within half a pixel in the largest light.
    const int around = square % kAround + ((corner == 1 || corner == 4 || corner == 5) ? 1 : 0);
    const int i = around - (around & 1);
    const int j = square / kAround + ((corner == 2 || corner == 3 || corner == 5) ? 1 : 0);
    const float a = kTau * float(i) / float(kAround);
    const float b = kTau * float(j) / float(kAcross);
    const float eta = u.shape[ring].x;

    const vec2 ea = vec2(cos(eta), sin(eta));
    const vec2 ca = vec2(cos(a), sin(a)), cb = vec2(cos(b), sin(b));
    const vec4 onSphere = vec4(ea.x * ca, ea.y * cb);
    const vec4 q = u.rotation[ring] * onSphere;
    const vec3 p = worldOf(q);
    // The surface's two directions, from the derivatives along both circles.
    const vec3 da = worldChange(ring, q, p, vec4(ea.x * vec2(-ca.y, ca.x), 0.0, 0.0));
    const vec3 db = worldChange(ring, q, p, vec4(0.0, 0.0, ea.y * vec2(-cb.y, cb.x)));
    const vec3 n = cross(da, db);
    normal = dot(n, n) > 1e-20 ? normalize(n) : vec3(0.0, 1.0, 0.0);
    toEye = u.eye - p;
    tone = mix(u.colour[ring].rgb, u.tint[ring].rgb, 0.5 + 0.5 * sin(b - a + 2.0 * u.shape[ring].w));
    fade = nearPoleFade(1.0 - q.w);
    gl_Position = project(p);
}
