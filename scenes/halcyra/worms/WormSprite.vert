#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// A soft round light or mote: a quad around a Gaussian spot, placed from the sprite's record in
// drawing pixels and scaled to the target. The fragment stage averages the spot over each pixel's
// square, so a spot finer than a pixel keeps its light wherever it lies and neither twinkles nor
// crawls as it moves.
//
// The soft lights go into the quarter-size target, which the finish enlarges with a cubic
// B-spline: that enlargement and the pixel's own square already blur each light, so the spot drawn
// is narrowed by as much, and the lights come out the same size whatever the picture's size.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer Block {
    vec2 size;   // the target's size in pixels
    float scale; // target pixels per drawing pixel: 1 for the motes, about a quarter for the lights
} u;
// Two rows a sprite: (x, y, size, 0) and (red, green, blue, 0).
layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Sprites { vec4 sprites[]; };

layout(location = 0) out vec2 local;            // in standard deviations from the centre
layout(location = 1) out vec3 light;
layout(location = 2) flat out float halfPixel;  // half a target pixel, in standard deviations

const float kNarrowest = 0.3; // standard deviation in target pixels
const float kReach = 3.0;     // standard deviations to where the spot ends
// A sprite's standard deviation for its size.
const float kSpot = 0.42;
// The variance, in target pixels squared, that the quarter picture's pixel square and the
// B-spline enlargement add: 1/12 and 1/3.
const float kEnlarged = 5.0 / 12.0;

void main() {
    const uint i = uint(gl_InstanceIndex);
    const vec4 place = sprites[2 * i];
    const vec3 rgb = sprites[2 * i + 1].rgb;
    const float sigma = kSpot * place.z * u.scale;
    const float added = u.scale < 0.5 ? kEnlarged : 0.0;
    const float shown = sqrt(max(sigma * sigma - added, kNarrowest * kNarrowest));
    // The spot's light is kept, however wide it is drawn.
    light = rgb * (sigma * sigma) / (shown * shown);
    halfPixel = 0.5 / shown;

    const int corner = gl_VertexIndex % 6;
    const vec2 offset = vec2(corner == 1 || corner == 4 || corner == 5 ? 1.0 : -1.0,
                             corner == 2 || corner == 3 || corner == 5 ? 1.0 : -1.0);
    // A pixel beyond the spot's reach, for the squares that overlap its edge.
    const float reach = kReach * shown + 1.0;
    local = offset * (reach / shown);
    const vec2 at = place.xy * u.scale + offset * reach;
    // Pixels run down from the top; clip space runs up.
    const vec2 clip = at / u.size * 2.0 - 1.0;
    gl_Position = vec4(clip.x, -clip.y, 0.0, 1.0);
}
