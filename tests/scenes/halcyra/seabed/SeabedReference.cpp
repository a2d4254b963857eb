/*
 * Works out the seabed's height and its kelp from a fixed permutation table and a 64-bit mixing
 * function, with no stored state but the table. Table lookups drive the lattice noise and the
 * boulder cells; layers of that noise are warped, ridged and terraced into a ground height. Kelp
 * tiles draw from the mixer instead, then ask the ground whether it is too rocky and how high each
 * stalk stands. The same arguments give the same result in any order of calls.
 */
#include "tests/scenes/halcyra/seabed/SeabedReference.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace seabed_reference {

namespace {

// The table as written in the text, read once.
const char* const kTableText =
    "66, 29, 218, 253, 182, 76, 198, 242, 51, 94, 5, 136, 153, 57, 237, 70, 244, 117, 6, 114, 195, 150, 105, 123, 56, 179, 143, 84, 141, 99, 200, 102, "
    "77, 163, 188, 225, 43, 47, 90, 68, 58, 247, 34, 108, 103, 175, 172, 30, 235, 252, 168, 4, 241, 25, 31, 19, 152, 224, 78, 176, 112, 27, 106, 82, "
    "212, 238, 137, 139, 138, 73, 183, 184, 209, 48, 1, 119, 125, 185, 49, 36, 81, 59, 132, 165, 83, 192, 88, 107, 40, 131, 11, 133, 63, 52, 154, 28, "
    "245, 75, 64, 178, 161, 18, 166, 215, 233, 122, 167, 120, 91, 250, 142, 213, 89, 17, 164, 206, 71, 97, 230, 15, 158, 128, 3, 232, 193, 87, 251, 53, "
    "203, 151, 86, 159, 16, 199, 80, 113, 208, 148, 129, 7, 115, 246, 95, 69, 116, 186, 134, 85, 180, 155, 156, 93, 196, 160, 226, 130, 54, 255, 243, 98, "
    "9, 50, 74, 229, 146, 2, 191, 187, 162, 207, 194, 149, 248, 37, 236, 189, 13, 45, 23, 144, 44, 197, 219, 79, 62, 26, 65, 190, 202, 210, 111, 72, "
    "8, 214, 10, 39, 35, 22, 216, 157, 240, 147, 177, 173, 42, 174, 38, 228, 61, 46, 33, 170, 171, 55, 110, 14, 220, 0, 67, 140, 96, 181, 12, 124, "
    "222, 100, 249, 104, 205, 92, 217, 231, 221, 20, 127, 21, 24, 126, 118, 121, 41, 201, 60, 234, 169, 211, 227, 109, 32, 101, 204, 239, 135, 223, 145, 254 "
    ;

std::vector<int> readTable() {
    // Commas become spaces because the stream's integer reads skip blanks but would stop at the
    // first comma.
    std::string text = kTableText;
    std::replace(text.begin(), text.end(), ',', ' ');
    std::istringstream in(text);
    std::vector<int> values;
    for (int v; in >> v;)
        values.push_back(v);
    return values;
}

double smooth(double s) {
    return s * s * (3 - 2 * s);
}

double clamp01(double s) {
    return s < 0 ? 0 : (s > 1 ? 1 : s);
}

} // namespace

int perm(long long index) {
    static const std::vector<int> table = readTable();
    // The remainder keeps the sign of a negative index, so 256 is added back: -1 becomes 255 and
    // reads the last entry, 254.
    long long wrapped = index % 256;
    if (wrapped < 0)
        wrapped += 256;
    return table.at(static_cast<size_t>(wrapped));
}

double noise(double x, double y) {
    // Floor rather than truncation keeps the offsets in 0 to 1 below zero too: x = -0.25 gives
    // cell -1 and dx = 0.75.
    const double fx = std::floor(x), fy = std::floor(y);
    const long long i = static_cast<long long>(fx);
    const long long j = static_cast<long long>(fy);
    const double dx = x - fx, dy = y - fy;
    // Hashes the column first and adds the row, so A and A + 1 are the two corners at i, and B and
    // B + 1 those at i + 1. The sums may leave 0..255, which perm wraps.
    const long long A = perm(i) + j;
    const long long B = perm(i + 1) + j;
    const auto dot = [](int code, double ox, double oy) {
        switch (code % 8) {
        case 0: return ox;
        case 1: return -ox;
        case 2: return oy;
        case 3: return -oy;
        case 4: return 0.7071 * ox + 0.7071 * oy;
        case 5: return -0.7071 * ox + 0.7071 * oy;
        case 6: return 0.7071 * ox - 0.7071 * oy;
        default: return -0.7071 * ox - 0.7071 * oy;
        }
    };
    const double c00 = dot(perm(A), dx, dy);
    const double c10 = dot(perm(B), dx - 1, dy);
    const double c01 = dot(perm(A + 1), dx, dy - 1);
    const double c11 = dot(perm(B + 1), dx - 1, dy - 1);
    // This fade has zero slope and curvature at both ends, so neighbouring cells join without a
    // crease. On a lattice point the result is 0, since the weights and the near corner's offsets
    // are all 0.
    const double u = dx * dx * dx * (dx * (6 * dx - 15) + 10);
    const double v = dy * dy * dy * (dy * (6 * dy - 15) + 10);
    const double a = c00 + u * (c10 - c00);
    const double b = c01 + u * (c11 - c01);
    return 1.4 * (a + v * (b - a));
}

