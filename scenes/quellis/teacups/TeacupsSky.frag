#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/quellis/teacups/TeacupsSky.glsl"
// zqTeacupsSkyFragment: the soft sky behind the nested teacup rides.

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    TeacupsSkyBlock sky;
} u;

layout(location = 0) out vec4 colour;

void main() {
    colour = vec4(teacupsSky(gl_FragCoord.xy, u.sky), 1.0);
}
