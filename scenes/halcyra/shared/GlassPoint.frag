#version 460
// A round soft light of the glass creatures: the jellyfish's snow, dots on the canals, kelp floats
// and light from within, and the mantas' snow, bubbles' drops and light from within. The light
// falls off as a Gaussian that reaches zero at the quad's rim, so quads never show. Built once for
// each scene, under its own name.
layout(location = 0) in vec3 colour;
layout(location = 1) in vec2 offset; // -1 to 1 over the quad
layout(location = 2) in float sharpness;
layout(location = 0) out vec4 result;

void main() {
    const float r2 = dot(offset, offset);
    if (r2 >= 1.0)
        discard;
    const float fade = 1.0 - r2;
    result = vec4(colour * (exp(-sharpness * r2) * fade * fade), 0.0);
}
