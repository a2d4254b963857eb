// The seabed's ground on the graphics, line for line as the processor works it out
// (SeabedGround.cpp): the same single-precision steps in the same order, with the same fused
// multiply-adds, so that the baked heights meet the crabs, the kelp and the shadows the processor
// places on them. Every result is marked precise so that no step is fused or reordered besides.
#ifndef XK_SEABED_GROUND_GLSL
#define XK_SEABED_GROUND_GLSL

#extension GL_EXT_control_flow_attributes : require

// The noise's permutation comes from the includer, which defines, before including this file,
// int perm(int index): entry index & 255 of the processor's seabedPermutation. (Held in the
// shader as an array, even one private copy, it takes software graphics seconds to compile.)

// The eight gradients: the four axes, then the four diagonals (0.7071 a component).
float gradientDot(int entry, float dx, float dy) {
    const int g = entry & 7;
    const float diagonal = (g & 1) == 0 ? 0.7071 : -0.7071;
    const float gx = g < 4 ? (g == 0 ? 1.0 : (g == 1 ? -1.0 : 0.0)) : diagonal;
    const float gy = g < 4 ? (g == 2 ? 1.0 : (g == 3 ? -1.0 : 0.0)) : (g < 6 ? 0.7071 : -0.7071);
    precise float across = gx * dx;
    return fma(gy, dy, across);
}

float groundFade(float d) {
    precise float inner = fma(d, fma(6.0, d, -15.0), 10.0);
    precise float cube = d * d * d;
    return cube * inner;
}

float groundSmooth(float s) {
    precise float result = s * s * fma(-2.0, s, 3.0);
    return result;
}

float seabedNoise(float x, float y) {
    const float fx = floor(x);
    const float fy = floor(y);
    const int i = int(fx) & 255;
    const int j = int(fy);
    precise float dx = x - fx;
    precise float dy = y - fy;
    const int A = perm(i) + j;
    const int B = perm(i + 1) + j;
    precise float c00 = gradientDot(perm(A), dx, dy);
    precise float c10 = gradientDot(perm(B), dx - 1.0, dy);
    precise float c01 = gradientDot(perm(A + 1), dx, dy - 1.0);
    precise float c11 = gradientDot(perm(B + 1), dx - 1.0, dy - 1.0);
    const float u = groundFade(dx);
    const float v = groundFade(dy);
    precise float a = fma(u, c10 - c00, c00);
    precise float b = fma(u, c11 - c01, c01);
    precise float result = 1.4 * fma(v, b - a, a);
    return result;
}

// Octave k's value of four numbers (k from 0 to 3), chosen rather than read from a table: a table
// read with a varying index costs software graphics dearly to compile.
float ofOctave(int k, float a, float b, float c, float d) { return k == 0 ? a : (k == 1 ? b : (k == 2 ? c : d)); }

// A boulder's hash: perm(perm(7 cx + 7 + a) + 13 cz + b) / 255, the inner entry (which the cells
// of a column share) given.
float boulderHash(int inner, int cz, int b) {
    return float(perm(inner + 13 * cz + b)) / 255.0;
}

// The boulder of cell (cx, cz), should it stand over (x, z): its radius, the share of it its height
// keeps (sunk into sand or not), and q, the point's squared distance from its middle over the
// squared radius (1 or more where it stands elsewhere or there is none). `inner` and `inner86` hold
// the inner hash entries of the cell's column for 24, 117, -108 and 55, and for 86.
vec3 boulderOver(float x, float z, int cx, int cz, bool sandy, ivec4 inner, int inner86) {
    if (boulderHash(inner.x, cz, 1) > 0.26)
        return vec3(0.0, 0.0, 2.0);
    const bool sand = sandy && boulderHash(inner.y, cz, 4) < 0.4;
    precise float radius = fma(1.15, boulderHash(inner.z, cz, 5), 0.45);
    if (sand)
        radius = radius * 1.3;
    precise float centreX = fma(0.7, boulderHash(inner.w, cz, 2), float(cx) + 0.15) * 3.2;
    precise float centreZ = fma(0.7, boulderHash(inner86, cz, 3), float(cz) + 0.15) * 3.2;
    precise float ox = x - centreX;
    precise float oz = z - centreZ;
    precise float q = fma(oz, oz, ox * ox) / (radius * radius);
    return vec3(radius, sand ? 0.55 : 0.8, q);
}

