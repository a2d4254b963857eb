/*
 * Steps twelve drifting jellies and an occasional large passer, and packs them for the shader.
 * reseed() sets positions, phases and passer state from a seed, advance() moves them by a time
 * step, and hear() turns the heard level into a target for the speed. uniforms() makes records
 * from that state without changing it; frame() calls it first, then packs bodies and marks bands
 * in the sorted order it left.
 */
#include "scenes/halcyra/combjellies/CombJelliesScene.h"

#include "scenes/framework/Hearing.h"
#include "scenes/framework/StartStream.h"
#include "scenes/halcyra/shared/DriftingCells.h"
#include "scenes/halcyra/shared/WaterPhases.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zq {

namespace {

// A passer leaves at least this long between itself and the next.
constexpr double kRestSeconds = 6.0;
// Must not fall below the dearest passer, 0.6 + 0.8 = 1.4 for a hash of 1: passerId moves on only
// after a crossing, so one that could never be paid for would hold up all later ones.
constexpr double kMostCharge = 1.5;

float aspectOf(float width, float height) {
    return width / std::max(1.0f, height);
}

// Marks where the shader looks for a body: the box its outline may cover and two pixels more, or
// when it has none, its circle of `radius` on the screen.
void markBody(ScreenBands& bands, uint32_t bits, const CombBody& body, float reach, float radius, float pixel,
              float width, float height) {
    // Read back from the packed words, so the box fits the rounded body the shader unpacks.
    const CombBodyRead read = readCombBody(body, reach);
    float box[4];
    const float more = 2.0f * pixel;
    if (combBodyBox(read, pixel, box))
        bands.markBox(bits, box[0] - more, box[1] - more, box[2] + more, box[3] + more, width, height);
    else
        bands.markCircle(bits, read.place[0], read.place[1], radius + more, width, height);
}

} // namespace

CombJelliesScene::CombJelliesScene()
    : FullscreenScene(kCombJelliesParameters, "zqCombJelliesFragment", "zqCombJelliesVertex",
                      "zqCombJelliesNoColonyFragment") {
    reseed(0);
}

void CombJelliesScene::reseed(uint32_t seed) {
    StartStream stream(seed);
    for (int i = 0; i < kCombSlots; ++i) {
        const uint32_t cell = startCell(stream, seed);
        slotPosition[i] = startPlace(cell, combCellLength(i), combJitterSpan(i), combSlotKey(i, cell));
    }
    const bool drawn = seed != 0;
    clock = drawn ? 600.0 * stream.next() : 0.0;
    ripplePhase = drawn ? stream.next() : 0.0;
    driftPhase = drawn ? stream.next() : 0.0;
    std::fill(std::begin(waterA), std::end(waterA), 0.0);
    std::fill(std::begin(waterB), std::end(waterB), 0.0);
    passerId = 0;
    if (drawn) {
        drawWaterPhases(stream, waterA, waterB);
        // Drawn only for its bits: without this call lastBits() would still give those of an
        // earlier draw. The low 12 bits make a number from 0 to 4095.
        stream.next();
        passerId = int32_t(stream.lastBits() & 0xFFFu);
    }
    passing = false;
    passProgress = passTime = 0.0;
    // Exactly the price of the waiting passer, so it can start even with Passing at 0.
    charge = combPasser(passerId).cost;
    // Rested already: the first step starts a passer.
    idle = kRestSeconds;
}

void CombJelliesScene::advance(double dt) {
    const double speed = parameters.value(Speed);
    for (int i = 0; i < kCombSlots; ++i) {
        const double length = combCellLength(i);
        const uint32_t cell = driftCell(slotPosition[i], length);
        // The pace hangs on slot and cell, so it holds until the jelly leaves its cell. A hash of
        // 0.5 gives 1.0, and at speed 0.06 the slot moves 0.06 a second.
        const double pace = 0.85 + 0.3 * double(hash01(combSlotKey(i, cell) ^ 0x632BE5ABu));
        slotPosition[i] = driftAlong(slotPosition[i], dt * speed * pace, length);
    }
    // The jellies' slow turns make whole cycles in 600 s, so the wrap does not show.
    clock = wrapInto(clock + dt, 600.0);
    ripplePhase = wrapInto(ripplePhase + dt * parameters.value(Ripple), 1.0);
    driftPhase = wrapInto(driftPhase + dt * parameters.value(Drift), 1.0);
    advanceWaterPhases(waterA, waterB, dt);
    // Passing is charge per minute: at 1.3 a passer costing 1.0 is paid for in about 46 s. It also
    // builds up during a crossing.
    charge = std::min(kMostCharge, charge + dt * parameters.value(Passing) / 60.0);

    const CombPasser p = combPasser(passerId);
    if (passing) {
        const float aspect = aspectOf(float(size.width), float(size.height));
        passTime += dt;
        // fillCombPasser moves the centre from -span to +span, hence the division by twice the
        // span; depth / 1.6 turns glide from picture heights into view units. At depth 16 a glide
        // of 0.085 is 0.85 units a second.
        passProgress += dt * double(p.glide) * double(p.depth / 1.6f) / (2.0 * double(combPasserSpan(p, aspect)));
        if (passProgress >= 1.0) {
            passing = false;
            passerId = (passerId + 1) % 4096;
            idle = 0.0;
        }
    } else {
        idle += dt;
        if (idle >= kRestSeconds && charge >= double(p.cost)) {
            charge -= double(p.cost);
            passing = true;
            passProgress = passTime = 0.0;
        }
    }
}

