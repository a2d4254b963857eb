// Reading a smaller glass picture at a larger one's pixels: a cubic B-spline filter made of four
// bilinear reads, smooth in value and slope, so an upscaled picture shows neither texels nor the
// diamond pattern of plain bilinear filtering.
#ifndef ZQ_GLASS_SAMPLING_GLSL
#define ZQ_GLASS_SAMPLING_GLSL

vec4 smoothSample(texture2D picture, sampler linearSampler, vec2 uv) {
    const vec2 size = vec2(textureSize(sampler2D(picture, linearSampler), 0));
    const vec2 at = uv * size - 0.5;
    const vec2 base = floor(at);
    const vec2 f = at - base;
    const vec2 f2 = f * f, f3 = f2 * f;
    const vec2 w0 = (1.0 - 3.0 * f + 3.0 * f2 - f3) / 6.0;
    const vec2 w1 = (4.0 - 6.0 * f2 + 3.0 * f3) / 6.0;
    const vec2 w2 = (1.0 + 3.0 * f + 3.0 * f2 - 3.0 * f3) / 6.0;
    const vec2 w3 = f3 / 6.0;
    const vec2 g0 = w0 + w1, g1 = w2 + w3;
    const vec2 h0 = (base - 0.5 + w1 / g0) / size;
    const vec2 h1 = (base + 1.5 + w3 / g1) / size;
    return g0.y * (g0.x * texture(sampler2D(picture, linearSampler), vec2(h0.x, h0.y)) +
                   g1.x * texture(sampler2D(picture, linearSampler), vec2(h1.x, h0.y))) +
           g1.y * (g0.x * texture(sampler2D(picture, linearSampler), vec2(h0.x, h1.y)) +
                   g1.x * texture(sampler2D(picture, linearSampler), vec2(h1.x, h1.y)));
}

#endif
