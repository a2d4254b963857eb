#version 460
// A line of light: the mantas' edges, rays, tails and head fins and the bubbles' rings, each drawn
// as a narrow strip at least a pixel and a half wide whose brightness falls off smoothly across it
// and along its rounded ends, so a line thinner than a pixel neither breaks up nor flickers.
layout(location = 0) in vec3 colour;
layout(location = 1) in float across; // -1 to 1 over the strip
layout(location = 0) out vec4 result;

void main() {
    const float a = abs(across);
    const float core = 1.0 - a * a;
    result = vec4(colour * (core * core), 0.0);
}
