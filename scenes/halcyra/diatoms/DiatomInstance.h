#pragma once
// One card of the diatoms scene's card pipeline, already projected to the picture: 64 bytes,
// copied as is into the instance buffer (a GPU format). Each visible cell gives seven: a card at
// its centre, one at its face away from the viewer, and five slices between.

#include <cstddef>
#include <cstdint>

namespace zq {

struct DiatomInstance {
    enum : uint32_t { CentreCard = 0, FarCard = 1, Slice = 2 };

    float centreX = 0.0f;    // pixels from the left
    float centreY = 0.0f;    // pixels from the top
    float axisUX = 0.0f;     // the face axes projected, pixels per unit, y downwards
    float axisUY = 0.0f;
    float axisVX = 0.0f;
    float axisVY = 0.0f;
    float intensity = 0.0f;
    float defocus = 0.0f;
    float texelStep = 0.0f;  // the far card only: two texels of the shape
    float phase = 0.0f;
    float cosInside = 0.0f;  // of the sight line inside the glass
    float depthMix[3] = {};
    uint32_t kind = CentreCard;
    uint32_t shapeIndex = 0;
};

static_assert(sizeof(DiatomInstance) == 64);
static_assert(offsetof(DiatomInstance, intensity) == 24);
static_assert(offsetof(DiatomInstance, cosInside) == 40);
static_assert(offsetof(DiatomInstance, kind) == 56);
static_assert(offsetof(DiatomInstance, shapeIndex) == 60);

// The per-frame buffers hold this many records.
inline constexpr size_t kMaxDiatomInstances = 16000;
inline constexpr size_t kMaxDiatomShapes = 600;

} // namespace zq
