#pragma once
// "flower": the flower within the flower, an endless zoom into the heart of a bloom whose heart is
// another bloom. The numbers live here; the picture is computed by its fragment shader. Main
// thread after making.

#include "scenes/framework/FullscreenScene.h"
#include "scenes/framework/ParameterTables.h"
#include "scenes/framework/ZoomState.h"

#include <array>

namespace zq {

struct FlowerUniforms {
    float width;
    float height;
    float zoom;
    float angle;
    float twist;
    float drift;
    float bloom;
    float unused;
};
static_assert(sizeof(FlowerUniforms) == 32);

class FlowerScene final : public FullscreenScene<FlowerUniforms> {
public:
    enum Row : size_t { Speed, Spin, Twist, Drift, Bloom };

    FlowerScene();
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;
    void uniforms(FlowerUniforms* out, float width, float height) const override;

    ZoomState state; // zoom in [0, 8)
    float level = 0.0f;
};

} // namespace zq
