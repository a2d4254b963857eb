#pragma once
// Worked pixels: a few pixels of a catalogue scene whose colour is worked out by hand from what the
// scene is meant to draw (its backdrop, its paper, its sky at a known height, its palette at a known
// value, a lit face of a figure), drawn through the program's place from a chosen start and time and
// compared with a tolerance narrow enough that a colour constant moved by 0.05 shows. Each scene
// keeps one small table of them; the expected values are never read off the code's own output.

#include "render/PixelSize.h"
#include "tests/scenes/support/PlacePictures.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zq::test {

struct WorkedPixel {
    const char* what; // what the pixel shows, for the failure message
    uint32_t x, y;    // in the drawn picture, from its top left
    float r, g, b;    // expected, in the scene picture's linear values (before the dither)
    float tolerance;  // in each channel, in the same linear values
};

struct WorkedScene {
    const char* id;
    uint32_t seed;               // the start (ZQ_START_SEED); 0 is the fixed start
    double time;                 // seconds from the start, stepped a quarter second at most at a time
    orv::PixelSize size;         // the drawing size
    bool readsResources = false; // given the program's bundle over the build's Resources folder
    std::vector<WorkedPixel> pixels;
};

// A row is named by its scene, in test listings and failure messages alike.
inline void PrintTo(const WorkedScene& row, std::ostream* out) {
    *out << row.id;
}

// A colour worked out by hand, in linear values, and the steps of the shaders' formulas it is worked
// out with.
struct Rgb {
    double r, g, b;
};
inline Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator*(Rgb a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}
inline Rgb operator*(Rgb a, Rgb b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
inline Rgb mix(Rgb a, Rgb b, double t) {
    return a * (1.0 - t) + b * t;
}
inline double smoothstep(double from, double to, double x) {
    const double t = std::clamp((x - from) / (to - from), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
inline WorkedPixel workedPixel(const char* what, uint32_t x, uint32_t y, Rgb expected, float tolerance) {
    return {what, x, y, float(expected.r), float(expected.g), float(expected.b), tolerance};
}

// The scene picture of the row at its time and size, before the dither; false (and the test failed)
// when it could not be made or drawn. Sets the start through the environment as the program reads it.
bool drawWorkedScene(PlacePictures& pictures, const WorkedScene& row, ScenePicture& scene);

// Draws the row, fails the test once for every pixel off by more than its tolerance (naming it and
// both colours), and keeps the picture with the checked pixels ringed, for people to look at, as
// <folder>/worked-<id>.png.
void expectWorkedPixels(PlacePictures& pictures, const WorkedScene& row, const std::string& folder);

// A colour given as sRGB-encoded 8-bit or unit values, in linear values.
float linearOfSrgb(float encoded);

} // namespace zq::test
