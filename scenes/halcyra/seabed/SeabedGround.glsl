// The seabed's ground on the graphics, line for line as the processor works it out
// (SeabedGround.cpp): the same single-precision steps in the same order, with the same fused
// multiply-adds, so that the baked heights meet the crabs, the kelp and the shadows the processor
// places on them. Every result is marked precise so that no step is fused or reordered besides.
#ifndef XK_SEABED_GROUND_GLSL
#define XK_SEABED_GROUND_GLSL

#extension GL_EXT_control_flow_attributes : require

const int kPermutationTable[256] = int[256](
    66, 29, 218, 253, 182, 76, 198, 242, 51, 94, 5, 136, 153, 57, 237, 70,
    244, 117, 6, 114, 195, 150, 105, 123, 56, 179, 143, 84, 141, 99, 200, 102,
    77, 163, 188, 225, 43, 47, 90, 68, 58, 247, 34, 108, 103, 175, 172, 30,
    235, 252, 168, 4, 241, 25, 31, 19, 152, 224, 78, 176, 112, 27, 106, 82,
    212, 238, 137, 139, 138, 73, 183, 184, 209, 48, 1, 119, 125, 185, 49, 36,
    81, 59, 132, 165, 83, 192, 88, 107, 40, 131, 11, 133, 63, 52, 154, 28,
    245, 75, 64, 178, 161, 18, 166, 215, 233, 122, 167, 120, 91, 250, 142, 213,
    89, 17, 164, 206, 71, 97, 230, 15, 158, 128, 3, 232, 193, 87, 251, 53,
    203, 151, 86, 159, 16, 199, 80, 113, 208, 148, 129, 7, 115, 246, 95, 69,
    116, 186, 134, 85, 180, 155, 156, 93, 196, 160, 226, 130, 54, 255, 243, 98,
    9, 50, 74, 229, 146, 2, 191, 187, 162, 207, 194, 149, 248, 37, 236, 189,
    13, 45, 23, 144, 44, 197, 219, 79, 62, 26, 65, 190, 202, 210, 111, 72,
    8, 214, 10, 39, 35, 22, 216, 157, 240, 147, 177, 173, 42, 174, 38, 228,
    61, 46, 33, 170, 171, 55, 110, 14, 220, 0, 67, 140, 96, 181, 12, 124,
    222, 100, 249, 104, 205, 92, 217, 231, 221, 20, 127, 21, 24, 126, 118, 121,
    41, 201, 60, 234, 169, 211, 227, 109, 32, 101, 204, 239, 135, 223, 145, 254);

// The table as one private copy, read with any index: call loadSeabedPermutation once before the
// ground is worked out. (Indexing the constant itself makes a copy of it at every read.)
int gPermutation[256];

void loadSeabedPermutation() { gPermutation = kPermutationTable; }

int perm(int index) { return gPermutation[index & 255]; }

const float kGradientX[8] = float[8](1.0, -1.0, 0.0, 0.0, 0.7071, -0.7071, 0.7071, -0.7071);
const float kGradientY[8] = float[8](0.0, 0.0, 1.0, -1.0, 0.7071, 0.7071, -0.7071, -0.7071);

