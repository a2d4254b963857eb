// What the linked rings' shaders share: the block of RingsUniforms.h, the view's projection, and
// the shells themselves. Each shell is a torus of the three-sphere woven of Hopf fibres (great
// circles, every two of them linked), turned by its ring's rotation of four-dimensional space and
// brought into the world by stereographic projection.
//
// A shader sets RINGS_BLOCK_BINDING to the binding of its stage's buffer 0 before including this.
#ifndef ZQ_RINGS_COMMON_GLSL
#define ZQ_RINGS_COMMON_GLSL

#include "render/vulkan/shaders/VulkanBindings.h"

layout(std430, binding = RINGS_BLOCK_BINDING) readonly buffer RingsUniforms {
    vec2 targetSize;
    float pixelScale; // target pixels per reference pixel
    float focal;      // reference pixels per unit at distance 1
    vec3 eye;
    float zero0;
    vec4 viewRight;
    vec4 viewUp;
    vec4 viewForward;
    mat4 rotation[4];
    vec4 shape[4]; // nest, fibres, offset, lightPhase
    vec4 colour[4];
    vec4 tint[4];
    float floorAngle;
    float barsPhase;
    vec2 zero1;
    float drift;
    float areaX;
    float areaY;
    float speckCount;
    float pictureWidth;
    float pictureHeight;
    float scale;
    float zero2;
} u;

const float kPi = 3.14159265358979;
const float kTau = 6.28318530717959;

// The projected shells are scaled into the world by this, so the outermost fits the view.
const float kWorldScale = 0.68;
// The floor's height.
const float kFloorY = -2.15;

// Target pixels a unit spans at distance 1.
float pixelsPerUnit() {
    return u.focal * u.pixelScale;
}

// A world point's clip position; w holds its distance along the view. Depth is not used.
vec4 project(vec3 p) {
    const vec3 v = p - u.eye;
    const float z = max(dot(v, u.viewForward.xyz), 0.05);
    const float f = 2.0 * pixelsPerUnit();
    return vec4(f * dot(v, u.viewRight.xyz) / u.targetSize.x, f * dot(v, u.viewUp.xyz) / u.targetSize.y, 0.5 * z, z);
}

// A clip position in target pixels (y up).
vec2 pixelOf(vec4 clip) {
    return (clip.xy / clip.w * 0.5 + 0.5) * u.targetSize;
}

// A clip position moved by a number of target pixels.
vec4 movedBy(vec4 clip, vec2 pixels) {
    return clip + vec4(pixels * 2.0 / u.targetSize * clip.w, 0.0, 0.0);
}

// A point of the three-sphere already turned by its ring's rotation (q = M p), projected into the
// world; the sphere's third axis becomes the world's up. 1 - q.w is its distance from the
// projection's pole, near which the projection runs away.
vec3 worldOf(vec4 q) {
    const vec3 s = q.xyz / max(1.0 - q.w, 0.06);
    return kWorldScale * vec3(s.x, s.z, s.y);
}

// The world's change for a change `dp` of the sphere's point whose turned point is q and world
// point `world`: the derivative of the turn and the projection.
vec3 worldChange(int ring, vec4 q, vec3 world, vec4 dp) {
    const vec4 dq = u.rotation[ring] * dp;
    return (kWorldScale * vec3(dq.x, dq.z, dq.y) + world * dq.w) / max(1.0 - q.w, 0.06);
}

// How much of its light a point so near the pole keeps: shapes that run off toward infinity fade.
float nearPoleFade(float distance) {
    return smoothstep(0.08, 0.3, distance);
}

// The ring a fibre of the light pass's 156 belongs to, and its first fibre.
int ringOfFibre(int fibre, out int first) {
    first = fibre < 30 ? 0 : (fibre < 66 ? 30 : (fibre < 108 ? 66 : 108));
    return fibre < 30 ? 0 : (fibre < 66 ? 1 : (fibre < 108 ? 2 : 3));
}

#endif
