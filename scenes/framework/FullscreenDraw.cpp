#include "render/EncodeScope.h"
#include "scenes/framework/FullscreenScene.h"

namespace zq {

void drawFullscreenBlock(const orv::FinalDraw& draw, const std::shared_ptr<orv::Pipeline>& pipeline,
                         const void* block, size_t bytes) {
    orv::EncodeScope& scope = *draw.scope;
    scope.setPipeline(pipeline);
    if (draw.noDepth)
        scope.setDepthState(draw.noDepth);
    scope.setUniforms(block, bytes);
    scope.drawFullscreenTriangle();
}

} // namespace zq
