/*
 * Turns the state of the manta school into what the shaders read. listBubbles and listSnow rebuild
 * their lists from the school, give the entries a depth layer and sort them by it; bubbleRecords
 * and snowRecords then narrow the entries to floats and find where each layer begins, which is
 * right only for a list in that order. The mantas need no sorting, since their ranges come from
 * the order of the table. Mantas and bubbles take the same vertical lift, rise less riseSmooth.
 * Nothing here changes the school.
 */
#include "scenes/halcyra/mantas/MantaRecords.h"

#include "scenes/framework/FullTurn.h"
#include "scenes/framework/Scene.h"
#include "scenes/framework/SeededRandom.h"
#include "scenes/halcyra/shared/FilmColours.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq {

namespace {


// A NaN passes through both comparisons and comes back as NaN, so a caller that casts the result
// to an integer must test for it first.
double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// How many of the five thresholds the value reaches or passes.
int32_t thresholdsReached(double value, const double (&thresholds)[5]) {
    // With the bubble thresholds a value of 20 passes 5, 11.5 and 18 and gives layer 3. A NaN
    // passes none and gives 0.
    int32_t layer = 0;
    for (double t : thresholds)
        if (value >= t)
            ++layer;
    return layer;
}

// The list must already be sorted by layer, with layers from 0 to kMantaLayers - 1: the layer
// indexes count unchecked, and a range describes a run of neighbouring records.
template <class Entry, class Record, class Make>
void layerRecords(const std::vector<Entry>& list, std::vector<Record>& records, int32_t first[kMantaLayers],
                  int32_t count[kMantaLayers], Make make) {
    std::fill(count, count + kMantaLayers, 0);
    records.resize(list.size());
    for (size_t k = 0; k < list.size(); ++k) {
        records[k] = make(list[k]);
        ++count[list[k].layer];
    }
    // Running sums of the counts: counts of 2, 0, 3 give firsts of 0, 2, 2, so an empty layer
    // still has a valid first.
    first[0] = 0;
    for (int layer = 1; layer < kMantaLayers; ++layer)
        first[layer] = first[layer - 1] + count[layer - 1];
}

} // namespace

