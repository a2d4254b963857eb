#pragma once
// The glass passes that the jellyfish and mantas scenes chain into their own glass effects: single
// labelled full-screen passes drawn with pipelines and depth states the scenes make. Called from
// a scene's `encode` on the main thread; they keep nothing. Every pass the door refuses is
// skipped and the next goes on; a pass given no target or source draws nothing either.
//
// The functions are templates over the door: the per-frame door (orv::FramePasses) and the tests'
// recording door both answer `beginRenderPass` with a scope, empty when the pass is refused.

#include "render/DepthState.h"
#include "render/PassScope.h"
#include "render/RenderPassDescription.h"
#include "render/RenderTarget.h"
#include "scenes/framework/GlassPlan.h"

#include <memory>
#include <utility>
#include <vector>

namespace zq {

// One colour target cleared to transparent black, and the targets the pass reads.
orv::RenderPassDescription glassPassDescription(const char* label, orv::RenderTarget* target,
                                                std::vector<orv::RenderTarget*> reads);

// What a glass pass says on its scope: pipeline, depth state, no culling, the 32 bytes of
// uniforms, the source at texture slot 0 and one full-screen triangle.
void drawGlassScope(orv::PassScope& scope, const orv::RenderTarget& source,
                    const std::shared_ptr<orv::Pipeline>& pipeline, const std::shared_ptr<orv::DepthState>& depthState,
                    const void* uniforms);

namespace detail {
inline orv::PixelSize targetSize(const orv::RenderTarget& target)
{
    return {target.size().width, target.size().height};
}
} // namespace detail

// A glass pass into `target` reading `reads`; the scope is empty when the door refused it.
template <typename Door>
std::unique_ptr<orv::PassScope> beginGlassPass(Door& passes, const char* label, orv::RenderTarget* target,
                                               std::vector<orv::RenderTarget*> reads)
{
    return passes.beginRenderPass(glassPassDescription(label, target, std::move(reads)));
}

// One glass pass from `source` into `destination` with the scene's pipeline and 32 bytes of
// uniforms.
template <typename Door>
void drawGlassPass(Door& passes, const char* label, orv::RenderTarget* destination, orv::RenderTarget* source,
                   std::shared_ptr<orv::Pipeline>& pipeline, std::shared_ptr<orv::DepthState>& depthState,
                   const void* uniforms)
{
    if (!destination || !source)
        return;
    if (std::unique_ptr<orv::PassScope> scope = beginGlassPass(passes, label, destination, {source}))
        drawGlassScope(*scope, *source, pipeline, depthState, uniforms);
}

// A separable blur of `target` in two passes with the same label: across into `temp`, then down
// back into `target`.
template <typename Door>
void blurGlass(Door& passes, const char* label, orv::RenderTarget* target, orv::RenderTarget* temp,
               std::shared_ptr<orv::Pipeline>& pipeline, std::shared_ptr<orv::DepthState>& depthState, float radius)
{
    if (!target || !temp)
        return;
    const GlassUniforms across = glassBlurAcross(detail::targetSize(*target), detail::targetSize(*temp), radius);
    drawGlassPass(passes, label, temp, target, pipeline, depthState, across.data());
    const GlassUniforms down = glassBlurDown(detail::targetSize(*target), detail::targetSize(*temp), radius);
    drawGlassPass(passes, label, target, temp, pipeline, depthState, down.data());
}

// One glass pass that shrinks `source` into `destination`.
template <typename Door>
void reduceGlass(Door& passes, const char* label, orv::RenderTarget* destination, orv::RenderTarget* source,
                 std::shared_ptr<orv::Pipeline>& pipeline, std::shared_ptr<orv::DepthState>& depthState)
{
    if (!destination || !source)
        return;
    const GlassUniforms uniforms = glassReduce(detail::targetSize(*destination), detail::targetSize(*source));
    drawGlassPass(passes, label, destination, source, pipeline, depthState, uniforms.data());
}

} // namespace zq
