#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// A soft round light or mote: a quad around a Gaussian spot, placed from the sprite's record in
// drawing pixels and scaled to the target. A spot narrower than a pixel is drawn a pixel wide and
// fainter by as much, so small specks neither vanish nor flicker as they move.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer Block {
    vec2 size;   // the target's size in pixels
    float scale; // target pixels per drawing pixel
} u;
// Two rows a sprite: (x, y, size, 0) and (red, green, blue, 0).
layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Sprites { vec4 sprites[]; };

layout(location = 0) out vec2 local; // in standard deviations from the centre
layout(location = 1) out vec3 light;

const float kNarrowest = 0.75; // standard deviation in target pixels
const float kReach = 3.0;      // standard deviations to the quad's edge

void main() {
    const uint i = uint(gl_InstanceIndex);
    const vec4 place = sprites[2 * i];
    const vec3 rgb = sprites[2 * i + 1].rgb;
    const float sigma = 0.5 * place.z * u.scale;
    const float shown = max(sigma, kNarrowest);
    light = rgb * (sigma * sigma) / (shown * shown);

    const int corner = gl_VertexIndex % 6;
    const vec2 offset = vec2(corner == 1 || corner == 4 || corner == 5 ? 1.0 : -1.0,
                             corner == 2 || corner == 3 || corner == 5 ? 1.0 : -1.0);
    local = kReach * offset;
    const vec2 at = place.xy * u.scale + offset * (kReach * shown);
    // Pixels run down from the top; clip space runs up.
    const vec2 clip = at / u.size * 2.0 - 1.0;
    gl_Position = vec4(clip.x, -clip.y, 0.0, 1.0);
}