// Sums octaves weighted 0.5, 0.25, 0.125 and 0.0625. The tables have four entries, so octaves must
// not exceed 4.
double fbm(double u, double v, int octaves) {
    // The lambdas and offsets as the rules give them, in single precision.
    const double lambda[4] = {1, 2.03f, 4.1208997, 8.365426};
    const double offsetU[4] = {0, 17.1f, 34.2f, 51.300003};
    const double offsetV[4] = {0, -9.3f, -18.6f, -27.900002};
    double sum = 0;
    for (int k = 0; k < octaves; ++k)
        sum += std::pow(0.5, k + 1) * noise(lambda[k] * u + offsetU[k], lambda[k] * v + offsetV[k]);
    return sum;
}

Boulder boulderOfCell(long long cx, long long cz) {
    // Gives 0 to 1 inclusive in steps of 1/255; the pairs of constants passed in make separate
    // draws for one cell.
    const auto hash = [&](long long a, long long b) { return perm(perm(7 * cx + 7 + a) + 13 * cz + b) / 255.0; };
    Boulder boulder;
    boulder.cellX = cx;
    boulder.cellZ = cz;
    // Table values up to 66 pass (66/255 = 0.2588) and 67 fails, so 67 of the 256 values give a
    // boulder.
    boulder.present = !(hash(24, 1) > 0.26);
    boulder.mayBeSand = hash(117, 4) < 0.4;
    boulder.radius = 0.45 + 1.15 * hash(-108, 5);
    boulder.centreX = (cx + 0.15 + 0.7 * hash(55, 2)) * 3.2;
    boulder.centreZ = (cz + 0.15 + 0.7 * hash(86, 3)) * 3.2;
    return boulder;
}

Ground ground(double x, double z) {
    Ground out;
    // The sample point is shifted by noise before the large shapes are read, which bends them.
    // Boulders, ripples and the rock share still use the unshifted x and z.
    const double g = x + 9 * fbm(0.013 * x + 5.2, 0.013 * z + 1.3, 3);
    const double h = z + 9 * fbm(0.013 * x - 3.1, 0.013 * z + 7.7, 3);
    const double V = fbm(0.01 * g, 0.01 * h, 4);
    const double t = smooth(clamp01((fbm(0.016 * x + 11, 0.016 * z - 4, 2) + 0.12) / 0.42000002));
    const double a = noise(0.032 * g, 0.032 * h);
    const double b = noise(0.11 * g + 3.3, 0.11 * h - 8.1);
    const double P = 1 - std::abs(a), O = 1 - std::abs(b);
    const double r = noise(0.015 * g + 40, 0.015 * h - 17);
    const double mask = smooth(clamp01(2 * (fbm(0.012 * x - 21, 0.012 * z + 3, 2) + 0.3)));
    const double trench = -14 * std::exp(-std::pow(r / 0.075, 2)) * mask;
    // Falls off more slowly than the trench itself, so sand stops before the trench gets deep:
    // with mask 1, it drops under 0.2 only once r is beyond about 0.152.
    const double trenchSide = mask * std::exp(-std::pow(r / 0.12, 2));
    const bool sandy = t < 0.2 && trenchSide < 0.2;
    const double W = fbm(0.3 * x, 0.3 * z, 3);

    double I = 0;
    const long long cellX = static_cast<long long>(std::floor(x / 3.2));
    const long long cellZ = static_cast<long long>(std::floor(z / 3.2));
    // One ring of neighbours is enough: the widest sand boulder has radius 1.6 * 1.3 = 2.08 and
    // its centre lies at least 0.48 inside its cell, so it reaches at most 1.6 past the edge,
    // under the 3.2 cell size.
    for (long long cx = cellX - 1; cx <= cellX + 1; ++cx) {
        for (long long cz = cellZ - 1; cz <= cellZ + 1; ++cz) {
            const Boulder boulder = boulderOfCell(cx, cz);
            if (!boulder.present)
                continue;
            const bool sand = sandy && boulder.mayBeSand;
            const double R = boulder.radius * (sand ? 1.3 : 1.0);
            const double q = (std::pow(x - boulder.centreX, 2) + std::pow(z - boulder.centreZ, 2)) / (R * R);
            if (q < 1) {
                const double height = (1 + 0.18 * noise(1.7 * x + cx, 1.7 * z + cz)) * std::sqrt(1 - q) * R * (sand ? 0.55 : 0.8);
                // Overlapping boulders take the highest, not the sum, so the result doesn't depend
                // on the order of cells.
                I = std::max(I, height);
            }
        }
    }

    const double Q = 7 * V + t * (13 * P * P * P + 2.6 * O * O * O * P) + trench + 0.9 * (0.25 + 0.75 * t) * W;
    const double c = Q / 1.7;
    const double f = c - std::floor(c);
    // Stays 0 for the first 70% of a terrace, then climbs to 1 by its end, where floor(c) goes up
    // by one, so the height has no jump. For Q = 2.55, c = 1.5 and e = 0, making step (1.7 - 2.55)
    // * 0.6 = -0.51.
    const double e = smooth(clamp01((f - 0.7) / 0.3));
    const double step = ((std::floor(c) + e) * 1.7 - Q) * 0.6;
    const double K = Q + t * step + I;
    const double angle = 0.6 + 0.8 * fbm(0.02 * x, 0.02 * z, 2);
    const double phase = 3.2 * (x * std::cos(angle) + z * std::sin(angle)) + 3 * fbm(0.08 * x, 0.08 * z, 2);
    // Ripples fade out on rock, under boulders from I = 1/3 up, and in the trench between depths 1
    // and 6.
    const double amplitude = (1 - t) * (1 - std::min(3 * I, 1.0)) * smooth(clamp01((6 - std::abs(trench)) / 5));

    // The final 1.4 applies to the height alone; the boulder and trench values below are stored
    // before that scaling.
    out.height = (K + 0.13 * amplitude * std::sin(phase)) * 1.4;
    out.rock = t;
    out.boulders = I;
    out.sandy = sandy;
    out.sandMargin = std::min(std::abs(t - 0.2), std::abs(trenchSide - 0.2));
    out.trench = trench;
    return out;
}

