#pragma once
// "nautilus": an endless zoom into a chambered nautilus shell of soap-bubble glass, every chamber
// holding a smaller shell. The numbers live here; the picture is computed by its fragment shader.
// Main thread after making.

#include "scenes/framework/FullscreenScene.h"
#include "scenes/framework/ParameterTables.h"
#include "scenes/framework/ZoomState.h"

#include <array>

namespace zq {

struct NautilusUniforms {
    float width;
    float height;
    float viewCos; // scale times cos(angle)
    float viewSin; // scale times sin(angle)
    float centreX; // the view's centre, closing on the shell's eye as the zoom runs
    float centreY;
    float zoom;
    float drift;
};
static_assert(sizeof(NautilusUniforms) == 32);

class NautilusScene final : public FullscreenScene<NautilusUniforms> {
public:
    enum Row : size_t { Speed, Turn, Drift };

    NautilusScene();
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;
    void uniforms(NautilusUniforms* out, float width, float height) const override;

    ZoomState state; // zoom in [0, 1)
    float level = 0.0f;
};

} // namespace zq
