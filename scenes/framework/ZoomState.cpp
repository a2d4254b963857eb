/*
 * Draws a zoom, an angle and a drift from a seed, then steps them, passing each new value through
 * wrapInto.
 */
#include "scenes/framework/ZoomState.h"

#include "scenes/framework/FullTurn.h"
#include "scenes/framework/Scene.h"
#include "scenes/framework/StartStream.h"

namespace zq {

namespace {
}

void ZoomState::reseed(uint32_t seed, double zoomRange) {
    if (seed == 0) {
        zoom = angle = drift = 0.0;
        return;
    }
    StartStream stream(seed);
    // Each next() moves the stream on, so the order of these draws decides which field gets which
    // number.
    zoom = wrapInto(stream.next() * zoomRange, zoomRange);
    angle = wrapInto(stream.next() * kTwoPi, kTwoPi);
    drift = wrapInto(stream.next(), 1.0);
}

void ZoomState::advance(double zoomStep, double zoomRange, double angleStep, double driftStep) {
    zoom = wrapInto(zoom + zoomStep, zoomRange);
    angle = wrapInto(angle + angleStep, kTwoPi);
    drift = wrapInto(drift + driftStep, 1.0);
}

} // namespace zq
