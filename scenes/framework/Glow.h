#pragma once
// The glow chain that the worms, seabed and diatoms scenes share: it halves a scene's bright
// picture three times and blurs the half and the eighth into a near and a wide glow, which the
// scene's final draw samples. Made in its scene's `make` (on the scene-making thread), resized
// and drawn in the scene's `encode` on the main thread; destroyed with its scene. The sizes and
// the passes it draws are in GlowPlan.h.

#include "scenes/framework/GlowPlan.h"

#include <cstdint>
#include <memory>

namespace orv {
class EncodeScope;
class FramePasses;
class Pipeline;
class RenderDevice;
class RenderTarget;
} // namespace orv

namespace zq {

struct Glow {
    std::shared_ptr<orv::Pipeline> halve;
    std::shared_ptr<orv::Pipeline> blur;
    std::shared_ptr<orv::RenderTarget> half;
    std::shared_ptr<orv::RenderTarget> halfTemp;
    std::shared_ptr<orv::RenderTarget> quarter;
    std::shared_ptr<orv::RenderTarget> eighth;
    std::shared_ptr<orv::RenderTarget> eighthTemp;
    // The source size the targets were made for; 0 x 0 until they are made.
    uint32_t width = 0;
    uint32_t height = 0;

    // Asks the device for both pipelines; true when both came.
    bool make(orv::RenderDevice& device);
    // Makes the five targets for a source of this size, unless they already fit it. False when a
    // target did not come; the glow then has no targets and the next call tries again.
    bool resize(orv::RenderDevice& device, uint32_t width, uint32_t height);

    // The glow of `source`: its seven passes (glowSteps), each refused pass skipped, then the half
    // (the near glow) and the eighth (the wide glow) named for the scene's final draw. False,
    // drawing nothing, when the pipelines are not made or the targets could not be made; the
    // scene then draws without glow this frame. `near` and `wide` are radii in source pixels;
    // `extra` is the level of light below which nothing glows.
    bool encode(orv::RenderDevice& device, orv::FramePasses& passes, orv::RenderTarget& source, float near,
                float wide, float extra);

    // A final draw's glow pictures at `slot` (the near glow) and `slot` + 1 (the wide one): the
    // half and the eighth when this frame's `encode` drew them, else `fallback` in both.
    void bindInFinalDraw(orv::EncodeScope& scope, bool drawn, orv::RenderTarget& fallback, uint32_t slot) const;

private:
    orv::RenderTarget* picture(GlowPicture which, orv::RenderTarget& source);
};

} // namespace zq
