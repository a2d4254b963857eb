/*
 * Loads an animal model, lays it along the carousel's way and appends its patches as records for
 * drawing. addRider reads the model and its picture, then works on the corners of the patches:
 * bodyAxisAngle finds how far the body lies off the z axis and bodyMiddle finds the point to stand
 * on the pivot, both using the heights bodyProfile measures. The placed patches go to the end of
 * the shared records, and a range notes where they lie and how far they reach around the pivot.
 */
#include "scenes/quellis/carouselzoom/CarouselRiders.h"

#include "scenes/quellis/figures/Figure.h"
#include "scenes/quellis/models/Model.h"
#include "scenes/quellis/models/ModelPictures.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace zq {

namespace {

constexpr int kBins = 48;
// Marks a bin that no point fell into; bodyProfile leaves out bins whose top is not above -1e8.
constexpr float kNoBin = -1e9f;

// A value from outside held to [0, last] before it becomes an index; not a number gives 0.
uint32_t heldIndex(float value, uint32_t last) {
    // Comparing with not a number is false, so the negated test catches it together with zero and
    // negatives, before a conversion to unsigned that would be undefined.
    if (!(value > 0.0f))
        return 0;
    return uint32_t(std::min(value, float(last)));
}

// The band of the body between 55% of the way up to its back and the back itself.
float bandFloor(const BodyProfile& profile) { return profile.lowY + 0.55f * (profile.backY - profile.lowY); }

} // namespace

// The flat offset is measured along two directions at right angles, (-kWaySin, kWayCos) and
// (kWayCos, kWaySin), and the height from the pivot's y. A point on the pivot gives three zeros.
PivotFrame pivotFrame(Vec3 q) {
    const float dx = q.x - kCarouselPivot.x, dz = q.z - kCarouselPivot.z;
    return {-dx * kWaySin + dz * kWayCos, dx * kWayCos + dz * kWaySin, q.y - kCarouselPivot.y};
}

void CarouselRange::widen(Vec3 q) {
    const PivotFrame f = pivotFrame(q);
    alongLow = std::min(alongLow, f.along);
    alongHigh = std::max(alongHigh, f.along);
    outLow = std::min(outLow, f.out);
    outHigh = std::max(outHigh, f.out);
    upLow = std::min(upLow, f.up);
    upHigh = std::max(upHigh, f.up);
}

// Finds the height of the back by cutting the body into 48 slices along z, noting the highest
// point of each, and taking the median over the middle slices. A few raised slices there do not
// shift it much, and the slices toward both ends are not asked.
BodyProfile bodyProfile(std::span<const Vec3> points) {
    BodyProfile profile;
    if (points.empty())
        return profile;
    profile.lowY = profile.lowZ = 1e30f;
    profile.highZ = -1e30f;
    for (const Vec3& p : points) {
        profile.lowY = std::min(profile.lowY, p.y);
        profile.lowZ = std::min(profile.lowZ, p.z);
        profile.highZ = std::max(profile.highZ, p.z);
    }
    std::array<float, kBins> tops;
    tops.fill(kNoBin);
    // The floor keeps the division below from zero when the points share one z.
    const float span = std::max(1e-6f, profile.highZ - profile.lowZ);
    for (const Vec3& p : points) {
        // A point halfway along falls into bin 24; the one at the far end works out as 48 and is
        // held to 47.
        const uint32_t bin = heldIndex(std::trunc((p.z - profile.lowZ) / span * float(kBins)), kBins - 1);
        tops[bin] = std::max(tops[bin], p.y);
    }
    std::vector<float> middle;
    for (int bin = 14; bin <= 32; ++bin) {
        if (tops[size_t(bin)] > -1e8f)
            middle.push_back(tops[size_t(bin)]);
    }
    // With no point in the middle slices there is no back to measure, so the band above it shrinks
    // to the lowest height.
    if (middle.empty()) {
        profile.backY = profile.lowY;
        return profile;
    }
    std::sort(middle.begin(), middle.end());
    // With an even number of tops this is the upper of the two in the middle.
    profile.backY = middle[middle.size() / 2];
    return profile;
}

