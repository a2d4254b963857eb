#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/halcyra/diatoms/DiatomShared.glsl"
// One card of a diatom: the rectangle the outline fits in, mapped onto the picture by the card's
// two projected axes, bounded by the box around it grown by its softening and a pixel and a half,
// so that a card turned edge-on still covers every pixel its thin outline touches. The fragment
// stage receives the card coordinates at each pixel and the card's map from pixels to them.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer Block {
    vec2 size;       // the drawing's size in pixels
    float ratio;     // pixels per pixel of a picture of 1408 across
    float entries;   // rows of the colour table
} u;
layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Cards { vec4 cards[]; };
layout(std430, binding = ORV_VK_VERTEX_BUFFER(2)) readonly buffer Shapes { vec4 shapes[]; };

layout(location = 0) out vec2 local;           // card units
layout(location = 1) flat out vec4 toLocal;    // d(local)/dx, d(local)/dy per pixel
layout(location = 2) flat out vec4 look;   // intensity, defocus, texel step, phase
layout(location = 3) flat out vec4 water;  // the cosine inside the glass, the depth mix per colour
layout(location = 4) flat out uvec2 which; // the card's kind, its shape

const float kMargin = 1.5; // pixels

void main() {
    const uint i = uint(gl_InstanceIndex);
    const DiatomCard card = diatomCard(cards[4 * i], cards[4 * i + 1], cards[4 * i + 2], cards[4 * i + 3]);
    const vec4 head = shapes[8 * card.shape];
    const float extent = shapes[8 * card.shape + 7].x;
    const float reachV = cardReachV(floatBitsToUint(head.x), extent);

    const vec2 box = abs(card.axisU) + reachV * abs(card.axisV) + vec2(kMargin + 2.0 * card.defocus);
    const int corner = gl_VertexIndex % 6;
    const vec2 offset = vec2(corner == 1 || corner == 4 || corner == 5 ? 1.0 : -1.0,
                             corner == 2 || corner == 3 || corner == 5 ? 1.0 : -1.0);
    const vec2 at = card.centre + offset * box;

    // The inverse of the card's map; a card seen exactly edge-on keeps a tiny area so that the
    // coordinates stay finite (its outline then comes down to a line a pixel wide).
    const float scale2 = dot(card.axisU, card.axisU) + dot(card.axisV, card.axisV);
    float det = card.axisU.x * card.axisV.y - card.axisU.y * card.axisV.x;
    const float least = 1e-4 * scale2 + 1e-12;
    det = abs(det) < least ? (det < 0.0 ? -least : least) : det;
    const mat2 inverse = mat2(card.axisV.y, -card.axisU.y, -card.axisV.x, card.axisU.x) / det;
    local = inverse * (at - card.centre);
    toLocal = vec4(inverse[0], inverse[1]);
    look = vec4(card.intensity, card.defocus, card.texelStep, card.phase);
    water = vec4(card.cosInside, card.depthMix);
    which = uvec2(card.kind, card.shape);

    const vec2 clip = at / u.size * 2.0 - 1.0;
    gl_Position = vec4(clip.x, -clip.y, 0.0, 1.0);
}
