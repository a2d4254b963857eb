#pragma once
// A second, plain transcription of the seabed's rules for the tests, in double precision and
// without fused operations, written apart from the scene's code. Its numbers agree with the
// scene's single-precision ground within rounding, away from the few places where a threshold
// (the sand test under a boulder) turns a small difference into a step.

#include <cstdint>
#include <vector>

namespace seabed_reference {

int perm(long long index); // the permutation, any index wrapped to 0..255

double noise(double x, double y);
double fbm(double u, double v, int octaves);

struct Boulder {
    long long cellX = 0, cellZ = 0;
    bool present = false;  // the cell holds a boulder
    bool mayBeSand = false; // it turns into a sand boulder where the ground is sandy
    double centreX = 0, centreZ = 0;
    double radius = 0; // as a rock boulder; a sand boulder is 1.3 times as wide
};
Boulder boulderOfCell(long long cellX, long long cellZ);

struct Ground {
    double height = 0;
    double rock = 0;
    double boulders = 0; // the highest boulder over the point, 0 where none stands
    bool sandy = false;
    double sandMargin = 0; // how far the sand test's two quantities are from their threshold
    double trench = 0;
};
Ground ground(double x, double z);

// Grid sample (gx, gz) at single-precision float(g) * 0.1f.
double gridHeight(long long gx, long long gz);

struct Stalk {
    double x, y, z, height, phase;
};
struct KelpTile {
    double centreX, centreZ;
    unsigned count; // stalks drawn for the tile, before the rock test
    std::vector<Stalk> stalks;
};
KelpTile kelpTile(long long kx, long long kz);

} // namespace seabed_reference
