// What the endless chessboard's wall and pieces share: the lamp the eye carries, the haze the
// tunnel recedes into, and sRGB-encoded colours taken to linear light. `air` is the four numbers
// both blocks carry: the share of light that comes from everywhere, how fast the lamp's light
// falls away with distance, where the haze begins and how thick it is.
#ifndef ZQ_CHESS_AIR_GLSL
#define ZQ_CHESS_AIR_GLSL

vec3 chessLinear(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

// The lamp's light on a surface at `distance` from the eye whose normal makes `facing` (a cosine)
// with the way back to the eye.
float chessLamp(vec4 air, float distance, float facing) {
    return max(facing, 0.0) / (1.0 + air.y * distance * distance);
}

// How much of the haze lies between the eye and depth z.
float chessHaze(vec4 air, float z) {
    return 1.0 - exp(-air.w * max(z - air.z, 0.0));
}

// The haze's own colour: the palette's middle, dimmed as the lamp's light gives out.
vec3 chessHazeColour(vec3 middle) {
    return 0.3 * chessLinear(middle) + vec3(0.004, 0.005, 0.007);
}

#endif