// Gives the angle between the z axis and the direction in which the upper body is longest, seen
// from above. It gathers weighted sums of x and z over the points in the band, then takes the main
// axis of their spread.
float bodyAxisAngle(std::span<const Vec3> points, std::span<const float> weights) {
    if (points.empty())
        return 0.0f;
    const BodyProfile profile = bodyProfile(points);
    const float yFrom = bandFloor(profile);
    const float zMid = (profile.lowZ + profile.highZ) / 2.0f;
    // Reaches 30% of the length to either side, so the outer fifth at both ends has no say in the
    // axis.
    const float half = 0.3f * (profile.highZ - profile.lowZ);
    // Weights that do not match the points in number are ignored, and the points then count alike.
    const bool weighted = weights.size() == points.size();
    double w = 0, sz = 0, sx = 0, szz = 0, sxx = 0, szx = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const Vec3& p = points[i];
        if (p.y < yFrom || p.y > profile.backY || std::abs(p.z - zMid) > half)
            continue;
        const double k = weighted ? double(weights[i]) : 1.0;
        const double z = p.z, x = p.x;
        w += k;
        sz += k * z;
        sx += k * x;
        szz += k * z * z;
        sxx += k * x * x;
        szx += k * z * x;
    }
    // Reached when no point lay in the band or the weights came to nothing; the means below would
    // divide by zero.
    if (!(w > 0.0))
        return 0.0f;
    const double mz = sz / w, mx = sx / w;
    const double vz = szz / w - mz * mz, vx = sxx / w - mx * mx, cxz = szx / w - mz * mx;
    // Half the arctangent gives the axis of greatest spread, between -90 and 90 degrees: points
    // along x = z have equal variances and a positive covariance, which gives 45.
    return float(0.5 * std::atan2(2.0 * cxz, vz - vx));
}

// Finds x and z in turn: the middle of the back gives a first x, that x helps to pick out the
// legs, the legs give z, and the back is then measured again over that z. A step that finds no
// points falls back to 0 for x and to the middle of the length for z.
std::pair<float, float> bodyMiddle(std::span<const Vec3> points) {
    if (points.empty())
        return {0.0f, 0.0f};
    const BodyProfile profile = bodyProfile(points);
    const float yFrom = bandFloor(profile);
    const float slab = std::max(1e-6f, profile.highZ - profile.lowZ) / 6.0f;
    const float zMid = (profile.lowZ + profile.highZ) / 2.0f;
    const auto inBand = [&](const Vec3& p, float z0) {
        return p.y >= yFrom && p.y <= profile.backY && std::abs(p.z - z0) <= slab;
    };

    // Across the back at the middle.
    float xLow = 1e9f, xHigh = -1e9f;
    for (const Vec3& p : points) {
        if (inBand(p, zMid)) {
            xLow = std::min(xLow, p.x);
            xHigh = std::max(xHigh, p.x);
        }
    }
    // Along the legs: the points low down and off the body's middle line.
    const float yLegs = profile.lowY + 0.1f * (profile.backY - profile.lowY);
    // The low end stays above the high end when no point passed the test, which is how an empty
    // search shows.
    const bool back = xLow <= xHigh;
    const float xMid = back ? (xLow + xHigh) / 2.0f : 0.0f;
    const float xHalf = back ? 0.15f * (xHigh - xLow) : 0.0f;
    float zLow = 1e9f, zHigh = -1e9f;
    for (const Vec3& p : points) {
        // Points within 15% of the back's width from the middle line do not count as legs.
        if (p.y <= yLegs && std::abs(p.x - xMid) > xHalf) {
            zLow = std::min(zLow, p.z);
            zHigh = std::max(zHigh, p.z);
        }
    }
    const float z0 = zLow <= zHigh ? (zLow + zHigh) / 2.0f : zMid;
    // Across the back over the legs' middle.
    xLow = 1e9f;
    xHigh = -1e9f;
    for (const Vec3& p : points) {
        if (inBand(p, z0)) {
            xLow = std::min(xLow, p.x);
            xHigh = std::max(xHigh, p.x);
        }
    }
    const float x0 = xLow <= xHigh ? (xLow + xHigh) / 2.0f : 0.0f;
    return {x0, z0};
}

// Takes the nearest texel without blending; coordinates outside 0 .. 1 are held to the edge. The
// picture must not be empty, or width - 1 would wrap round; addRider checks that first. A texel is
// four half floats, and the fourth is not used.
uint16_t riderColour(const orv::DecodedImage& picture, float u, float v) {
    const uint32_t x = heldIndex(std::trunc(u * float(picture.width)), picture.width - 1);
    const uint32_t y = heldIndex(std::trunc(v * float(picture.height)), picture.height - 1);
    const uint16_t* texel = picture.pixels.data() + 4 * (size_t{y} * picture.width + x);
    return packSrgb565(_cvtsh_ss(texel[0]), _cvtsh_ss(texel[1]), _cvtsh_ss(texel[2]));
}

