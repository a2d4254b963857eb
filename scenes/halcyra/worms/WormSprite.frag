#version 460
// The spot's light: a Gaussian averaged over the pixel's square, brought smoothly to nothing
// between two and a half and three standard deviations (which keeps 98% of its light, narrow or
// wide).

layout(location = 0) in vec2 local;
layout(location = 1) in vec3 light;
layout(location = 2) flat in float halfPixel;
layout(location = 0) out vec4 colour;

// The error function, within about 1e-4.
float erfApprox(float x) {
    const float a = 0.147;
    const float x2 = x * x;
    const float e = sqrt(1.0 - exp(-x2 * (1.2732395 + a * x2) / (1.0 + a * x2)));
    return x < 0.0 ? -e : e;
}

// exp(-t * t / 2) averaged over [x - h, x + h].
float spread(float x, float h) {
    if (h < 0.05)
        return exp(-0.5 * x * x);
    const float k = 0.70710678;
    return 1.2533141 * (erfApprox((x + h) * k) - erfApprox((x - h) * k)) / (2.0 * h);
}

void main() {
    // The window is taken at the square's nearest point to the centre, so that a spot finer than
    // a pixel is not cut off within the pixel that holds it.
    const vec2 nearest = max(abs(local) - halfPixel, 0.0);
    const float window = 1.0 - smoothstep(2.5, 3.0, length(nearest));
    colour = vec4(light * (spread(local.x, halfPixel) * spread(local.y, halfPixel) * window), 0.0);
}
