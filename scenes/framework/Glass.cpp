#include "scenes/framework/Glass.h"

#include <utility>

namespace zq {

orv::RenderPassDescription glassPassDescription(const char* label, orv::RenderTarget* target,
                                                std::vector<orv::RenderTarget*> reads)
{
    orv::RenderPassDescription description;
    description.name = label;
    orv::ColorAttachment colour;
    colour.target = target;
    colour.load = orv::LoadAction::clear;
    colour.store = orv::StoreAction::store;
    colour.clearColor = {0.0, 0.0, 0.0, 0.0};
    description.colorAttachments.push_back(colour);
    description.reads = std::move(reads);
    return description;
}

void drawGlassScope(orv::PassScope& scope, const orv::RenderTarget& source,
                    const std::shared_ptr<orv::Pipeline>& pipeline, const std::shared_ptr<orv::DepthState>& depthState,
                    const void* uniforms)
{
    scope.setPipeline(pipeline);
    scope.setDepthState(depthState);
    scope.setCullMode(orv::EncodeScope::CullMode::None);
    scope.setUniforms(uniforms, sizeof(GlassUniforms));
    scope.setTexture(source.readView(), 0);
    scope.drawFullscreenTriangle();
}

} // namespace zq
