#pragma once
// "ink": ink in water, clouds of it curling and spreading as the eye sinks slowly into them. The
// numbers live here; the picture is computed by its fragment shader. Main thread after making.

#include "scenes/framework/FullscreenScene.h"
#include "scenes/framework/ParameterTables.h"
#include "scenes/framework/ZoomState.h"

#include <array>

namespace zq {

struct InkUniforms {
    float width;
    float height;
    float zoom;
    float angle;
    float drift;
    float curl;
    float spread;
    float unused;
};
static_assert(sizeof(InkUniforms) == 32);

class InkScene final : public FullscreenScene<InkUniforms> {
public:
    enum Row : size_t { Pace, Swirl, Curl, Spread, Drift };

    InkScene();
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;
    void uniforms(InkUniforms* out, float width, float height) const override;

    ZoomState state; // zoom in [0, 64)
    float level = 0.0f;
};

} // namespace zq