void CombJelliesScene::hear(const orv::FrameInput& input) {
    // The previous level goes back in, so it carries over from call to call; reseed() leaves it
    // alone.
    heardLevel = followLevel(heardLevel, input);
    setTarget(parameters, Speed, heardSpeed(heardLevel, 0.06));
}

void CombJelliesScene::uniforms(CombJelliesUniforms* out, float width, float height) const {
    *out = {};
    out->width = width;
    out->height = height;
    out->ripplePhase = float(ripplePhase);
    out->driftPhase = float(driftPhase);
    const float aspect = aspectOf(width, height);
    const float n = parameters.value(Count);
    int count = 0;
    for (int i = 0; i < kCombSlots; ++i) {
        // A count of 7.5 shows slots 0 to 6 in full and slot 7 at 0.5, so a jelly fades in or out
        // as the count glides.
        const float v = std::clamp(n - float(i), 0.0f, 1.0f);
        if (v > 0.001f)
            out->jellies[count++] = combSlotRecord(i, slotPosition[i], clock, aspect, v);
    }
    std::sort(out->jellies, out->jellies + count,
              [](const CombJelly& a, const CombJelly& b) { return a.depth < b.depth; });
    out->jellyCount = float(count);
    out->water = parameters.value(Water);
    out->clock = float(clock);
    for (int j = 0; j < 4; ++j) {
        out->waterA[j] = float(waterA[j]);
        out->waterB[j] = float(waterB[j]);
    }
    // With no passer, kind stays 0 from the clearing above, which frame() and combColony() take as
    // none.
    if (passing)
        fillCombPasser(combPasser(passerId), float(passProgress), float(passTime), aspect, out);
}

CombJelliesFrame CombJelliesScene::frame(float width, float height) const {
    CombJelliesFrame out;
    uniforms(&out.block, width, height);
    out.head[0] = sixteenBits(width, 65535.0) | sixteenBits(height, 65535.0) << 16;
    const std::array<uint32_t, 2> shafts = packedShaftTurns(waterA, waterB);
    out.head[1] = shafts[0];
    out.head[2] = shafts[1];
    out.head[3] = sixteenBits(clock / 600.0, 1.0) | sixteenBits(driftPhase, 1.0) << 16;
    const std::array<float, 3> colony = combColony(out.block.passer);
    for (int j = 0; j < 3; ++j)
        out.passing[j] = std::bit_cast<uint32_t>(colony[j]);
    out.passing[3] = sixteenBits(ripplePhase, 1.0) | sixteenBits(out.block.water, 2.0) << 16;
    // Where the shader looks for a jelly (bit i): the box its body may cover, and below it, for the
    // varieties that trail them, the box of its tentacles (bit 16 + i).
    // A body whose place lies too far off the picture to be held cannot reach it, and is not drawn.
    const float pixel = 1.0f / std::max(1.0f, height);
    // Places are packed as shares of this reach, so packing and reading back must use the same
    // one.
    const float reach = combPlaceReach(aspectOf(width, height));
    for (int i = 0; i < int(out.block.jellyCount); ++i) {
        const CombJelly& j = out.block.jellies[i];
        // A skipped jelly keeps its index, its words zero and its bits unmarked, so later bodies
        // still match their bits.
        if (!combBody(j, reach, out.bodies[i]))
            continue;
        markBody(out.bands, 1u << i, out.bodies[i], reach, j.screenRadius * 1.08f, pixel, width, height);
        if (combTrailsTentacles(j)) {
            float box[4];
            combTentacleBox(readCombBody(out.bodies[i], reach), pixel, box);
            out.bands.markBox(1u << (16 + i), box[0], box[1], box[2], box[3], width, height);
        }
    }
    // A large passer is the last body (bit 12); a colony is drawn from its place wherever its beads
    // reach.
    const CombPasserBlock& p = out.block.passer;
    // Kind is 0, 1 or 2 here, so only a large passer gets through; a colony has its place in
    // `passing` instead.
    if (p.kind > 1.5f && combPasserBody(p, reach, out.bodies[kCombSlots]))
        markBody(out.bands, 1u << kCombSlots, out.bodies[kCombSlots], reach, p.screenRadius, pixel, width, height);
    return out;
}

bool CombJelliesScene::drawsSecond() const {
    return !(passing && combIsColony(combPasser(passerId).kind));
}

void CombJelliesScene::drawFinal(const orv::FinalDraw& draw) {
    drawFullscreenBytes(draw, *this);
}

} // namespace zq
