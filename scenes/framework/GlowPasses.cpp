/*
 * Encodes a single glow step: it checks both pictures, describes the pass, opens it, then sets its
 * state and draws. The description has to be complete before beginRenderPass, which learns the
 * destination and the picture read from it. The uniforms take the two targets' real sizes, so the
 * shader's measures follow whatever size they were made at.
 */
#include "scenes/framework/GlowPasses.h"

#include "render/PassScope.h"
#include "render/RenderPassDescription.h"
#include "scenes/framework/GlowPlan.h"

namespace zq {

void encodeGlowPass(orv::FramePasses& passes, const char* label, std::shared_ptr<orv::Pipeline>& pipeline,
                    orv::RenderTarget* source, orv::RenderTarget* destination, float directionX, float directionY,
                    float radius, float extra)
{
    // Glow::picture can return null for a target that is not there, and both are dereferenced
    // below.
    if (!source || !destination)
        return;
    orv::RenderPassDescription description;
    description.name = label;
    orv::ColorAttachment colour;
    colour.target = destination;
    colour.load = orv::LoadAction::dontCare; // every pixel is drawn
    colour.store = orv::StoreAction::store;
    description.colorAttachments.push_back(colour);
    description.reads.push_back(source);
    std::unique_ptr<orv::PassScope> scope = passes.beginRenderPass(description);
    if (!scope)
        return;
    const GlowUniforms uniforms =
        glowUniforms({source->size().width, source->size().height},
                     {destination->size().width, destination->size().height}, directionX, directionY, radius, extra);
    scope->setPipeline(pipeline);
    scope->setCullMode(orv::EncodeScope::CullMode::None);
    scope->setUniforms(&uniforms, sizeof uniforms);
    scope->setTexture(source->readView(), 0);
    scope->drawFullscreenTriangle();
}

} // namespace zq
