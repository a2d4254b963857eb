#pragma once
// One pass of the glow chain, encoded through a frame's door. Called from a scene's `encode`
// (through Glow) on the main thread.

#include "render/FramePasses.h"
#include "render/RenderTarget.h"

#include <memory>

namespace orv {
class Pipeline;
} // namespace orv

namespace zq {

// One full-screen pass named `label` from `source` into `destination` (whose old contents do not
// matter): the pipeline, no culling, the glow uniforms (GlowPlan.h), the source at texture slot 0
// and one triangle. A pass the door refuses, or one without a source or destination, draws
// nothing.
void encodeGlowPass(orv::FramePasses& passes, const char* label, std::shared_ptr<orv::Pipeline>& pipeline,
                    orv::RenderTarget* source, orv::RenderTarget* destination, float directionX, float directionY,
                    float radius, float extra);

} // namespace zq
