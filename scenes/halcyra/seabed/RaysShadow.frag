#version 460
// Where a ray's shadow falls.

layout(location = 0) out vec4 shade;

void main() {
    shade = vec4(1.0);
}