float gradientDot(int entry, float dx, float dy) {
    const int g = entry & 7;
    precise float across = kGradientX[g] * dx;
    return fma(kGradientY[g], dy, across);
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

const float kLacunarity[4] = float[4](1.0, 2.03, 4.1208997, 8.365426);
const float kOffsetU[4] = float[4](0.0, 17.1, 34.2, 51.300003);
const float kOffsetV[4] = float[4](0.0, -9.3, -18.6, -27.900002);
const float kWeight[4] = float[4](0.5, 0.25, 0.125, 0.0625);

float seabedFbm(float u, float v, int octaves) {
    precise float sum = 0.0;
    [[dont_unroll]] for (int k = 0; k < octaves; ++k) {
        const float n = seabedNoise(fma(kLacunarity[k], u, kOffsetU[k]), fma(kLacunarity[k], v, kOffsetV[k]));
        sum = fma(kWeight[k], n, sum);
    }
    return sum;
}

float boulderHash(int cx, int cz, int a, int b) {
    return float(perm(perm(7 * cx + 7 + a) + 13 * cz + b)) / 255.0;
}

float seabedBoulders(float x, float z, bool sandy) {
    const int cellX = int(floor(x / 3.2));
    const int cellZ = int(floor(z / 3.2));
    float highest = 0.0;
    [[dont_unroll]] for (int cx = cellX - 1; cx <= cellX + 1; ++cx) {
        [[dont_unroll]] for (int cz = cellZ - 1; cz <= cellZ + 1; ++cz) {
            if (boulderHash(cx, cz, 24, 1) > 0.26)
                continue;
            const bool sand = sandy && boulderHash(cx, cz, 117, 4) < 0.4;
            precise float radius = fma(1.15, boulderHash(cx, cz, -108, 5), 0.45);
            if (sand)
                radius = radius * 1.3;
            precise float centreX = fma(0.7, boulderHash(cx, cz, 55, 2), float(cx) + 0.15) * 3.2;
            precise float centreZ = fma(0.7, boulderHash(cx, cz, 86, 3), float(cz) + 0.15) * 3.2;
            precise float ox = x - centreX;
            precise float oz = z - centreZ;
            precise float q = fma(oz, oz, ox * ox) / (radius * radius);
            if (q < 1.0) {
                const float bumps = seabedNoise(fma(1.7, x, float(cx)), fma(1.7, z, float(cz)));
                precise float height = fma(0.18, bumps, 1.0) * sqrt(1.0 - q) * radius * (sand ? 0.55 : 0.8);
                highest = max(highest, height);
            }
        }
    }
    return highest;
}

// The ground's height and rock weight at (x, z).
vec2 seabedGround(float x, float z) {
    precise float g = fma(9.0, seabedFbm(fma(0.013, x, 5.2), fma(0.013, z, 1.3), 3), x);
    precise float h = fma(9.0, seabedFbm(fma(0.013, x, -3.1), fma(0.013, z, 7.7), 3), z);
    const float V = seabedFbm(0.01 * g, 0.01 * h, 4);
    precise float t = groundSmooth(clamp((seabedFbm(fma(0.016, x, 11.0), fma(0.016, z, -4.0), 2) + 0.12) / 0.42000002,
                                         0.0, 1.0));
    const float a = seabedNoise(0.032 * g, 0.032 * h);
    const float b = seabedNoise(fma(0.11, g, 3.3), fma(0.11, h, -8.1));
    precise float P = 1.0 - abs(a);
    precise float O = 1.0 - abs(b);
    const float r = seabedNoise(fma(0.015, g, 40.0), fma(0.015, h, -17.0));
    precise float mask = groundSmooth(clamp(2.0 * (seabedFbm(fma(0.012, x, -21.0), fma(0.012, z, 3.0), 2) + 0.3),
                                            0.0, 1.0));
    precise float rt = r / 0.075;
    precise float trench = -14.0 * exp(-(rt * rt)) * mask;
    precise float rs = r / 0.12;
    const bool sandy = t < 0.2 && mask * exp(-(rs * rs)) < 0.2;
    const float W = seabedFbm(0.3 * x, 0.3 * z, 3);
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
    precise float angle = fma(0.8, seabedFbm(0.02 * x, 0.02 * z, 2), 0.6);
    precise float along = fma(z, sin(angle), x * cos(angle));
    precise float phase = fma(3.0, seabedFbm(0.08 * x, 0.08 * z, 2), 3.2 * along);
    precise float amplitude = (1.0 - t) * (1.0 - min(3.0 * I, 1.0)) *
                              groundSmooth(clamp((6.0 - abs(trench)) / 5.0, 0.0, 1.0));
    precise float height = fma(0.13 * amplitude, sin(phase), K) * 1.4;
    return vec2(height, t);
}

#endif
