/*
 * Records the glass effect's full-screen passes, each reading one target and writing another.
 * Blurring and reducing work out their uniforms from the sizes of both targets, then go through
 * drawGlassPass, which opens its pass with beginGlassPass. The blur needs a second target because
 * it runs in two directions, and its passes must stay in order.
 */
#include "scenes/framework/Glass.h"

#include "render/RenderDevice.h"
#include "render/RenderPassDescription.h"
#include "render/RenderTarget.h"
#include "render/TextureDescription.h"
#include "scenes/framework/GlassPlan.h"
#include "scenes/framework/SceneDrawing.h"

#include <utility>

namespace zq {

namespace {

orv::PixelSize sizeOf(const orv::RenderTarget& target) { return {target.size().width, target.size().height}; }

} // namespace

std::shared_ptr<orv::RenderTarget> makeGlassTarget(orv::RenderDevice& device, orv::PixelSize size)
{
    return makeTarget(device, size, orv::PixelFormat::RGBA16Float);
}

std::unique_ptr<orv::PassScope> beginGlassPass(orv::FramePasses& passes, const char* label, orv::RenderTarget* target,
                                               std::vector<orv::RenderTarget*> reads, orv::LoadAction load)
{
    orv::RenderPassDescription description;
    description.name = label;
    orv::ColorAttachment colour;
    colour.target = target;
    // The clear colour below, transparent black, matters only when this asks for a clear.
    colour.load = load;
    // Kept after the pass because a later one may read it, as the blur's second pass does.
    colour.store = orv::StoreAction::store;
    colour.clearColor = {0.0, 0.0, 0.0, 0.0};
    description.colorAttachments.push_back(colour);
    description.reads = std::move(reads);
    return passes.beginRenderPass(description);
}

void drawGlassPass(orv::FramePasses& passes, const char* label, orv::RenderTarget* destination,
                   orv::RenderTarget* source, std::shared_ptr<orv::Pipeline>& pipeline,
                   std::shared_ptr<orv::DepthState>& depthState, const void* uniforms, orv::LoadAction load)
{
    if (!destination || !source)
        return;
    std::unique_ptr<orv::PassScope> scope = beginGlassPass(passes, label, destination, {source}, load);
    // The pass may not open; the draw is then skipped and the destination gets nothing from this
    // call.
    if (!scope)
        return;
    scope->setPipeline(pipeline);
    scope->setDepthState(depthState);
    scope->setCullMode(orv::EncodeScope::CullMode::None);
    // The pointer carries no size, so it must point to a whole GlassUniforms.
    scope->setUniforms(uniforms, sizeof(GlassUniforms));
    scope->setTexture(source->readView(), 0);
    scope->drawFullscreenTriangle();
}

void blurGlass(orv::FramePasses& passes, const char* label, orv::RenderTarget* target, orv::RenderTarget* temp,
               std::shared_ptr<orv::Pipeline>& pipeline, std::shared_ptr<orv::DepthState>& depthState, float radius)
{
    if (!target || !temp)
        return;
    // The first pass goes from target to temp and the second back again, so the result ends in
    // target and temp's earlier contents are lost. The two may differ in size, hence both sizes go
    // into each direction's uniforms.
    const GlassUniforms across = glassBlurAcross(sizeOf(*target), sizeOf(*temp), radius);
    drawGlassPass(passes, label, temp, target, pipeline, depthState, across.data());
    const GlassUniforms down = glassBlurDown(sizeOf(*target), sizeOf(*temp), radius);
    drawGlassPass(passes, label, target, temp, pipeline, depthState, down.data());
}

void reduceGlass(orv::FramePasses& passes, const char* label, orv::RenderTarget* destination,
                 orv::RenderTarget* source, std::shared_ptr<orv::Pipeline>& pipeline,
                 std::shared_ptr<orv::DepthState>& depthState)
{
    // Tested here as well as in drawGlassPass, because sizeOf dereferences both first.
    if (!destination || !source)
        return;
    const GlassUniforms uniforms = glassReduce(sizeOf(*destination), sizeOf(*source));
    drawGlassPass(passes, label, destination, source, pipeline, depthState, uniforms.data());
}

} // namespace zq
