/*
 * Turns a figure, its model and its picture into one flat list of patch records and a table of
 * runs indexing it. buildTeacupLevels appends the full figure, three simplified figures and then
 * the discs. layLevel and layDiscs share the record vector and take each run from its size before
 * and after a bin, so records must not be inserted or reordered once a run is noted. For the
 * discs, topDiscs measures nodes from group boxes and picture, and discPatch makes each
 * measurement a round patch.
 */
#include "scenes/quellis/teacups/TeacupLevels.h"

#include "scenes/quellis/figures/Simplify.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

constexpr int kGrid = 24; // cells a side of a node's square seen from above

// The very low starting height lets the first patch to land in a cell win the comparison there;
// `filled` keeps untouched cells out of the mean.
struct TopCell {
    float height = -1e30f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    bool filled = false;
};

// The cell along one axis of a point at `offset` from a square's centre of half side r; none
// outside the square, beyond any bound, or not a number.
std::optional<int> cellOf(float offset, float r) {
    // Offset −r maps to 0, the centre to 12 and +r to 24, which is already outside. With r = 0.5
    // an offset of 0.1 gives 0.6 × 24 = 14.4, so cell 14.
    const float cell = std::floor((offset + r) / (2.0f * r) * float(kGrid));
    // The test is negated because comparisons with not a number are false, and it precedes the
    // cast, which is undefined for a value no int can hold.
    if (!(cell >= 0.0f && cell <= float(kGrid - 1)))
        return std::nullopt;
    return int(cell);
}

// trunc(t × size) held to the picture, in floating point first so that a huge or missing
// coordinate never becomes an out-of-range integer; not a number counts as 0.
uint32_t pixelOf(float t, uint32_t size) {
    const float at = std::trunc(t * float(size));
    if (!(at > 0.0f))
        return 0;
    // With 256 pixels, t = 0.5 gives 128, and t = 1 gives 256, held to 255. The size must be at
    // least 1, as 0 − 1 wraps.
    return at >= float(size - 1) ? size - 1 : uint32_t(at);
}

// Uses the F16C conversion instruction, so the build and the processor must both support it.
float halfValue(uint16_t half) { return _cvtsh_ss(half); }

FigurePatchRecord figureRecord(const FigurePatch& patch) {
    FigurePatchRecord record;
    std::copy(std::begin(patch.points), std::end(patch.points), record.points);
    std::copy(std::begin(patch.uv), std::end(patch.uv), record.uv);
    return record;
}

// Appends the figure's patches bin by bin, each bin's run recorded in `runs`.
void layLevel(const Figure& figure, std::vector<FigurePatchRecord>& records,
              std::array<TeacupRun, kTeacupBins>& runs) {
    // Nodes without a bin leave an empty optional, which equals no bin number, so their patches
    // are dropped from the level.
    std::vector<std::optional<uint32_t>> binOfGroup(figure.groups.size());
    for (size_t g = 0; g < figure.groups.size(); ++g)
        binOfGroup[g] = teacupBin(figure.groups[g].node);
    // One pass over the patches per bin keeps each bin's records contiguous and in the figure's
    // own order. If the list grows from 100 to 140 records, the run is first 100, count 40.
    for (uint32_t bin = 0; bin < kTeacupBins; ++bin) {
        runs[bin].first = uint32_t(records.size());
        for (const FigurePatch& patch : figure.patches) {
            if (patch.group < binOfGroup.size() && binOfGroup[patch.group] == bin)
                records.push_back(figureRecord(patch));
        }
        runs[bin].count = uint32_t(records.size()) - runs[bin].first;
    }
}

} // namespace

std::optional<uint32_t> teacupBin(uint32_t node) {
    if (node >= 8)
        return std::nullopt;
    // Node 0 needs the test: 0 − 1 would wrap to a huge bin.
    return node < 2 ? 0 : node - 1;
}

bool TeacupLevelList::complete() const {
    for (const auto& level : levels)
        for (const TeacupRun& run : level)
            if (run.count == 0)
                return false;
    return true;
}