ivec4 boulderColumn(int cx) {
    const int at = 7 * cx + 7;
    return ivec4(perm(at + 24), perm(at + 117), perm(at - 108), perm(at + 55));
}

// The highest of the boulders of the nine cells about (x, z) standing over it. The cells it stands
// under are found first, a bit each; only theirs is the noise of the bumps worked out (a point
// lies under one boulder or none mostly, and software graphics would work the noise out for all
// nine cells, whichever of them count). The highest is the same whichever order they come in.
float seabedBoulders(float x, float z, bool sandy) {
    const int cellX = int(floor(x / 3.2));
    const int cellZ = int(floor(z / 3.2));
    uint under = 0u;
    [[dont_unroll]] for (int i = 0; i < 3; ++i) {
        const int cx = cellX - 1 + i;
        const ivec4 inner = boulderColumn(cx);
        const int inner86 = perm(7 * cx + 7 + 86);
        [[dont_unroll]] for (int j = 0; j < 3; ++j)
            under |= boulderOver(x, z, cx, cellZ - 1 + j, sandy, inner, inner86).z < 1.0 ? 1u << (3 * i + j) : 0u;
    }
    float highest = 0.0;
    [[dont_unroll]] while (under != 0u) {
        const int k = findLSB(under);
        under &= under - 1u;
        const int cx = cellX - 1 + k / 3, cz = cellZ - 1 + k % 3;
        const vec3 b = boulderOver(x, z, cx, cz, sandy, boulderColumn(cx), perm(7 * cx + 7 + 86));
        const float bumps = seabedNoise(fma(1.7, x, float(cx)), fma(1.7, z, float(cz)));
        precise float height = fma(0.18, bumps, 1.0) * sqrt(1.0 - b.z) * b.x * b.y;
        highest = max(highest, height);
    }
    return highest;
}

// The noises the ground is made of, as jobs of one loop, so that the noise is compiled once for all
// of them rather than once for each (software graphics take seconds over a shader with a dozen
// copies). A job is an fbm of 1 to 4 octaves at (scale * p + offset), p the point itself or, for
// the last four, the point warped by the first two (see seabedGround); the last three are single
// noises (one octave weighed 1, which leaves the value as it is).
const int kGroundJobs = 11;
const int kFirstWarped = 7;
const int kFirstSingle = 8;

float ofJob(int job, float j0, float j1, float j2, float j3, float j4, float j5, float j6, float j7, float j8,
            float j9, float j10) {
    return job < 6 ? (job < 3 ? (job == 0 ? j0 : (job == 1 ? j1 : j2)) : (job == 3 ? j3 : (job == 4 ? j4 : j5)))
                   : (job < 9 ? (job == 6 ? j6 : (job == 7 ? j7 : j8)) : (job == 9 ? j9 : j10));
}

