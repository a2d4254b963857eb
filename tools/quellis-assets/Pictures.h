#pragma once
// The generator's pictures: a canvas of sRGB-encoded colours with coverage, drawn pixel by pixel
// from shapes given as signed distances (edges smoothed over one pixel), seeded noise that can
// repeat across a span so that a picture wrapped around a piece shows no seam, and PNG encoding
// with a fixed compression level and no time chunk, so the same picture gives the same bytes.
// The generator's thread only.

#include <cstdint>
#include <functional>
#include <vector>

namespace zq::assets {

struct Colour {
    float r = 0, g = 0, b = 0, a = 1; // sRGB-encoded, 0 to 1; not premultiplied
};

Colour mix(Colour a, Colour b, float t);
Colour rgb(uint32_t hex); // 0xRRGGBB, opaque
float smoothstep(float e0, float e1, float x);
// Coverage of a shape at signed distance d pixels (negative inside): 1 inside, 0 outside.
float coverage(float d);

class Canvas {
public:
    Canvas(int width, int height, Colour fill);
    int width() const { return w; }
    int height() const { return h; }
    // Each pixel's colour from its centre (x + 0.5, y + 0.5), in pixels, row 0 at the top.
    void paint(const std::function<Colour(float x, float y, Colour under)>& f);
    // The colour `c` over each pixel with coverage f(x, y) in 0 to 1.
    void cover(Colour c, const std::function<float(float x, float y)>& f);
    // Like cover, but over the pixels of a rectangle only.
    void coverIn(int x0, int y0, int x1, int y1, Colour c, const std::function<float(float x, float y)>& f);
    Colour at(int x, int y) const { return pixels[size_t(y) * w + x]; }
    std::vector<uint8_t> png() const;

private:
    int w, h;
    std::vector<Colour> pixels;
};

// Smooth value noise in about 0 to 1, repeating every `period` lattice cells on x (0: never).
float valueNoise(float x, float y, uint32_t seed, int period = 0);
// Four octaves of it, the period doubling with each.
float fractalNoise(float x, float y, uint32_t seed, int period = 0);

} // namespace zq::assets
