#version 460
// The shells as one solid shape: where any shell covers the picture, the glass is there.
layout(location = 0) in vec3 normal;
layout(location = 1) in vec3 toEye;
layout(location = 2) in vec3 tone;
layout(location = 3) in float fade;
layout(location = 0) out float glass;

void main() {
    glass = fade;
}
