#include "scenes/halcyra/shared/FilmColours.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zq {

namespace {

constexpr int kSamples = 101; // 380, 384, ..., 780 nm

// A Gaussian lobe with separate widths below and above its centre.
double lobe(double lambda, double mu, double below, double above) {
    const double t = (lambda - mu) / (lambda < mu ? below : above);
    return std::exp(-0.5 * t * t);
}

} // namespace

FilmTable makeFilmColours() {
    // The CIE 1931 colour-matching functions as the multi-lobe Gaussian fit of Wyman, Sloan and
    // Shirley.
    double lambda[kSamples], xBar[kSamples], yBar[kSamples], zBar[kSamples];
    double norm = 0.0;
    for (int s = 0; s < kSamples; ++s) {
        const double l = 380.0 + 4.0 * s;
        lambda[s] = l;
        xBar[s] = 1.056 * lobe(l, 599.8, 37.9, 31.0) + 0.362 * lobe(l, 442.0, 16.0, 26.7) -
                  0.065 * lobe(l, 501.1, 20.4, 26.2);
        yBar[s] = 0.821 * lobe(l, 568.8, 46.9, 40.5) + 0.286 * lobe(l, 530.9, 16.3, 31.1);
        zBar[s] = 1.217 * lobe(l, 437.0, 11.8, 36.0) + 0.681 * lobe(l, 459.0, 26.0, 13.8);
        norm += yBar[s];
    }

    std::vector<std::array<double, 3>> colours(kFilmEntries);
    double largest = 0.0;
    for (int i = 0; i < kFilmEntries; ++i) {
        const double d = 100.0 + static_cast<double>(i * 1200) / 2047.0;
        // 2 pi times the refractive index of water, 1.33, times the thickness.
        const double h = 8.35663645854885 * d;
        double X = 0.0, Y = 0.0, Z = 0.0;
        for (int s = 0; s < kSamples; ++s) {
            const double sine = std::sin(h / lambda[s]);
            const double w = sine * sine;
            X += w * xBar[s];
            Y += w * yBar[s];
            Z += w * zBar[s];
        }
        X /= norm;
        Y /= norm;
        Z /= norm;
        double rgb[3] = {std::max(0.0, 3.2406 * X - 1.5372 * Y - 0.4986 * Z),
                         std::max(0.0, -0.9689 * X + 1.8758 * Y + 0.0415 * Z),
                         std::max(0.0, 0.0557 * X - 0.2040 * Y + 1.0570 * Z)};
        const double luma = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
        for (double& c : rgb)
            c = std::max(0.0, luma + 1.6 * (c - luma));
        const double level = 0.45 / (0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2] + 0.05);
        for (int c = 0; c < 3; ++c) {
            colours[i][c] = rgb[c] * level;
            largest = std::max(largest, colours[i][c]);
        }
    }

    FilmTable table{};
    for (int i = 0; i < kFilmEntries; ++i)
        for (int c = 0; c < 3; ++c)
            table[i][c] = static_cast<float>(colours[i][c] / largest);
    return table;
}

const FilmTable& filmColours() {
    // A function-local static is made once; other threads asking meanwhile wait for it.
    static const FilmTable table = makeFilmColours();
    return table;
}

} // namespace zq
