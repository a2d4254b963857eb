/*
 * Works out the three colours of the chessboard, first, second and middle, from a palette number
 * between 0 and 3. Neighbouring palettes are blended by weight: two are fixed, and one is built
 * from the caller's hues, saturations and brightnesses after these are brought into range. For the
 * built one, the two main colours are made separately, the lighter is darkened if the contrast is
 * too strong, and the middle is then derived from the pair. Palette 0 has no colours of its own
 * here, only a weight handed back beside them.
 */
#include "scenes/quellis/chessboard/ChessPalette.h"

#include "scenes/framework/FullTurn.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

// The most that one colour's luminance may be of the other's.
constexpr float kMostContrast = 2.6363637f;
constexpr float kBrightest = 0.62f;

constexpr ChessColours kPaletteOne{{0.59f, 0.585f, 0.57f}, {0.375f, 0.375f, 0.38f}, {0.48f, 0.48f, 0.48f}};
constexpr ChessColours kPaletteTwo{{0.6f, 0.59f, 0.56f}, {0.35f, 0.39f, 0.37f}, {0.49f, 0.48f, 0.46f}};

float finiteOr(float value, float otherwise) {
    return std::isfinite(value) ? value : otherwise;
}

// Each channel follows a cosine a third of a turn from the next, around the brightness. Hue 0,
// saturation 0.2 and brightness 0.55 give red 0.66; that is over kBrightest, so all three channels
// are scaled by 0.939, which keeps their proportions.
ChessColour hueColour(float hue, float sat, float bright) {
    constexpr float kOffsets[3] = {0.0f, 0.333f, 0.667f};
    ChessColour colour;
    for (int c = 0; c < 3; ++c)
        colour[c] = bright * (1.0f + sat * float(std::cos(kTwoPi * double(kOffsets[c] - hue))));
    const float top = std::max({colour[0], colour[1], colour[2]});
    if (top > kBrightest)
        for (float& v : colour)
            v *= kBrightest / top;
    return colour;
}

// Undoes the sRGB encoding, because luminance must be summed from linear light.
float linear(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float luminance(const ChessColour& c) {
    return 0.2126f * linear(c[0]) + 0.7152f * linear(c[1]) + 0.0722f * linear(c[2]);
}

ChessColour scaled(const ChessColour& c, float f) {
    return {f * c[0], f * c[1], f * c[2]};
}

// The largest share of `colour` in [0, 1] whose luminance is at most `most`, by halving.
void holdLuminance(ChessColour& colour, float most) {
    // Luminance rises with the share, so halving closes in on the limit. low only ever takes
    // shares that passed, and using it at the end keeps the colour from exceeding the limit.
    float low = 0.0f, high = 1.0f;
    for (int i = 0; i < 32; ++i) {
        const float middle = 0.5f * (low + high);
        if (luminance(scaled(colour, middle)) <= most)
            low = middle;
        else
            high = middle;
    }
    colour = scaled(colour, low);
}

void addWeighted(ChessColours& sum, const ChessColours& term, float weight) {
    if (weight == 0.0f)
        return;
    for (int c = 0; c < 3; ++c) {
        sum.first[c] += weight * term.first[c];
        sum.second[c] += weight * term.second[c];
        sum.middle[c] += weight * term.middle[c];
    }
}

} // namespace

ChessColours chessColours(float hue1, float sat1, float bright1, float hue2, float sat2, float bright2) {
    ChessColours colours;
    colours.first = hueColour(hue1, sat1, bright1);
    colours.second = hueColour(hue2, sat2, bright2);
    const float y1 = luminance(colours.first), y2 = luminance(colours.second);
    // Must come before the middle is worked out, which uses the colours as held. At most one of
    // the two tests can be true.
    if (y1 > kMostContrast * y2)
        holdLuminance(colours.first, kMostContrast * y2);
    else if (y2 > kMostContrast * y1)
        holdLuminance(colours.second, kMostContrast * y1);
    float grey = 0.0f;
    for (int c = 0; c < 3; ++c)
        grey += colours.first[c] + colours.second[c];
    grey /= 6.0f;
    // Halfway between the pair's mean and their common grey, then slightly lighter. Reds of 0.6
    // and 0.4 with a grey of 0.45 give 0.5 · (0.5 + 0.45) + 0.03 = 0.505.
    for (int c = 0; c < 3; ++c)
        colours.middle[c] = 0.5f * (0.5f * (colours.first[c] + colours.second[c]) + grey) + 0.03f;
    return colours;
}

ChessPalette chessPalette(float palette, float hue1, float sat1, float bright1, float hue2, float sat2, float bright2) {
    ChessPalette result;
    // Each weight falls from 1 to 0 over one step, so at most two are above 0 and the four add up
    // to 1: 1.25 gives 0.75 of palette 1 and 0.25 of palette 2.
    const float p = std::isfinite(palette) ? std::clamp(palette, 0.0f, 3.0f) : 0.0f;
    result.weight0 = std::max(0.0f, 1.0f - std::abs(p));
    const float w1 = std::max(0.0f, 1.0f - std::abs(p - 1.0f));
    result.weight2 = std::max(0.0f, 1.0f - std::abs(p - 2.0f));
    const float w3 = std::max(0.0f, 1.0f - std::abs(p - 3.0f));

    // Replaced before anything else, since floor and clamp would let a NaN through.
    hue1 = finiteOr(hue1, 0.08f);
    hue2 = finiteOr(hue2, 0.58f);
    // Keeps the fraction only, so a hue of −0.25 becomes 0.75.
    hue1 -= std::floor(hue1);
    hue2 -= std::floor(hue2);
    sat1 = std::clamp(finiteOr(sat1, 0.2f), 0.0f, 0.32f);
    bright1 = std::clamp(finiteOr(bright1, 0.5f), 0.25f, 0.55f);
    sat2 = std::clamp(finiteOr(sat2, 0.2f), 0.0f, 0.32f);
    // Needs bright1 already clamped: that keeps the lower bound from passing the upper. With
    // bright1 at 0.5 the range is 0.34 to 0.55.
    bright2 = std::clamp(finiteOr(bright2, 0.38f), std::max(bright1 - 0.16f, 0.25f), std::min(bright1 + 0.16f, 0.55f));

    // Dividing by s makes the colours a full mix without palette 0: at 0.25 palette 1 weighs 0.25
    // and s is 0.25, so it counts whole. At exactly 0 there is nothing to divide by, and palette 1
    // stands in.
    const float s = w1 + result.weight2 + w3;
    ChessColours mixed{};
    if (!(s > 0.0f)) {
        mixed = kPaletteOne;
    } else {
        addWeighted(mixed, kPaletteOne, w1 / s);
        addWeighted(mixed, kPaletteTwo, result.weight2 / s);
        if (w3 != 0.0f)
            addWeighted(mixed, chessColours(hue1, sat1, bright1, hue2, sat2, bright2), w3 / s);
    }
    result.first = mixed.first;
    result.second = mixed.second;
    result.middle = mixed.middle;
    return result;
}

} // namespace zq
