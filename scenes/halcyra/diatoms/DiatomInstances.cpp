// Projecting a diatom's cells into the card records of the frame.
#include "scenes/halcyra/diatoms/Diatom.h"
#include "scenes/halcyra/diatoms/DiatomWorld.h"
#include "scenes/halcyra/shared/ViewSize.h"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

using diatom::Vec3;

constexpr float kNearestCard = 1.5f;
constexpr float kBrightness = 0.149999991f; // the float just below 0.15
constexpr float kGlassIndexSquared = 2.1316f; // 1.46²
constexpr float kSlices[5] = {0.15f, 0.325f, 0.5f, 0.675f, 0.85f};

} // namespace

int32_t Diatom::cellInstances(const DiatomCell& cell, uint32_t shapeIndex, float visibility, float scale,
                              float width, float height, DiatomInstance* out) const
{
    // Written as a negated comparison so that a NaN visibility also gives no cards.
    if (!(visibility > 0.0f))
        return 0;
    const Vec3 p = Vec3{x, y, depth} + orientation * cell.centre;
    const float z = p.z;
    if (z < kNearestCard)
        return 0;
    const Vec3 u = orientation * cell.axisU;
    const Vec3 v = orientation * cell.axisV;
    const Vec3 n = orientation * cell.normal;

    // Full strength up to depth 6, then an exponential fall: at depth 20 the factor is exp(-1),
    // about 0.37.
    const float fog = std::exp(-std::max(0.0f, z - 6.0f) / 14.0f);
    const float c = diatom::dot(n, p) / diatom::length(p);
    // Refraction by Snell's law: the squared sine inside the glass is the outside one divided by
    // 1.46². Face-on (c = ±1) this gives 1; edge-on (c = 0) it gives sqrt(1 - 1/2.1316), about
    // 0.73. The inner max keeps rounding from handing sqrt a negative number.
    const float cosInside = std::sqrt(std::max(0.0f, 1.0f - (1.0f - c * c) / kGlassIndexSquared));
    // Sharpest at depth 6, where the second term vanishes. With a radius of 1 at depth 3 that term
    // would be about 8.2 and is capped at 1.2; beyond depth 18 a fixed 0.3 comes on top.
    const float defocus = (z > 18.0f ? 0.3f : 0.0f)
                        + std::min(1.2f, 49.28f * diatom::length(u) * std::fabs(1.0f / z - 0.16666667f));
    // The face away from the viewer; an edge-on cell takes the negative side.
    const Vec3 far = p + (c > 0.0f ? halfThickness : -halfThickness) * n;

    const float nearX = 0.5f * width + scale * p.x / z;
    const float nearY = 0.5f * height - scale * p.y / z;
    const float farX = 0.5f * width + scale * far.x / far.z;
    const float farY = 0.5f * height - scale * far.y / far.z;

    DiatomInstance card;
    // The derivative of the perspective projection at the cell's centre along each face axis, so
    // the card is an affine approximation of the face. The second term accounts for the axis's own
    // change in depth; the minus sign on the y parts turns them downwards.
    card.axisUX = scale * (u.x - p.x * u.z / z) / z;
    card.axisUY = -scale * (u.y - p.y * u.z / z) / z;
    card.axisVX = scale * (v.x - p.x * v.z / z) / z;
    card.axisVY = -scale * (v.y - p.y * v.z / z) / z;
    card.phase = shimmerPhase + cell.phaseOffset;
    card.cosInside = cosInside;
    card.depthMix[0] = fog + (1.0f - fog) * 0.1f;
    card.depthMix[1] = fog + (1.0f - fog) * 0.3f;
    card.depthMix[2] = fog + (1.0f - fog) * 0.55f;
    card.shapeIndex = shapeIndex;

    const float k = scale / kHalcyraFocal;
    const float b = fog * kBrightness * visibility;

    out[0] = card;
    out[0].centreX = nearX;
    out[0].centreY = nearY;
    out[0].intensity = b;
    out[0].defocus = k * defocus;
    out[0].kind = DiatomInstance::CentreCard;

    out[1] = card;
    out[1].centreX = farX;
    out[1].centreY = farY;
    out[1].intensity = 0.14f * b;
    out[1].defocus = k * defocus + 0.5f * k;
    out[1].texelStep = 2.0f * shape.texel;
    out[1].kind = DiatomInstance::FarCard;

    for (int i = 0; i < 5; ++i) {
        DiatomInstance& slice = out[2 + i];
        slice = card;
        // Slices are spaced evenly in the picture between the two projected centres, not
        // reprojected at their own depths.
        slice.centreX = nearX + kSlices[i] * (farX - nearX);
        slice.centreY = nearY + kSlices[i] * (farY - nearY);
        slice.intensity = 0.08f * b;
        slice.defocus = k * defocus + 0.3f * k;
        slice.kind = DiatomInstance::Slice;
    }
    return kInstancesPerCell;
}

void DiatomWorld::buildInstances(std::vector<DiatomShape>& shapes, std::vector<DiatomInstance>& instances) const
{
    // Emptied, not freed: a steady frame allocates nothing.
    shapes.clear();
    instances.clear();
    DiatomCell cells[Diatom::kMaxCells];
    DiatomInstance records[Diatom::kInstancesPerCell];
    for (const Diatom& d : diatoms) {
        const float a = d.visibility(halfX, halfY);
        if (a <= 0.0f)
            continue;
        // One shape is listed per visible diatom and shared by all its cells, so the index must be
        // taken before the push.
        const auto shapeIndex = static_cast<uint32_t>(shapes.size());
        shapes.push_back(d.shape);
        const int32_t n = colonyCells(d, cells);
        for (int32_t i = 0; i < n; ++i) {
            // k is 0 or 7, so a cell's cards are stored together or not at all. The limit of 16000
            // records therefore holds 2285 whole cells, 15995 records.
            const int32_t k = d.cellInstances(cells[i], shapeIndex, a, scale, width, height, records);
            // The per-frame buffer is full: the build ends here, this diatom's shape listed.
            if (instances.size() + static_cast<size_t>(k) > kMaxDiatomInstances)
                return;
            instances.insert(instances.end(), records, records + k);
        }
    }
}

} // namespace zq