// The ground's height and rock weight at (x, z).
vec2 seabedGround(float x, float z) {
    // The warped point: g and h, set once the first two jobs are done.
    float g = x, h = z;
    float tNoise = 0.0, maskNoise = 0.0, W = 0.0, angleNoise = 0.0, phaseNoise = 0.0, V = 0.0;
    float a = 0.0, b = 0.0, r = 0.0;
    [[dont_unroll]] for (int job = 0; job < kGroundJobs; ++job) {
        const float scale = ofJob(job, 0.013, 0.013, 0.016, 0.012, 0.3, 0.02, 0.08, 0.01, 0.032, 0.11, 0.015);
        const float offsetU = ofJob(job, 5.2, -3.1, 11.0, -21.0, 0.0, 0.0, 0.0, 0.0, 0.0, 3.3, 40.0);
        const float offsetV = ofJob(job, 1.3, 7.7, -4.0, 3.0, 0.0, 0.0, 0.0, 0.0, 0.0, -8.1, -17.0);
        const int octaves = job < 2 || job == 4 ? 3 : (job == kFirstWarped ? 4 : (job < kFirstSingle ? 2 : 1));
        const bool single = job >= kFirstSingle;
        const bool warped = job >= kFirstWarped;
        // fma(scale, p, 0) rounds scale * p once, as the product alone does.
        const float u = fma(scale, warped ? g : x, offsetU);
        const float v = fma(scale, warped ? h : z, offsetV);
        precise float sum = 0.0;
        [[dont_unroll]] for (int k = 0; k < octaves; ++k) {
            const float lacunarity = ofOctave(k, 1.0, 2.03, 4.1208997, 8.365426);
            const float n = seabedNoise(fma(lacunarity, u, ofOctave(k, 0.0, 17.1, 34.2, 51.300003)),
                                        fma(lacunarity, v, ofOctave(k, 0.0, -9.3, -18.6, -27.900002)));
            sum = single ? n : fma(ofOctave(k, 0.5, 0.25, 0.125, 0.0625), n, sum);
        }
        precise float warp = fma(9.0, sum, job == 0 ? x : z);
        g = job == 0 ? warp : g;
        h = job == 1 ? warp : h;
        tNoise = job == 2 ? sum : tNoise;
        maskNoise = job == 3 ? sum : maskNoise;
        W = job == 4 ? sum : W;
        angleNoise = job == 5 ? sum : angleNoise;
        phaseNoise = job == 6 ? sum : phaseNoise;
        V = job == 7 ? sum : V;
        a = job == 8 ? sum : a;
        b = job == 9 ? sum : b;
        r = job == 10 ? sum : r;
    }
    precise float t = groundSmooth(clamp((tNoise + 0.12) / 0.42000002, 0.0, 1.0));
    precise float P = 1.0 - abs(a);
    precise float O = 1.0 - abs(b);
    precise float mask = groundSmooth(clamp(2.0 * (maskNoise + 0.3), 0.0, 1.0));
    precise float rt = r / 0.075;
    precise float trench = -14.0 * exp(-(rt * rt)) * mask;
    precise float rs = r / 0.12;
    const bool sandy = t < 0.2 && mask * exp(-(rs * rs)) < 0.2;
    const float I = seabedBoulders(x, z, sandy);
    precise float P3 = P * P * P;
    precise float O3 = O * O * O;
    precise float ridges = fma(2.6 * O3, P, 13.0 * P3);
    precise float Q = 7.0 * V;
    Q = fma(t, ridges, Q);
    Q = Q + trench;
    Q = fma(0.9 * fma(0.75, t, 0.25), W, Q);
    precise float c = Q / 1.7;
    const float cf = floor(c);
    precise float f = c - cf;
    const float e = groundSmooth(clamp((f - 0.7) / 0.3, 0.0, 1.0));
    precise float stepUp = fma(cf + e, 1.7, -Q) * 0.6;
    precise float K = fma(t, stepUp, Q) + I;
    precise float angle = fma(0.8, angleNoise, 0.6);
    precise float along = fma(z, sin(angle), x * cos(angle));
    precise float phase = fma(3.0, phaseNoise, 3.2 * along);
    precise float amplitude = (1.0 - t) * (1.0 - min(3.0 * I, 1.0)) *
                              groundSmooth(clamp((6.0 - abs(trench)) / 5.0, 0.0, 1.0));
    precise float height = fma(0.13 * amplitude, sin(phase), K) * 1.4;
    return vec2(height, t);
}

#endif
