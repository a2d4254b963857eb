/*
 * Builds a table of colours by summing thin-film reflection over the visible wavelengths, one sum
 * for each film thickness. The colour-matching weights are worked out once per wavelength and
 * reused by every entry, whose XYZ sum is turned into linear RGB, muted a little and scaled to a
 * common luminance.
 */
#include "scenes/halcyra/diatoms/ThinFilmColours.h"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

constexpr int kSamples = 341; // 380..720 nm
constexpr double kSilicaIndex = 1.46;

// A Gaussian lobe with separate widths below and above its centre.
double lobe(double lambda, double mu, double below, double above)
{
    const double t = (lambda - mu) / (lambda < mu ? below : above);
    return std::exp(-0.5 * (t * t));
}

// The CIE 1931 2° colour-matching functions as the multi-lobe Gaussian fit of Wyman, Sloan and
// Shirley (2013).
struct Matching {
    double x, y, z;
};

Matching matching(double lambda)
{
    return {1.056 * lobe(lambda, 599.8, 37.9, 31.0) + 0.362 * lobe(lambda, 442.0, 16.0, 26.7)
                - 0.065 * lobe(lambda, 501.1, 20.4, 26.2),
            0.821 * lobe(lambda, 568.8, 46.9, 40.5) + 0.286 * lobe(lambda, 530.9, 16.3, 31.1),
            1.217 * lobe(lambda, 437.0, 11.8, 36.0) + 0.681 * lobe(lambda, 459.0, 26.0, 13.8)};
}

} // namespace

std::vector<std::array<float, 4>> thinFilmColours()
{
    Matching samples[kSamples];
    for (int i = 0; i < kSamples; ++i)
        samples[i] = matching(380.0 + i);

    std::vector<std::array<float, 4>> table(kThinFilmEntries);
    for (int j = 0; j < kThinFilmEntries; ++j) {
        const double d = 1000.0 * j / 2047.0 + 100.0;
        double x = 0.0, y = 0.0, z = 0.0;
        for (int i = 0; i < kSamples; ++i) {
            // The reflected strength goes as the squared sine of 2π·n·d/λ. At d = 100 and λ = 584
            // nm, n·d/λ is 0.25, so the sine is 1 and that wavelength is at its brightest.
            const double s = std::sin(2.0 * M_PI * kSilicaIndex * d / (380.0 + i));
            const double w = s * s;
            x += w * samples[i].x;
            y += w * samples[i].y;
            z += w * samples[i].z;
        }
        // A spectral mix can lie outside the RGB primaries, so negative channels are cut to 0.
        double r = std::max(0.0, 3.2406 * x - 1.5372 * y - 0.4986 * z);
        double g = std::max(0.0, -0.9689 * x + 1.8758 * y + 0.0415 * z);
        double b = std::max(0.0, 0.0557 * x - 0.2040 * y + 1.0570 * z);
        // A little grey, so that no film is one pure primary.
        const double m = (r + g + b) / 3.0 * 0.08;
        r = 0.92 * r + m;
        g = 0.92 * g + m;
        b = 0.92 * b + m;
        // The sums above are not normalised: dividing by the luminance cancels their scale, and
        // 1e-6 keeps the division finite if all three are 0.
        const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b + 1e-6;
        table[j] = {static_cast<float>(0.5 * r / l), static_cast<float>(0.5 * g / l),
                    static_cast<float>(0.5 * b / l), 0.0f};
    }
    return table;
}

} // namespace zq
