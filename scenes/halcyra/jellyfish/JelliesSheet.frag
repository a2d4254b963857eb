#version 460
// A sheet of glass: the bells, the inner bells, the oral arms and the kelp blades. Added onto the
// layer, so every sheet lit from behind shows through the ones in front; a sheet seen edge-on
// gathers the most light, as a real thin shell of glass does.
layout(location = 0) in vec3 colour;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec3 toEye;
layout(location = 3) in vec4 look; // facing light, edge light, edge sharpness, unused
layout(location = 0) out vec4 result;

void main() {
    // A sheet folded flat has no normal; it is then seen face-on.
    const float lean = dot(normal, normal);
    const float facing = lean > 1e-24 ? abs(dot(normal * inversesqrt(lean), normalize(toEye))) : 1.0;
    // Facing the eye squarely, the product of the two unit vectors can round past 1, and a power
    // of a number below 0 is NaN: one such quad, blurred into the glow, blacks out a square.
    const float edge = pow(max(1.0 - facing, 0.0), look.z);
    result = vec4(colour * (look.x + look.y * edge), 0.0);
}