void mantaAxes(double heading, double pitch, double roll, float rows[3][3]) {
    const double cy = std::cos(heading), sy = std::sin(heading);
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double cr = std::cos(roll), sr = std::sin(roll);
    // The third column is the manta's own z axis in the world. steerSchool swims along (-sin
    // heading, -cos heading), the negative of that axis when level, so a manta faces its own -z
    // and a positive pitch lifts its nose.
    const double m[3][3] = {{cy * cr + sy * sp * sr, sy * sp * cr - cy * sr, sy * cp},
                            {cp * sr, cp * cr, -sp},
                            {cy * sp * sr - sy * cr, cy * sp * cr + sy * sr, cy * cp}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rows[r][c] = static_cast<float>(m[r][c]);
}

MantaInstance mantaInstance(const MantaSchool& school, int i) {
    const MantaRow& row = mantaTable[i];
    MantaInstance record{};
    record.position[0] = static_cast<float>(school.position[i][0]);
    record.position[1] = static_cast<float>(school.position[i][1] + school.rise - school.riseSmooth);
    record.position[2] = static_cast<float>(school.position[i][2]);
    record.size = static_cast<float>(row.size);
    float axes[3][3];
    // The nose angle is added here alone; school.pitch stays the pitch that comes from climbing.
    mantaAxes(school.heading[i], school.pitch[i] + school.noseAngle, school.roll[i], axes);
    std::copy(axes[0], axes[0] + 3, record.axisX);
    std::copy(axes[1], axes[1] + 3, record.axisY);
    std::copy(axes[2], axes[2] + 3, record.axisZ);
    // One stroke lasts four beats, shifted by the manta's own offset. steerSchool takes its
    // swimming pulse from the same phase plus 0.75, so the two must change together.
    record.strokePhase = static_cast<float>(wrapInto(school.beatClock / 4.0 - row.stroke, 1.0));
    record.paceGlow = static_cast<float>(school.paceGlow);
    record.shade = static_cast<float>(row.shade);
    for (int c = 0; c < 3; ++c)
        record.tint[c] = static_cast<float>(row.tint[c]);
    return record;
}

void mantaLayerRanges(int32_t first[kMantaLayers], int32_t count[kMantaLayers]) {
    std::fill(first, first + kMantaLayers, 0);
    std::fill(count, count + kMantaLayers, 0);
    // Walking backwards leaves the lowest row of a layer as its first. This needs the rows of a
    // layer to be neighbours in the table; layer 1, for example, gets first 22 and count 2.
    for (int row = kMantas - 1; row >= 0; --row) {
        first[mantaTable[row].layer] = row;
        ++count[mantaTable[row].layer];
    }
}

double bubbleEdgeFade(double x, double z) {
    // The fade reaches 0 exactly where stepSchool wraps the sources, x at -26 and 26 and z at -62
    // and 10, so a source jumps across the field unseen. At x = 24, z = -59 the factors are 0.5
    // and 0.5, giving 0.25.
    return clamp((x + 26.0) / 4.0, 0.0, 1.0) * clamp((26.0 - x) / 4.0, 0.0, 1.0) * clamp((z + 62.0) / 6.0, 0.0, 1.0) *
           clamp((10.0 - z) / 6.0, 0.0, 1.0);
}

double bubbleStrength(double m, double e) {
    // Fades over 3 units at both ends of the climb from -30 to 8, which hides the wrap from top to
    // bottom; m = 6.5 gives half of e.
    return clamp((30.0 + m) / 3.0, 0.0, 1.0) * clamp((8.0 - m) / 3.0, 0.0, 1.0) * e;
}

int32_t bubbleLayer(double depth) {
    static constexpr double kThresholds[5] = {5.0, 11.5, 18.0, 26.0, 36.0};
    // Written as a negation so that a NaN depth is dropped too.
    if (!(depth > 0.1))
        return -1;
    return thresholdsReached(depth, kThresholds);
}

int32_t snowLayer(double depth) {
    // The nearest layer ends at 4 here and at 5 for bubbles. There is no dropped case, as the
    // school keeps fleck depths at 1.2 or more.
    static constexpr double kThresholds[5] = {4.0, 11.5, 18.0, 26.0, 36.0};
    return thresholdsReached(depth, kThresholds);
}

void listBubbles(const MantaSchool& school, std::vector<Bubble>& list) {
    list.clear();
    const FilmTable& film = filmColours();
    const double lift = school.rise - school.riseSmooth;
    for (uint32_t i = 0; i < kBubbleSources; ++i) {
        const double x = school.sources[i][0], z = school.sources[i][1];
        const double fade = bubbleEdgeFade(x, z);
        if (!(fade > 0.0))
            continue;
        for (uint32_t b = 0; b < 50; ++b) {
            // Three random numbers per bubble and 150 per source, so no two bubbles share one:
            // source 0 ends at 20149 and source 1 starts at 20150. Fixed indices give a bubble the
            // same values at every rebuild.
            const uint32_t n = 20000 + 150 * i + 3 * b;
            // The span of 38 must match the wrap of bubbleClock in stepSchool, or the bubbles
            // would jump when the clock starts over.
            const double m = wrapInto(38.0 * pcg01(n) + school.bubbleClock, 38.0) - 30.0;
            const double strength = bubbleStrength(m, fade);
            if (!(strength > 0.01))
                continue;
            const double a = kTwoPi * pcg01(n + 1);
            Bubble bubble{};
            bubble.x = x + 0.06 * std::sin(2.1 * m + a);
            bubble.y = m + lift;
            bubble.z = z + 0.06 * std::cos(1.7 * m + a);
            bubble.radius = 0.025 + 0.035 * pcg01(n + 2);

            // The angle that sets the sway also picks the colour: thickness runs from 400 to 900,
            // which selects film entries 511 to 1364.
            const double thickness = 400.0 + 500.0 * a / kTwoPi;
            int k = 0;
            if (std::isfinite(thickness))
                k = static_cast<int>(clamp((thickness - 100.0) / 1200.0 * 2047.0, 0.0, 2047.0));
            bubble.red = static_cast<float>(1.125 * film[k][0] + 0.4125);
            bubble.green = static_cast<float>(1.125 * film[k][1] + 0.506);
            bubble.blue = static_cast<float>(1.125 * film[k][2] + 0.55);
            bubble.strength = strength;

            // The camera's forward axis has no x part, so that term is left out.
            const double depth = mantaCamera.forward[1] * (bubble.y - mantaCamera.eye[1]) +
                                 mantaCamera.forward[2] * (bubble.z - mantaCamera.eye[2]);
            bubble.layer = bubbleLayer(depth);
            // Layer -1 must not enter the list, because layerRecords uses the layer as an index.
            if (bubble.layer < 0)
                continue;
            list.push_back(bubble);
        }
    }
    // A stable sort keeps the source order within a layer, so bubbles of one layer do not trade
    // places between rebuilds.
    std::stable_sort(list.begin(), list.end(), [](const Bubble& a, const Bubble& b) { return a.layer < b.layer; });
}

void listSnow(const MantaSchool& school, std::vector<SnowFleck>& list, int count) {
    list.clear();
    // A negative count becomes 0, and a snow vector that is still empty yields an empty list.
    const size_t n = std::min<size_t>({static_cast<size_t>(std::max(count, 0)), kSnowFlecks, school.snow.size()});
    for (size_t j = 0; j < n; ++j) {
        const SnowPoint& fleck = school.snow[j];
        SnowFleck entry{};
        // The spread widens with depth by the same factors that stepSchool divides the drift by;
        // change both together.
        entry.x = fleck.x * (1.0 + 1.2 * fleck.depth) * school.extentX;
        entry.y = fleck.y * (1.0 + 0.7 * fleck.depth) * school.extentY;
        entry.depth = fleck.depth;
        // Falls with distance and is capped at 1.6 for depths under 3.125; a depth of 20 gives
        // 0.25.
        entry.brightness = clamp(5.0 / fleck.depth, 0.08, 1.6) * fleck.brightness;
        entry.layer = snowLayer(fleck.depth);
        list.push_back(entry);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const SnowFleck& a, const SnowFleck& b) { return a.layer < b.layer; });
}

