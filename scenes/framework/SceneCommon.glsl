// What the full-screen scenes' fragment shaders share: the pixel's place on the picture, hashes and
// noise whose lattice is fixed to the picture's content (so nothing crawls or flickers), and
// colour helpers. Scene pictures hold linear light in Display P3 primaries.
#ifndef ZQ_SCENE_COMMON_GLSL
#define ZQ_SCENE_COMMON_GLSL

const float kPi = 3.14159265358979;
const float kTau = 6.28318530717959;

// The pixel centre relative to the picture's centre, in picture heights, y up.
vec2 scenePoint(vec2 fragCoord, vec2 size) {
    vec2 p = (fragCoord - 0.5 * size) / size.y;
    return vec2(p.x, -p.y);
}

// Sine and cosine of t turns from a refined parabola: within 0.001 of the true ones, smooth, and
// a fraction of the cost of sin and cos on a device that shades on the processor.
float sinTurns(float t) {
    t -= floor(t + 0.5);
    float y = 8.0 * t - 16.0 * t * abs(t);
    return y + 0.225 * (y * abs(y) - y);
}
vec3 sinTurns(vec3 t) {
    t -= floor(t + 0.5);
    vec3 y = 8.0 * t - 16.0 * t * abs(t);
    return y + 0.225 * (y * abs(y) - y);
}
float cosTurns(float t) {
    return sinTurns(t + 0.25);
}
vec3 cosTurns(vec3 t) {
    return sinTurns(t + 0.25);
}

// About 0.5 + 0.5 cos(2 pi t), where a picture needs only its shape:
// (1 - 4f^2)^2 for f the distance of t from the nearest whole number, level where it peaks and where
// it wraps.
float pulse(float t) {
    float f = t - floor(t + 0.5);
    float b = 1.0 - 4.0 * f * f;
    return b * b;
}
vec3 pulse(vec3 t) {
    vec3 f = t - floor(t + 0.5);
    vec3 b = 1.0 - 4.0 * f * f;
    return b * b;
}

// atan(y, x) from a polynomial on the first octant: within 1e-5 of it and smooth, at a fraction
// of the cost on a device that shades on the processor. 0 at the origin.
float angleOf(vec2 p) {
    vec2 a = abs(p);
    float t = min(a.x, a.y) / max(max(a.x, a.y), 1e-30);
    float s = t * t;
    float r = ((((-0.0117212 * s + 0.05265332) * s - 0.11643287) * s + 0.19354346) * s - 0.33262347) * s * t + 0.99997726 * t;
    r = a.y > a.x ? 1.57079633 - r : r;
    r = p.x < 0.0 ? 3.14159265 - r : r;
    return p.y < 0.0 ? -r : r;
}

mat2 turn2(float a) {
    float c = cosTurns(a / kTau), s = sinTurns(a / kTau);
    return mat2(c, s, -s, c);
}

// Entry i & 7 of eight, by selection: a constant array indexed per pixel is far dearer on a device
// that shades on the processor.
vec3 pick8(int i, vec3 a0, vec3 a1, vec3 a2, vec3 a3, vec3 a4, vec3 a5, vec3 a6, vec3 a7) {
    bool b0 = (i & 1) != 0, b1 = (i & 2) != 0, b2 = (i & 4) != 0;
    vec3 lo = b1 ? (b0 ? a3 : a2) : (b0 ? a1 : a0);
    vec3 hi = b1 ? (b0 ? a7 : a6) : (b0 ? a5 : a4);
    return b2 ? hi : lo;
}

// Integer hashes (no sine), stable on every device.
uint hashU(uint x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}
vec2 hash2(ivec2 p) {
    uint h = hashU(uint(p.x) * 0x9e3779b1u + uint(p.y) * 0x85ebca77u);
    return vec2(float(h & 0xffffu), float(h >> 16)) * (1.0 / 65536.0);
}

// Two gradients, each coordinate -1 to 1, for a lattice corner: one hash, a byte a coordinate.
vec4 cornerGradients(ivec2 p) {
    uint h = hashU(uint(p.x) * 0x9e3779b1u + uint(p.y) * 0x85ebca77u);
    return vec4(ivec4(uvec4(h, h >> 8, h >> 16, h >> 24) & 255u)) * (2.0 / 255.0) - 1.0;
}

// Gradient noise in 2-D, about -1 to 1, smooth to the second derivative, repeating every `period`
// lattice cells along x (so it can wrap round a circle).
float noise2(vec2 p, int period) {
    ivec2 i = ivec2(floor(p));
    vec2 f = fract(p);
    vec2 u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
    int x0 = ((i.x % period) + period) % period;
    int x1 = (x0 + 1) % period;
    vec2 g00 = hash2(ivec2(x0, i.y)) * 2.0 - 1.0;
    vec2 g10 = hash2(ivec2(x1, i.y)) * 2.0 - 1.0;
    vec2 g01 = hash2(ivec2(x0, i.y + 1)) * 2.0 - 1.0;
    vec2 g11 = hash2(ivec2(x1, i.y + 1)) * 2.0 - 1.0;
    float a = dot(g00, f);
    float b = dot(g10, f - vec2(1, 0));
    float c = dot(g01, f - vec2(0, 1));
    float d = dot(g11, f - vec2(1, 1));
    return 1.4 * mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

float noise2(vec2 p) {
    return noise2(p, 1 << 30);
}

// A smooth cyclic palette; t in turns.
vec3 cosinePalette(float t, vec3 a, vec3 b, vec3 c, vec3 d) {
    return a + b * cosTurns(c * t + d);
}

// Thin-film interference colour of a soap film; linear. Red, green and blue go round 5, 6 and 7
// times as t goes from 0 to 1 (near the ratios of their wavelengths), so the colour repeats with
// period 1 and a t that wraps does not jump.
vec3 thinFilm(float t) {
    vec3 c = 0.5 + 0.5 * cosTurns(t * vec3(5.0, 6.0, 7.0) + vec3(0.0, 0.33, 0.67));
    return c * c;
}

#endif