// The false returns come before records and ranges are touched, so a failed rider leaves nothing
// half added to either.
bool addRider(const RiderEntry& row, orv::AppBundle* bundle, const AnimalMeasures& measures, SceneModelBudget& budget,
              std::vector<FigurePatchRecord>& records, std::vector<CarouselRange>& ranges) {
    if (!bundle)
        return false;
    std::string error;
    const std::string path = bundle->resourcesFolder() + "/quellis/carousel-" + row.name + ".zqm2";
    const Model model = readModel(path, error);
    if (model.nodes.empty() || !budget.take(model, path))
        return false; // the reader or the budget said why
    const Figure figure = buildFigure(model, FigureOptions{0.5f, {}});
    const orv::DecodedImage picture = firstMaterialPicture(bundle, model);
    if (figure.patches.empty() || picture.isEmpty())
        return false;

    // The corners of every patch, each with a quarter of its quad's area.
    std::vector<Vec3> points;
    std::vector<float> weights;
    points.reserve(4 * figure.patches.size());
    weights.reserve(4 * figure.patches.size());
    for (const FigurePatch& patch : figure.patches) {
        // The 16 points form a 4 by 4 grid, so 0, 3, 15 and 12 are its corners in order round the
        // edge, and c0 to c15 and c3 to c12 are the diagonals.
        const Vec3 c0 = patch.points[0], c3 = patch.points[3], c15 = patch.points[15], c12 = patch.points[12];
        const Vec3 d1{c15.x - c0.x, c15.y - c0.y, c15.z - c0.z}, d2{c12.x - c3.x, c12.y - c3.y, c12.z - c3.z};
        // Half the length of the diagonals' cross product is the area of a flat quad: a unit
        // square gives 2 * 0.5, and a quarter of that, 0.25, goes to each corner. Without these
        // weights, parts made of many small patches would pull the axis toward them.
        const float area = std::hypot(d1.y * d2.z - d1.z * d2.y, d1.z * d2.x - d1.x * d2.z,
                                      d1.x * d2.y - d1.y * d2.x) * 0.5f * 0.25f;
        for (const Vec3& corner : {c0, c3, c15, c12}) {
            points.push_back(corner);
            weights.push_back(area);
        }
    }
    // The body's long axis onto z, in three rounds, each on the points the last one turned.
    float tau = 0.0f;
    // Turning the points changes which of them fall into the measured band, so the angle is taken
    // again. tau adds up the turns, so that one turn by tau does the same to the untouched
    // patches.
    for (int round = 0; round < 3; ++round) {
        const float alpha = bodyAxisAngle(points, weights);
        const Mat4 turn = turnY(-alpha);
        for (Vec3& p : points)
            p = transformPoint(turn, p);
        tau -= alpha;
    }
    float zLow = 1e30f, zHigh = -1e30f;
    for (const Vec3& p : points) {
        zLow = std::min(zLow, p.z);
        zHigh = std::max(zHigh, p.z);
    }
    // Measured on the turned points, so `place` must take it off after the turn by tau.
    const auto [mx, mz] = bodyMiddle(points);
    // The smaller scale keeps to both limits. A figure 2 high and 4 long, for a height of 1 and a
    // length of 1.5, gets the smaller of 0.575 and 0.375.
    const float scale = std::min(1.15f * measures.height / std::max(0.0001f, figure.highest.y - figure.lowest.y),
                                 measures.alongLength / std::max(0.0001f, zHigh - zLow));
    // Read from the right: turn by tau, bring the body's middle and lowest point to the origin,
    // scale, turn to the heading and the rider's own yaw, then move to the pivot at lowY. Scaling
    // about the lowest point keeps it at that height.
    const Mat4 place = multiply(
        multiply(multiply(translation({kCarouselPivot.x, measures.lowY, kCarouselPivot.z}),
                          turnY(measures.heading + row.yaw)),
                 multiply(scaling(scale), translation({-mx, -figure.lowest.y, -mz}))),
        turnY(tau));
    std::fprintf(stderr, "zq: the carousel zoom's %s turned %.1f degrees to lie along its way, its body's middle on "
                         "its place.\n",
                 row.name, double(tau * 180.0f / 3.1415927f));

    CarouselRange range;
    // Taken before anything is appended, so first and count cover just this rider's records.
    range.first = uint32_t(records.size());
    records.reserve(records.size() + figure.patches.size());
    for (const FigurePatch& patch : figure.patches) {
        FigurePatchRecord& record = records.emplace_back();
        for (int i = 0; i < 16; ++i) {
            record.points[i] = transformPoint(place, patch.points[i]);
            range.widen(record.points[i]);
        }
        std::memcpy(record.uv, patch.uv, sizeof record.uv);
        // The mean of the four corner coordinates picks one texel, so a patch has one colour.
        const float u = (patch.uv[0] + patch.uv[2] + patch.uv[4] + patch.uv[6]) / 4.0f;
        const float v = (patch.uv[1] + patch.uv[3] + patch.uv[5] + patch.uv[7]) / 4.0f;
        const uint32_t colour = riderColour(picture, u, v);
        record.words[0] = 0;
        // The 16-bit colour fills both halves of the word: 0x1234 becomes 0x12341234.
        record.words[1] = record.words[2] = colour | colour << 16;
        record.words[3] = 1;
    }
    range.count = uint32_t(figure.patches.size());
    ranges.push_back(range);
    return true;
}

} // namespace zq
