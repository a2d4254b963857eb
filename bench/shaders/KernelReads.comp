#version 460
// A kernel that only reads: a buffer, two pictures, one through a sampler. Its dispatches in a
// pass need no barrier after the first, so what a dispatch costs the processor is its checks and
// its descriptor set.
layout(local_size_x = 8, local_size_y = 8) in;
layout(std430, binding = 0) readonly buffer Values { uint values[]; };
layout(binding = 32) uniform texture2D first;
layout(binding = 33) uniform texture2D second;
layout(binding = 160) uniform sampler linearClamp;
layout(push_constant) uniform Grid { uvec4 grid; };
shared vec4 seen;
void main() {
    uvec2 at = gl_GlobalInvocationID.xy;
    if (at.x >= grid.x || at.y >= grid.y) return;
    vec2 uv = vec2(at) / vec2(grid.xy);
    seen = textureLod(sampler2D(first, linearClamp), uv, 0.0) + textureLod(sampler2D(second, linearClamp), uv, 0.0) +
           vec4(values[at.x]);
}
