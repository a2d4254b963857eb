#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// One speck of snow: a quad around a Gaussian spot, projected from its place in the water. Specks
// near the eye are out of focus and spread wide and faint; far ones fade into the water. A spot
// narrower than a pixel is drawn a pixel wide and fainter by as much, so specks neither vanish
// nor twinkle as they drift.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer Block {
    vec2 size;     // the drawing's size in pixels
    float ratio;   // pixels per pixel of a picture of 1408 across
    float entries;
} u;
// x, y, depth, weight
layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Snow { vec4 motes[]; };

layout(location = 0) out vec2 local; // in standard deviations from the centre
layout(location = 1) out vec3 light;

const float kNarrowest = 0.7; // standard deviation in pixels
const float kReach = 3.0;     // standard deviations to the quad's edge
const float kSpeck = 0.006;   // a speck's size in the water
const float kFocus = 6.0;     // the depth in focus

void main() {
    const vec4 mote = motes[gl_InstanceIndex];
    const float focal = 1408.0 * u.ratio;
    const float depth = max(mote.z, 0.5);
    const vec2 centre = 0.5 * u.size + focal * vec2(mote.x, -mote.y) / depth;

    const float sigma = focal * kSpeck * mote.w / depth;
    const float defocus = 0.9 * u.ratio * abs(kFocus / depth - 1.0);
    const float shown = max(sqrt(sigma * sigma + defocus * defocus), kNarrowest);
    const float fog = exp(-max(0.0, depth - 6.0) / 14.0);
    const vec3 water = mix(vec3(0.1, 0.3, 0.55), vec3(1.0), fog);
    // The speck's light spread over the spot it is shown as.
    const float power = 3.5 * mote.w * sigma * sigma / (shown * shown);
    // A speck fades in at the far end of the field and out before the nearest depth, where it
    // leaves to come back at the far end.
    const float comes = (1.0 - smoothstep(27.0, 30.0, mote.z)) * smoothstep(1.5, 2.5, mote.z);
    light = vec3(0.75, 0.88, 1.0) * water * fog * power * comes;

    const int corner = gl_VertexIndex % 6;
    const vec2 offset = vec2(corner == 1 || corner == 4 || corner == 5 ? 1.0 : -1.0,
                             corner == 2 || corner == 3 || corner == 5 ? 1.0 : -1.0);
    local = kReach * offset;
    const vec2 at = centre + offset * (kReach * shown);
    const vec2 clip = at / u.size * 2.0 - 1.0;
    gl_Position = vec4(clip.x, -clip.y, 0.0, 1.0);
}