void bubbleRecords(const std::vector<Bubble>& list, std::vector<BubbleInstance>& records,
                   int32_t first[kMantaLayers], int32_t count[kMantaLayers]) {
    layerRecords(list, records, first, count, [](const Bubble& b) {
        // The values are matched to BubbleInstance by position, so their order must follow its
        // declaration.
        return BubbleInstance{static_cast<float>(b.x),      static_cast<float>(b.y), static_cast<float>(b.z),
                              static_cast<float>(b.radius), b.red,                   b.green,
                              b.blue,                       static_cast<float>(b.strength)};
    });
}

void snowRecords(const std::vector<SnowFleck>& list, std::vector<SnowInstance>& records,
                 int32_t first[kMantaLayers], int32_t count[kMantaLayers]) {
    layerRecords(list, records, first, count, [](const SnowFleck& f) {
        return SnowInstance{static_cast<float>(f.x), static_cast<float>(f.y), static_cast<float>(f.depth),
                            static_cast<float>(f.brightness)};
    });
}

void fillMantasUniforms(const MantaSchool& school, MantasUniforms& block, float pictureWidth, float pictureHeight,
                        float targetWidth, float targetHeight) {
    // Clearing first leaves the padding at zero.
    block = MantasUniforms{};
    const double s = std::min(static_cast<double>(pictureWidth) / 1280.0, static_cast<double>(pictureHeight) / 720.0);
    block.targetWidth = targetWidth;
    block.targetHeight = targetHeight;
    // Target pixels per reference pixel: a 1920 x 1080 picture in a target 960 wide has s = 1.5
    // and gets 0.75. The floor of 1 prevents a division by a zero width.
    block.pixelScale = static_cast<float>(s * targetWidth / std::max(1.0, static_cast<double>(pictureWidth)));
    block.focal = static_cast<float>(mantaCamera.focal);
    for (int c = 0; c < 3; ++c) {
        block.eye[c] = static_cast<float>(mantaCamera.eye[c]);
        block.right[c] = static_cast<float>(mantaCamera.right[c]);
        block.up[c] = static_cast<float>(mantaCamera.up[c]);
        block.forward[c] = static_cast<float>(mantaCamera.forward[c]);
        block.passTriple[c] = 1.0f;
    }
    block.layer = 0.0f;
    block.passPair[0] = block.passPair[1] = 0.5f;
    block.meshStep = 1.0f;
    block.flowPhase = static_cast<float>(school.flowPhase);
    static constexpr double kTravel[6] = {0.68861405597, 0.6805179608, 0.7481660012,
                                          0.85124270117, 0.77030461646, 0.8444159741};
    // The distance keeps growing, so it is wrapped in doubles before the cast; a large float would
    // lose the fine part of the angle.
    for (int k = 0; k < 4; ++k)
        block.travel[k] = static_cast<float>(wrapInto(school.distance * kTravel[k], kTwoPi));
    for (int k = 0; k < 2; ++k)
        block.travelMore[k] = static_cast<float>(wrapInto(school.distance * kTravel[4 + k], kTwoPi));
    block.pictureWidth = pictureWidth;
    block.pictureHeight = pictureHeight;
    block.scale = static_cast<float>(s);
}

} // namespace zq
