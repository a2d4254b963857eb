#version 460
// A glass thread across its ribbon: a bright core that softens into a glow.
layout(location = 0) in vec3 colour;
layout(location = 1) in float across;
layout(location = 2) in float halfWidth;
layout(location = 0) out vec4 light;

void main() {
    const float d = abs(across) / halfWidth;
    const float core = exp(-2.2 * d * d);
    const float halo = 0.08 * exp(-0.45 * d * d);
    light = vec4(colour * (core + halo), 0.0);
}
