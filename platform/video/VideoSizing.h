#pragma once
// The size a film's pictures are decoded to: the film's display size (its pixel aspect applied to
// the width), never enlarged, fitted to the height the caller bounds and to 4096 pixels on either
// upright side, even on both sides. Pure rules with no state; any thread.

#include <cstdint>

namespace orv::win {

struct VideoSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The pixel aspect numerator / denominator: 1 when either is 0, held to 0.1 .. 10.
double videoPixelAspect(int64_t numerator, int64_t denominator);

// The decoder's size in the film's own (unrotated) orientation for a coded picture of
// `frameWidth` x `frameHeight` with `pixelAspect` and a clockwise `rotation` of 0, 90, 180 or 270
// degrees. `askedHeight` bounds the upright height (0: no bound).
VideoSize wantedVideoSize(uint32_t frameWidth, uint32_t frameHeight, double pixelAspect, uint32_t rotation,
                          uint32_t askedHeight);

} // namespace orv::win
