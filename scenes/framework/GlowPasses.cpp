#include "scenes/framework/GlowPasses.h"

namespace zq {

orv::RenderPassDescription glowPassDescription(const char* label, orv::RenderTarget* source,
                                               orv::RenderTarget* destination)
{
    orv::RenderPassDescription description;
    description.name = label;
    orv::ColorAttachment colour;
    colour.target = destination;
    colour.load = orv::LoadAction::dontCare; // every pixel is drawn
    colour.store = orv::StoreAction::store;
    description.colorAttachments.push_back(colour);
    description.reads.push_back(source);
    return description;
}

void drawGlowPass(orv::PassScope& scope, const std::shared_ptr<orv::Pipeline>& pipeline,
                  const orv::RenderTarget& source, const GlowUniforms& uniforms)
{
    scope.setPipeline(pipeline);
    scope.setCullMode(orv::EncodeScope::CullMode::None);
    scope.setUniforms(&uniforms, sizeof uniforms);
    scope.setTexture(source.readView(), 0);
    scope.drawFullscreenTriangle();
}

} // namespace zq
