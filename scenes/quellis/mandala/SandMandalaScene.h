#pragma once
// "mandala": an endless zoom through the rings of a sand mandala. Each ring keeps the symmetry it
// had when it entered the picture. The numbers live here; the picture is computed by its fragment
// shader. Main thread after making.

#include "scenes/framework/FullscreenScene.h"
#include "scenes/framework/ParameterTables.h"
#include "scenes/framework/ZoomState.h"

#include <array>

namespace zq {

struct SandMandalaUniforms {
    float width;
    float height;
    float zoom;
    float angle;
    float drift;
    float web;
    float unused[2];
    float rings[32]; // each ring's symmetry count, by ring index modulo 32
};
static_assert(sizeof(SandMandalaUniforms) == 160);

class SandMandalaScene final : public FullscreenScene<SandMandalaUniforms> {
public:
    enum Row : size_t { Pace, Spin, Symmetry, Web, Drift };

    SandMandalaScene();
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;
    void uniforms(SandMandalaUniforms* out, float width, float height) const override;

    ZoomState state; // zoom in [0, 32)
    float level = 0.0f;
    float centroid = 0.35f;
    std::array<float, 32> rings;
};

} // namespace zq