std::vector<TopDisc> topDiscs(const Figure& figure, const orv::DecodedImage& picture) {
    if (figure.groups.empty())
        return {};
    uint32_t largest = 0;
    for (const FigureGroup& group : figure.groups)
        largest = std::max(largest, group.node);
    // Discs are indexed by node number, gaps included, so a largest node of 7 makes eight.
    // Widening before the addition keeps it from wrapping.
    std::vector<TopDisc> discs(size_t{largest} + 1);

    // The widest group of each node sets its disc.
    std::vector<float> widest(discs.size(), -1.0f);
    for (const FigureGroup& group : figure.groups) {
        const float width = std::max(group.highest.x - group.lowest.x, group.highest.z - group.lowest.z);
        // Starting from −1 lets even a group of zero width set its disc; among equal widths the
        // first group stays.
        if (!(width > widest[group.node]))
            continue;
        widest[group.node] = width;
        TopDisc& disc = discs[group.node];
        disc.node = group.node;
        disc.centreX = (group.lowest.x + group.highest.x) / 2.0f;
        disc.centreZ = (group.lowest.z + group.highest.z) / 2.0f;
        disc.radius = width / 2.0f;
    }
    // Without enough pixels (four halves each) the discs keep their place and radius, and nothing
    // below reads the picture.
    if (picture.isEmpty() || picture.pixels.size() < size_t{4} * picture.width * picture.height)
        return discs;

    // Each node's square in 24 x 24 cells: the highest patch over a cell gives it its height and
    // the picture's colour there.
    std::vector<TopCell> cells(discs.size() * kGrid * kGrid);
    for (const FigurePatch& patch : figure.patches) {
        if (patch.group >= figure.groups.size())
            continue;
        const uint32_t node = figure.groups[patch.group].node;
        const TopDisc& disc = discs[node];
        // The floor keeps cellOf from dividing by zero for a node of no width.
        const float r = std::max(1e-4f, disc.radius);
        Vec3 mean;
        for (const Vec3& p : patch.points) {
            mean.x += p.x;
            mean.y += p.y;
            mean.z += p.z;
        }
        // The mean of its 16 control points stands for the whole patch, so a patch counts in one
        // cell at most, however large it is.
        mean = {mean.x / 16.0f, mean.y / 16.0f, mean.z / 16.0f};
        const std::optional<int> across = cellOf(mean.x - disc.centreX, r);
        const std::optional<int> down = cellOf(mean.z - disc.centreZ, r);
        if (!across || !down)
            continue;
        // Ordered by node, then row along z, then column along x: node 1, down 2, across 3 is (24
        // + 2) × 24 + 3 = 627.
        TopCell& cell = cells[(size_t{node} * kGrid + size_t(*down)) * kGrid + size_t(*across)];
        if (!(mean.y > cell.height))
            continue;
        const float u = (patch.uv[0] + patch.uv[2] + patch.uv[4] + patch.uv[6]) / 4.0f;
        const float v = (patch.uv[1] + patch.uv[3] + patch.uv[5] + patch.uv[7]) / 4.0f;
        const size_t at = 4 * (size_t{pixelOf(v, picture.height)} * picture.width + pixelOf(u, picture.width));
        cell.height = mean.y;
        // The order of arguments matters: std::max returns its first when the comparison fails, so
        // not a number becomes 0 just as a negative does.
        cell.red = std::max(0.0f, halfValue(picture.pixels[at]));
        cell.green = std::max(0.0f, halfValue(picture.pixels[at + 1]));
        cell.blue = std::max(0.0f, halfValue(picture.pixels[at + 2]));
        cell.filled = true;
    }
    for (size_t node = 0; node < discs.size(); ++node) {
        double top = 0.0, red = 0.0, green = 0.0, blue = 0.0;
        int filled = 0;
        // Averaging cells rather than patches gives each covered cell one vote, so a finely
        // patched detail does not outweigh a broad plain area.
        for (size_t c = 0; c < kGrid * kGrid; ++c) {
            const TopCell& cell = cells[node * kGrid * kGrid + c];
            if (!cell.filled)
                continue;
            ++filled;
            top += cell.height;
            red += cell.red;
            green += cell.green;
            blue += cell.blue;
        }
        if (filled == 0)
            continue;
        discs[node].top = float(top / filled);
        discs[node].red = float(red / filled);
        discs[node].green = float(green / filled);
        discs[node].blue = float(blue / filled);
    }
    return discs;
}

