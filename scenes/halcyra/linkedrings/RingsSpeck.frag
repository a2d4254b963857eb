#version 460
// A speck: a soft round point.
layout(location = 0) in vec2 offset;
layout(location = 1) in float radius;
layout(location = 2) in vec3 colour;
layout(location = 0) out vec4 light;

void main() {
    const float d = length(offset) / radius;
    light = vec4(colour * exp(-1.6 * d * d), 0.0);
}
