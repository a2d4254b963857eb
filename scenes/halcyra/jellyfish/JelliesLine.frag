#version 460
// A line of light: canals, rings, fringes, tentacles, arm edges and kelp, each drawn as a narrow
// strip at least a pixel and a half wide whose brightness falls off smoothly across it, so a line
// thinner than a pixel neither breaks up nor flickers as it moves. `tube` brightens the line's
// flanks, as a glass tube seen from the side.
layout(location = 0) in vec3 colour;
layout(location = 1) in float across; // -1 to 1 over the strip
layout(location = 2) in float tube;
layout(location = 0) out vec4 result;

void main() {
    const float a = abs(across);
    const float core = 1.0 - a * a;
    const float body = core * core;
    const float flanks = smoothstep(0.25, 0.8, a) * core * 2.2;
    result = vec4(colour * mix(body, body * 0.35 + flanks, tube), 0.0);
}
