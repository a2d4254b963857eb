#version 460
#extension GL_GOOGLE_include_directive : require
// The full-screen triangle; the full-screen scenes compute every pixel from its position alone.
#include "scenes/framework/FullscreenCorner.glsl"

void main() {
    gl_Position = fullscreenCorner();
}
