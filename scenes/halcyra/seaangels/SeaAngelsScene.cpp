/*
 * Keeps the slow state of the flock (each angel's travel and wing phase, one clock and the water's
 * phases) and turns it into the shader's bytes. A reseed sets that state, advance moves it on and
 * sound only shifts the target of the speed. For drawing, the records are built from the state and
 * sorted by depth, then packed and marked into screen bands in that sorted order.
 */
#include "scenes/halcyra/seaangels/SeaAngelsScene.h"

#include "scenes/framework/Hearing.h"
#include "scenes/framework/StartStream.h"
#include "scenes/halcyra/shared/DriftingCells.h"
#include "scenes/halcyra/shared/WaterPhases.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace zq {

namespace {

std::span<double, 4> forward(double (&drift)[8]) {
    return std::span<double, 8>(drift).first<4>();
}

std::span<double, 4> backward(double (&drift)[8]) {
    return std::span<double, 8>(drift).last<4>();
}

} // namespace

SeaAngelsScene::SeaAngelsScene() : FullscreenScene(kSeaAngelsParameters, "zqSeaAngelsFragment") {
    reseed(0);
}

// The draws from the stream come in a fixed order: each angel's in turn, then the clock, then the
// water. Moving or adding one changes the picture that a seed gives.
void SeaAngelsScene::reseed(uint32_t seed) {
    StartStream stream(seed);
    for (int i = 0; i < kSeaAngels; ++i) {
        const uint32_t cell = startCell(stream, seed);
        travel[i] = startPlace(cell, seaAngelCellSize(i), seaAngelJitter(i), seaAngelKey(i, cell));
        const double phase = stream.next();
        // The phase is drawn under seed 0 too, though that seed takes its wing phases from the
        // angels' own hashes and leaves clock and water at zero.
        wingPhase[i] = seed != 0 ? phase : double(hash01(seaAngelKey(i) ^ 0xF6CDEB76u));
    }
    clock = 0.0;
    std::fill(std::begin(drift), std::end(drift), 0.0);
    if (seed != 0) {
        clock = 600.0 * stream.next();
        drawWaterPhases(stream, forward(drift), backward(drift));
    }
}

void SeaAngelsScene::advance(double dt) {
    const double speed = parameters.value(Speed);
    const double wingbeat = parameters.value(Wingbeat);
    for (int i = 0; i < kSeaAngels; ++i) {
        const double size = seaAngelCellSize(i);
        // The pace, 0.92 to 1.08, belongs to the cell the angel is in before it moves, so an angel
        // may change pace on entering a new cell.
        const uint32_t cell = driftCell(travel[i], size);
        const double pace = 0.92 + 0.16 * double(hash01(seaAngelKey(i, cell) ^ 0x632BE5ABu));
        travel[i] = driftAlong(travel[i], dt * pace * speed, size);
        // Keyed by the angel alone, so its wingbeat keeps its rate from cell to cell.
        const double rate = 0.86 + 0.28 * double(hash01(seaAngelKey(i) ^ 0x0250CFB5u));
        wingPhase[i] = wrapInto(wingPhase[i] + dt * rate * wingbeat, 1.0);
    }
    clock = wrapInto(clock + dt, 600.0);
    advanceWaterPhases(forward(drift), backward(drift), dt);
}

void SeaAngelsScene::hear(const orv::FrameInput& input) {
    loudness = followLevel(loudness, input);
    setTarget(parameters, Speed, heardSpeed(loudness, 0.03));
}

void SeaAngelsScene::uniforms(SeaAngelsUniforms* out, float width, float height) const {
    *out = {};
    out->width = width;
    out->height = height;
    const float aspect = width / std::max(1.0f, height);
    const float n = parameters.value(Count);
    int count = 0;
    for (int i = 0; i < kSeaAngels; ++i) {
        // A fractional count fades the last angel in: at 24.5, angels 0 to 23 are full, angel 24
        // is at one half and the rest are left out.
        const float fade = std::clamp(n - float(i), 0.0f, 1.0f);
        if (fade > 0.001f)
            out->angels[count++] = seaAngelRecord(i, travel[i], clock, wingPhase[i], aspect, fade);
    }
    std::sort(out->angels, out->angels + count, [](const SeaAngel& a, const SeaAngel& b) { return a.depth < b.depth; });
    out->count = float(count);
    out->clock = float(clock);
    for (int j = 0; j < 8; ++j)
        out->drift[j] = float(drift[j]);
}

SeaAngelsFrame SeaAngelsScene::frame(float width, float height) const {
    SeaAngelsFrame out{};
    uniforms(&out.block, width, height);
    out.view[0] = sixteenBits(width, 65535.0) | sixteenBits(height, 65535.0) << 16;
    const std::span<const double, 8> phases(drift);
    const std::array<uint32_t, 2> shafts = packedShaftTurns(phases.first<4>(), phases.last<4>());
    out.view[1] = shafts[0];
    out.view[2] = shafts[1];
    out.view[3] = sixteenBits(clock / 600.0, 1.0);
    // Where the shader looks for an angel: the box its shape may cover, or failing that its circle
    // on the screen, and two pixels more.
    const float pixel = 1.0f / std::max(1.0f, height);
    for (int i = 0; i < int(out.block.count); ++i) {
        // From here i is the place in the sorted block, not the angel's index; look i and bit i of
        // the bands must both refer to record i.
        const SeaAngel& a = out.block.angels[i];
        out.looks[i] = seaAngelLook(a, width, height);
        float box[4];
        if (!seaAngelBox(a, pixel, box)) {
            const float r = a.screenRadius;
            box[0] = a.screenPlace[0] - r, box[1] = a.screenPlace[1] - r;
            box[2] = a.screenPlace[0] + r, box[3] = a.screenPlace[1] + r;
        }
        const float more = 2.0f * pixel;
        out.bands.markBox(1u << i, box[0] - more, box[1] - more, box[2] + more, box[3] + more, width, height);
    }
    return out;
}

void SeaAngelsScene::drawFinal(const orv::FinalDraw& draw) {
    drawFullscreenBytes(draw, *this);
}

} // namespace zq
