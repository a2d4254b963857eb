#version 460
// The glass of a manta's skin, added onto its layer: a sheet lit from behind shows through the ones
// in front, and the skin gathers the most light where it is seen edge-on, as a thin shell does.
layout(location = 0) in vec3 colour;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec3 toEye;
layout(location = 3) in float body;
layout(location = 0) out vec4 result;

void main() {
    const float lean = dot(normal, normal);
    const float facing = lean > 1e-24 ? abs(dot(normal * inversesqrt(lean), normalize(toEye))) : 1.0;
    // The product of the two unit vectors can round past 1, and a power of a number below 0 is NaN.
    const float edge = pow(max(1.0 - facing, 0.0), 2.4);
    result = vec4(colour * (0.03 + 0.045 * body + 0.5 * edge), 0.0);
}
