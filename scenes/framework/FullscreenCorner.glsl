// One triangle whose corners lie at (-1, -1), (3, -1) and (-1, 3) in clip space, so it covers the
// whole viewport: the position of corner gl_VertexIndex.
vec4 fullscreenCorner() {
    const vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    return vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
