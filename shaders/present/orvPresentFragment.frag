#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "shaders/ScreenCurve.glsl"
// The output pass: places the picture in the screen image (pixel for pixel, or fitted into its
// rectangle, bilinear or by a cubic filter when scaled up), converts linear Display P3 to linear
// sRGB, and applies the sRGB curve, since the screen image is 8-bit UNORM in the sRGB colour space.
// Built once for each placement (PRESENT_PLACEMENT: 0 pixel for pixel, 1 fitted, 2 scaled up with
// the cubic filter), and the presenter draws each block with the one its block asks for: software
// graphics run every branch of a shader for every pixel, taken or not.
#ifndef PRESENT_PLACEMENT
#error "PRESENT_PLACEMENT is 0, 1 or 2"
#endif

// The pass's block, as the vertex stage read it (orvPresentOutputVertex.vert).
layout(location = 0) flat in vec3 toScreen0;
layout(location = 1) flat in vec3 toScreen1;
layout(location = 2) flat in vec3 toScreen2;
layout(location = 3) flat in uvec4 picture;
layout(location = 4) flat in vec4 area;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D presentPicture;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler presentLinear;
layout(location = 0) out vec4 colour;

vec3 bilinear(vec2 at) {
    return textureLod(sampler2D(presentPicture, presentLinear), at, 0.0).rgb;
}

// Catmull-Rom in five bilinear samples: the middle pair of each axis's four taps is one bilinear
// sample, and of the nine samples this leaves, the four corners are dropped (their weights are
// products of the outer weights, together at most 1/64) and the rest renormalised. That moves a
// pixel by at most 1/63 of the largest step in its neighbourhood, and only beside sharp edges;
// the tests bound it against the nine-sample filter.
vec3 catmullRom(vec2 within) {
    const vec2 size = vec2(picture.xy);
    const vec2 t = within * size;
    const vec2 t1 = floor(t - 0.5) + 0.5;
    const vec2 f = t - t1;
    const vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
    const vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
    const vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
    const vec2 w3 = f * f * (-0.5 + 0.5 * f);
    const vec2 w12 = w1 + w2;
    const vec2 t0 = (t1 - 1.0) / size;
    const vec2 t12 = (t1 + w2 / w12) / size;
    const vec2 t3 = (t1 + 2.0) / size;
    const float middle = w12.x * w12.y;
    vec3 sum = bilinear(t12) * middle;
    sum += bilinear(vec2(t12.x, t0.y)) * (w12.x * w0.y);
    sum += bilinear(vec2(t12.x, t3.y)) * (w12.x * w3.y);
    sum += bilinear(vec2(t0.x, t12.y)) * (w0.x * w12.y);
    sum += bilinear(vec2(t3.x, t12.y)) * (w3.x * w12.y);
    const float total = middle + w12.x * (w0.y + w3.y) + w12.y * (w0.x + w3.x);
    return max(sum / total, vec3(0.0));
}

float encode(float v) {
    return encodeScreen(isnan(v) ? 0.0 : clamp(v, 0.0, 1.0));
}

void main() {
    const vec2 p = gl_FragCoord.xy;
    vec3 c;
#if PRESENT_PLACEMENT == 0
    // From the corner of the block's rectangle: (0, 0) without output areas, else a rectangle of
    // the picture's own size.
    const vec2 from = p - area.xy;
    const uvec2 pixel = uvec2(max(from, vec2(0.0)));
    if (from.x < 0.0 || from.y < 0.0 || pixel.x >= picture.x || pixel.y >= picture.y) {
        colour = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    c = texelFetch(sampler2D(presentPicture, presentLinear), ivec2(pixel), 0).rgb;
#else
    const vec2 within = (p - area.xy) / area.zw;
    if (within.x < 0.0 || within.y < 0.0 || within.x >= 1.0 || within.y >= 1.0) {
        colour = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
#if PRESENT_PLACEMENT == 2
    c = catmullRom(within);
#else
    c = bilinear(within);
#endif
#endif
    const vec3 s = vec3(dot(toScreen0, c), dot(toScreen1, c), dot(toScreen2, c));
    colour = vec4(encode(s.r), encode(s.g), encode(s.b), 1.0);
}
