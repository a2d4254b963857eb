#version 460
// A grey ramp for the dither test: 0 at the left edge to 1 at the right edge of a 1920-pixel-wide
// target, even in the screen's sRGB encoding, written as the linear value that encodes to it.

layout(location = 0) out vec4 colour;

float decode(float encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : pow((encoded + 0.055) / 1.055, 2.4);
}

void main() {
    const float encoded = (gl_FragCoord.x - 0.5) / 1919.0;
    colour = vec4(vec3(decode(encoded)), 1.0);
}
