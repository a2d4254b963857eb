#version 460
// A fleck's soft light, a Gaussian brought to nothing at the quad's edge, added over the picture.

layout(location = 0) in vec2 local;
layout(location = 1) in float light;
layout(location = 0) out vec4 colour;

void main() {
    const float r2 = dot(local, local);
    const float window = max(0.0, 1.0 - r2 / 9.0);
    colour = vec4(vec3(0.85, 0.95, 0.95) * (light * exp(-0.5 * r2) * window * window), 0.0);
}
