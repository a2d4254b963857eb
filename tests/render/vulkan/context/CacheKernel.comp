#version 460
// A small kernel whose compiled form fills the driver's pipeline cache in the tests.
layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer Values { uint values[]; };
void main() {
    uint i = gl_GlobalInvocationID.x;
    values[i] = values[i] * 3u + i;
}
