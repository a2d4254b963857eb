// Writes a Radiance picture through stb_image_write, a writer the program does not share code
// with, for the reader's tests: gradients, flat patches that become runs, and faint values.
// Usage: stb_hdr_writer <out.hdr>

#include <stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: stb_hdr_writer <out.hdr>\n");
        return 2;
    }
    const int width = 257, height = 33;
    std::vector<float> rgb(size_t{3} * width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = &rgb[3 * (size_t(y) * width + x)];
            if (x >= 100 && x < 180) { // a flat patch
                p[0] = 0.25f, p[1] = 0.5f, p[2] = 0.75f;
            } else {
                p[0] = float(x) / (width - 1);
                p[1] = std::pow(float(y) / (height - 1), 3.0f);
                p[2] = 0.5f + 0.5f * std::sin(float(x * y) * 0.01f);
            }
            if (y == 5)
                p[0] *= 1e-4f; // small values, large negative exponents
        }
    return stbi_write_hdr(argv[1], width, height, 3, rgb.data()) ? 0 : 1;
}
