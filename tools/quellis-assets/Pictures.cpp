/*
 * Paints pictures pixel by pixel through the caller's functions, makes repeatable noise, and
 * encodes the result as a PNG in memory. Each drawing call works on what earlier calls left in the
 * pixel array, so their order decides what ends up on top: paint replaces a pixel outright, while
 * cover and coverIn blend a colour over it. The noise is a pure function of position, seed and
 * period: fractalNoise sums valueNoise, which blends hashed values at the corners of a cell.
 */
#include "tools/quellis-assets/Pictures.h"

#include <algorithm>
#include <cmath>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace zq::assets {

Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Colour rgb(uint32_t hex) {
    return {float((hex >> 16) & 255) / 255.0f, float((hex >> 8) & 255) / 255.0f, float(hex & 255) / 255.0f, 1.0f};
}

// The edges may be given in falling order, which turns the ramp round: smoothstep(10, 2, x) is 1
// up to x = 2 and 0 from x = 10. Equal edges would divide by zero.
float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

float coverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

Canvas::Canvas(int width, int height, Colour fill) : w(width), h(height), pixels(size_t(width) * height, fill) {}

void Canvas::paint(const std::function<Colour(float, float, Colour)>& f) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Colour& c = pixels[size_t(y) * w + x];
            // The result is stored as it is, alpha included, so a function that means to leave a
            // pixel alone must return the colour it was handed.
            c = f(float(x) + 0.5f, float(y) + 0.5f, c);
        }
}

void Canvas::cover(Colour c, const std::function<float(float, float)>& f) { coverIn(0, 0, w, h, c, f); }

void Canvas::coverIn(int x0, int y0, int x1, int y1, Colour c, const std::function<float(float, float)>& f) {
    // The rectangle is clipped to the canvas, and x1 and y1 themselves are left out, so adjoining
    // rectangles share no pixel.
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
            const float k = std::clamp(f(float(x) + 0.5f, float(y) + 0.5f), 0.0f, 1.0f) * c.a;
            if (k <= 0)
                continue;
            Colour& p = pixels[size_t(y) * w + x];
            // "Over" on straight colours.
            const float a = k + p.a * (1 - k);
            if (a <= 0)
                continue;
            // Dividing by the new alpha keeps the colour straight. On a clear pixel a equals k, so
            // the result is exactly c with alpha k and soft edges pick up no dark fringe.
            p = {(c.r * k + p.r * p.a * (1 - k)) / a, (c.g * k + p.g * p.a * (1 - k)) / a,
                 (c.b * k + p.b * p.a * (1 - k)) / a, a};
        }
}

std::vector<uint8_t> Canvas::png() const {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (size_t i = 0; i < pixels.size(); ++i) {
        const Colour& c = pixels[i];
        // Fully clear pixels carry no colour, so the file does not depend on what was under them.
        const bool clear = byte(c.a) == 0;
        rgba[4 * i + 0] = clear ? 0 : byte(c.r);
        rgba[4 * i + 1] = clear ? 0 : byte(c.g);
        rgba[4 * i + 2] = clear ? 0 : byte(c.b);
        rgba[4 * i + 3] = byte(c.a);
    }
    std::vector<uint8_t> out;
    stbi_write_png_compression_level = 8;
    // With -1 the encoder chooses a filter for each row itself.
    stbi_write_force_png_filter = -1;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            const auto* p = static_cast<const uint8_t*>(data);
            bytes->insert(bytes->end(), p, p + size);
        },
        &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

namespace {

float lattice(int x, int y, uint32_t seed) {
    uint32_t v = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    v *= 0x297A2D39u;
    v ^= v >> 15;
    // The low 24 bits fit a float exactly, so the value runs from 0 to 1 with both ends possible.
    return float(v & 0xFFFFFF) / float(0xFFFFFF);
}

} // namespace

float valueNoise(float x, float y, uint32_t seed, int period) {
    const float fx = std::floor(x), fy = std::floor(y);
    int x0 = int(fx), y0 = int(fy), x1 = x0 + 1;
    if (period > 0) {
        // The remainder of a negative number is negative in C++, hence the second step: -1 with
        // period 4 gives -1, then 3. x1 is wrapped on its own so that the last cell blends back
        // into column 0.
        x0 = ((x0 % period) + period) % period;
        x1 = ((x1 % period) + period) % period;
    }
    const float tx = x - fx, ty = y - fy;
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float a = lattice(x0, y0, seed), b = lattice(x1, y0, seed);
    const float c = lattice(x0, y0 + 1, seed), d = lattice(x1, y0 + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float fractalNoise(float x, float y, uint32_t seed, int period) {
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int octave = 0; octave < 4; ++octave) {
        sum += amplitude * valueNoise(x, y, seed + uint32_t(octave) * 101u, period);
        total += amplitude;
        x *= 2;
        y *= 2;
        // The period doubles along with x, so every octave repeats over the same span of the
        // caller's x; 0 stays 0 and never repeats.
        period *= 2;
        amplitude *= 0.5f;
    }
    return sum / total;
}

} // namespace zq::assets
