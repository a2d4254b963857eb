#pragma once
// The numbers an endless-zoom scene keeps: a zoom that runs on for ever and wraps at its range, an
// angle that wraps at a full turn, and a slow drift that wraps at 1. Held in doubles and wrapped
// after every change. Plain value, no thread rules.

#include <cstdint>

namespace zq {

struct ZoomState {
    double zoom = 0.0;
    double angle = 0.0;
    double drift = 0.0;

    // Seed 0 puts all three at 0; another seed draws zoom, angle and drift from its start stream.
    void reseed(uint32_t seed, double zoomRange);
    void advance(double zoomStep, double zoomRange, double angleStep, double driftStep);
};

} // namespace zq