FigurePatchRecord discPatch(const TopDisc& disc) {
    const float r = disc.radius;
    // The corners sit on the circle at 45 degrees, each r from the centre.
    const float s = r / std::sqrt(2.0f);
    // The handle of a quarter circle, moved along both axes at 45 degrees.
    const float h = r * 4.0f / 3.0f * 0.41421357f;
    // For r = 1, h is about 0.5523 and d about 0.3905. The edge from P(0, 0) to P(0, 3) then has
    // its handles at z = −1.0976, and its middle, (2 × −0.7071 + 6 × −1.0976) / 8, lies at −1.
    const float d = h / std::sqrt(2.0f);
    const float cx = disc.centreX, cz = disc.centreZ;

    // (x, z) of P(i, j), row i and column j.
    float x[4][4] = {}, z[4][4] = {};
    const auto set = [&](int i, int j, float px, float pz) {
        x[i][j] = px;
        z[i][j] = pz;
    };
    set(0, 0, cx - s, cz - s);
    set(0, 3, cx + s, cz - s);
    set(3, 3, cx + s, cz + s);
    set(3, 0, cx - s, cz + s);
    set(0, 1, x[0][0] + d, z[0][0] - d);
    set(0, 2, x[0][3] - d, z[0][3] - d);
    set(3, 1, x[3][0] + d, z[3][0] + d);
    set(3, 2, x[3][3] - d, z[3][3] + d);
    set(1, 0, x[0][0] - d, z[0][0] + d);
    set(2, 0, x[3][0] - d, z[3][0] - d);
    set(1, 3, x[0][3] + d, z[0][3] + d);
    set(2, 3, x[3][3] + d, z[3][3] - d);
    // The inner four by the bilinear Coons rule.
    for (int i = 1; i < 3; ++i) {
        for (int j = 1; j < 3; ++j) {
            const float u = float(i) / 3.0f, v = float(j) / 3.0f;
            const auto coons = [&](const float (&q)[4][4]) {
                // Blends the two pairs of opposite edges and subtracts the corners, which both
                // blends counted. It reads border points only, so all twelve must be set before
                // this loop.
                return (1 - u) * q[0][j] + u * q[3][j] + (1 - v) * q[i][0] + v * q[i][3] -
                       ((1 - u) * (1 - v) * q[0][0] + (1 - u) * v * q[0][3] + u * (1 - v) * q[3][0] +
                        u * v * q[3][3]);
            };
            set(i, j, coons(x), coons(z));
        }
    }

    FigurePatchRecord record{}; // no texture coordinates
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            record.points[4 * i + j] = {x[i][j], disc.top, z[i][j]};
    const uint32_t colour = packSrgb565(disc.red, disc.green, disc.blue);
    // The same 16 bits fill both halves of the word: 0xF800 becomes 0xF800F800.
    record.words[1] = colour | colour << 16;
    record.words[2] = colour | colour << 16;
    record.words[3] = 1; // the patch carries its own colour
    return record;
}

TeacupLevelList buildTeacupLevels(const Model& model, const Figure& full, const orv::DecodedImage& picture) {
    TeacupLevelList list;
    layLevel(full, list.records, list.levels[0]);
    // Starts at 1, so row 0 of the table is not read. Each level is simplified from the original
    // model, not from the level before, so errors do not build up.
    for (uint32_t level = 1; level < 4; ++level) {
        const TeacupLevelRow& row = teacupLevels[level];
        const Figure coarse =
            buildFigure(simplifyModel(model, row.ratio, row.minExtent, row.keepBorders, row.density, 1e30),
                        FigureOptions{row.sharpness, {}});
        layLevel(coarse, list.records, list.levels[level]);
    }
    layDiscs(topDiscs(full, picture), list);
    return list;
}

void layDiscs(const std::vector<TopDisc>& discs, TeacupLevelList& list) {
    for (uint32_t bin = 0; bin < kTeacupBins; ++bin) {
        TeacupRun& run = list.levels[4][bin];
        run.first = uint32_t(list.records.size());
        for (size_t node = 0; node < discs.size(); ++node) {
            // Nodes 0 and 1 share bin 0, so the base may get two discs. A node of radius 0 adds
            // none, which can leave a run empty for complete() to report.
            if (teacupBin(uint32_t(node)) == bin && discs[node].radius > 0.0f)
                list.records.push_back(discPatch(discs[node]));
        }
        run.count = uint32_t(list.records.size()) - run.first;
    }
}

} // namespace zq
