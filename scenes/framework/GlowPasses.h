#pragma once
// One pass of the glow chain: how it is described, what it says on its scope, and the pass
// encoded through a frame's door. Called from a scene's `encode` (through Glow) on the main thread.
//
// Encoding is a template over the door: the per-frame door (orv::FramePasses) and the tests'
// recording door both answer `beginRenderPass` with a scope, empty when the pass is refused.

#include "render/PassScope.h"
#include "render/RenderPassDescription.h"
#include "render/RenderTarget.h"
#include "scenes/framework/GlowPlan.h"

#include <memory>

namespace zq {

// One colour target, `destination`, whose old contents do not matter; `source` is read.
orv::RenderPassDescription glowPassDescription(const char* label, orv::RenderTarget* source,
                                               orv::RenderTarget* destination);

// What a glow pass says on its scope: the pipeline, no culling, the uniforms, the source at
// texture slot 0 and one full-screen triangle.
void drawGlowPass(orv::PassScope& scope, const std::shared_ptr<orv::Pipeline>& pipeline,
                  const orv::RenderTarget& source, const GlowUniforms& uniforms);

// One full-screen pass from `source` into `destination`; a refused pass draws nothing.
template <typename Door>
void encodeGlowPass(Door& passes, const char* label, std::shared_ptr<orv::Pipeline>& pipeline,
                    orv::RenderTarget* source, orv::RenderTarget* destination, float directionX, float directionY,
                    float radius, float extra)
{
    if (!source || !destination)
        return;
    std::unique_ptr<orv::PassScope> scope = passes.beginRenderPass(glowPassDescription(label, source, destination));
    if (!scope)
        return;
    const orv::PixelSize from{source->size().width, source->size().height};
    const orv::PixelSize to{destination->size().width, destination->size().height};
    drawGlowPass(*scope, pipeline, *source, glowUniforms(from, to, directionX, directionY, radius, extra));
}

} // namespace zq
