#pragma once
// The glass passes that the jellyfish, mantas and rings scenes chain into their own glass effects:
// single labelled full-screen passes through a frame's door, drawn with pipelines and depth states
// the scenes make. The worms, the diatoms and the glow also make their pictures and open their
// passes here. Called from a scene's `encode` on the main thread; they keep nothing. Every pass the
// door refuses is skipped and the next goes on; a pass given no target or source draws nothing
// either. The uniforms they fill are in GlassPlan.h.

#include "render/FramePasses.h"
#include "render/PassScope.h"
#include "render/PixelSize.h"
#include "render/RenderPassDescription.h"

#include <memory>
#include <vector>

namespace orv {
class DepthState;
class Pipeline;
class RenderDevice;
class RenderTarget;
} // namespace orv

namespace zq {

// A picture the glass passes draw into and read: RGBA16Float, one sample, layer and level; empty
// when the device refuses it. Any thread the device allows.
std::shared_ptr<orv::RenderTarget> makeGlassTarget(orv::RenderDevice& device, orv::PixelSize size);

// A pass named `label` with one colour target, `target`, cleared to transparent black (or loaded as
// `load` says) and stored, and `reads` as the targets its draws sample; empty when the door
// refused it.
std::unique_ptr<orv::PassScope> beginGlassPass(orv::FramePasses& passes, const char* label, orv::RenderTarget* target,
                                               std::vector<orv::RenderTarget*> reads,
                                               orv::LoadAction load = orv::LoadAction::clear);

// One glass pass from `source` into `destination`: the pipeline, the depth state, no culling, 32
// bytes of uniforms, the source at texture slot 0 and one full-screen triangle. A pass that covers
// every pixel may leave the destination's old contents undefined (`load` don't care).
void drawGlassPass(orv::FramePasses& passes, const char* label, orv::RenderTarget* destination,
                   orv::RenderTarget* source, std::shared_ptr<orv::Pipeline>& pipeline,
                   std::shared_ptr<orv::DepthState>& depthState, const void* uniforms,
                   orv::LoadAction load = orv::LoadAction::clear);

// A separable blur of `target` in two passes with the same label: across into `temp`, then down
// back into `target`.
void blurGlass(orv::FramePasses& passes, const char* label, orv::RenderTarget* target, orv::RenderTarget* temp,
               std::shared_ptr<orv::Pipeline>& pipeline, std::shared_ptr<orv::DepthState>& depthState, float radius);

// One glass pass that shrinks `source` into `destination`.
void reduceGlass(orv::FramePasses& passes, const char* label, orv::RenderTarget* destination,
                 orv::RenderTarget* source, std::shared_ptr<orv::Pipeline>& pipeline,
                 std::shared_ptr<orv::DepthState>& depthState);

} // namespace zq
