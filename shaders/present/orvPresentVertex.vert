#version 460
// One triangle with the corners (-1, -1), (3, -1) and (-1, 3) that covers the viewport.

void main() {
    const vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(2.0 * corner - 1.0, 0.0, 1.0);
}
