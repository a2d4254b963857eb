// The camera of the glass creatures' vertex functions (the jellyfish and the mantas), over a uniform
// block `u` that starts with targetSize, pixelScale, focal, eye, viewRight, viewUp and viewForward:
// a place in the scene to target pixels and clip space, and the corners of the quads every
// primitive is drawn as. Included after the block is declared.
#ifndef ZQ_GLASS_CAMERA_GLSL
#define ZQ_GLASS_CAMERA_GLSL

// Distance along the view and the place in target pixels (y down).
vec3 toTarget(vec3 p) {
    const vec3 e = p - u.eye.xyz;
    const float depth = max(dot(e, u.viewForward.xyz), 0.05);
    const vec2 reference = u.focal * vec2(dot(e, u.viewRight.xyz), -dot(e, u.viewUp.xyz)) / depth;
    return vec3(0.5 * u.targetSize + reference * u.pixelScale, depth);
}

// Target pixels to clip space; the viewport turns clip space's upward y into the rows.
vec4 clipOf(vec2 pixel) {
    return vec4(pixel.x / u.targetSize.x * 2.0 - 1.0, 1.0 - pixel.y / u.targetSize.y * 2.0, 0.5, 1.0);
}

// A point in perspective, so what a sheet hands its fragments is interpolated in depth.
vec4 clipInDepth(vec3 p) {
    const vec3 t = toTarget(p);
    return vec4(clipOf(t.xy).xy * t.z, 0.5 * t.z, t.z);
}

// Pixels one scene unit spans at that depth.
float pixelsPerUnit(float depth) {
    return u.focal * u.pixelScale / depth;
}

// Corner c (0 to 5) of a quad as two triangles: (end, side) with end 0 or 1 and side -1 or +1.
vec2 quadCorner(int c) {
    const int ends[6] = int[6](0, 1, 1, 0, 1, 0);
    const int sides[6] = int[6](-1, -1, 1, -1, 1, 1);
    return vec2(float(ends[c]), float(sides[c]));
}

// Where nothing is to be drawn: every corner at one point outside the target.
const vec4 kNowhere = vec4(2.0, 2.0, 0.5, 1.0);

#endif
