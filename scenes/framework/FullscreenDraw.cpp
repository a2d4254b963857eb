/*
 * Records one draw into a scope the caller has already opened; scope and pipeline must be set, as
 * the header's two callers check beforehand.
 */
#include "render/EncodeScope.h"
#include "scenes/framework/FullscreenScene.h"

namespace zq {

void drawFullscreenBlock(const orv::FinalDraw& draw, const std::shared_ptr<orv::Pipeline>& pipeline,
                         const void* block, size_t bytes,
                         std::span<const std::shared_ptr<orv::Texture>> pictures) {
    orv::EncodeScope& scope = *draw.scope;
    scope.setPipeline(pipeline);
    // Without one, the scope's current depth state stays in force.
    if (draw.noDepth)
        scope.setDepthState(draw.noDepth);
    scope.setUniforms(block, bytes);
    for (size_t slot = 0; slot < pictures.size(); ++slot)
        scope.setTexture(pictures[slot]->readView(), uint32_t(slot));
    scope.drawFullscreenTriangle();
}

} // namespace zq
