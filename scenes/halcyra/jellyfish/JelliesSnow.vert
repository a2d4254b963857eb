#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_POINT
#include "scenes/halcyra/jellyfish/Jellies.glsl"
// The falling snow (buffer 1: x, y, size, brightness a flake) over the whole picture. A flake's
// size chooses its depth: the smallest fall in the far layer, the largest, soft and faint, over
// everything in the combined picture (layer 0). A flake falls a whole number of times through
// the picture while the scroll goes once round, so the scroll's wrap shows no jump.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Snow {
    vec4 flakes[];
};

void main() {
    const vec4 flake = flakes[gl_InstanceIndex];
    const float size = flake.z;
    const float layer = size < 14.0 ? 3.0 : size < 28.0 ? 2.0 : size < 38.0 ? 1.0 : 0.0;
    if (abs(layer - u.layer) > 0.5) {
        gl_Position = kNowhere;
        return;
    }
    const float cells = floor(1024.0 / (1.3 * size + 2.0) + 0.5);
    const float turns = 300.0 - cells;
    const float radii[4] = float[4](3.0 + 0.5 * (size - 38.0), 0.8 + 0.06 * size, 0.6 + 0.05 * size, 0.5 + 0.04 * size);
    const float strengths[4] = float[4](0.045, 0.28, 0.38, 0.55);
    const int index = int(layer);
    const float radius = radii[index];
    const float margin = radius + 4.0;
    const vec2 area = vec2(1280.0 * u.areaX, 720.0 * u.areaY + 2.0 * margin);
    const float fall = fract(0.5 + 0.5 * flake.y + u.snowOffset * turns / 1024.0);
    const float sway = 5.0 * sin(u.flowWaves.x + kTau * fract(7.31 * flake.x)) * (0.4 + 0.2 * layer);
    const vec2 reference = vec2(0.5 * flake.x * area.x + sway, (fall - 0.5) * area.y);
    const vec3 colour = vec3(0.7, 0.85, 1.0) * flake.w * strengths[index];
    const vec2 pixel = 0.5 * u.targetSize + reference * u.pixelScale;
    emitLight(pixel, radius * u.pixelScale, colour, index == 0 ? 1.2 : 2.5, gl_VertexIndex % 6);
}