double gridHeight(long long gx, long long gz) {
    // The product is rounded in single precision before ground widens it, so the point differs
    // slightly from gx / 10.
    const float x = static_cast<float>(gx) * 0.1f;
    const float z = static_cast<float>(gz) * 0.1f;
    return ground(x, z).height;
}

namespace {

const uint64_t gamma = 0x9E3779B97F4A7C15ull;

// Only mixes its argument and advances nothing; callers step the state by gamma for each new draw,
// with unsigned wraparound.
uint64_t splitMix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double U(uint64_t s) {
    // The top 53 bits fit a double exactly and lie below 1, but rounding to float can yield
    // exactly 1.
    return static_cast<float>(std::ldexp(static_cast<double>(splitMix(s) >> 11), -53));
}

double N(uint64_t s1, uint64_t s2) {
    // The added half keeps u1 above zero, so the logarithm stays finite.
    const double u1 = std::ldexp(static_cast<double>(splitMix(s1) >> 11) + 0.5, -53);
    const double u2 = std::ldexp(static_cast<double>(splitMix(s2) >> 11), -53);
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
}

} // namespace

KelpTile kelpTile(long long kx, long long kz) {
    KelpTile tile;
    // Negative tile indices wrap to large unsigned values, which gives them seeds of their own.
    uint64_t c = (uint64_t(kx) * gamma) ^ (uint64_t(kz) * 0xC2B2AE3D27D4EB4Full) ^ (uint64_t('k') << 24 | 'e' << 16 | 'l' << 8 | 'p');
    tile.centreX = (kx + U(c + gamma)) * 16;
    tile.centreZ = (kz + U(c + 2 * gamma)) * 16;
    c = c + 3 * gamma;
    // Four to eight stalks, taken from the third draw. It is set before the rock test, so a rocky
    // tile returns this count with an empty stalk list.
    tile.count = static_cast<unsigned>(splitMix(c) % 5 + 4);
    if (ground(tile.centreX, tile.centreZ).rock > 0.55)
        return tile;
    for (unsigned n = 0; n < tile.count; ++n) {
        Stalk s;
        // Each normal number uses two draws, so a stalk takes six in all: four for its place, one
        // for height, one for phase. The step of 6 * gamma at the end of the loop must match.
        s.x = tile.centreX + static_cast<float>(N(c + gamma, c + 2 * gamma));
        s.z = tile.centreZ + static_cast<float>(N(c + 3 * gamma, c + 4 * gamma));
        // The divisor is 0.1f written out as a double, the spacing gridHeight uses. The stalk's
        // foot is the bilinear height of the four samples around it, lowered by 0.2.
        const double u = s.x / 0.10000000149011612, v = s.z / 0.10000000149011612;
        const long long i = static_cast<long long>(std::floor(u)), j = static_cast<long long>(std::floor(v));
        const double fu = u - i, fv = v - j;
        s.y = (1 - fv) * ((1 - fu) * gridHeight(i, j) + fu * gridHeight(i + 1, j)) +
              fv * ((1 - fu) * gridHeight(i, j + 1) + fu * gridHeight(i + 1, j + 1)) - 0.2;
        s.height = 3 + 3.5 * U(c + 5 * gamma);
        s.phase = 6.28 * U(c + 6 * gamma);
        c = c + 6 * gamma;
        tile.stalks.push_back(s);
    }
    return tile;
}

} // namespace seabed_reference
