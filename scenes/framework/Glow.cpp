/*
 * Runs the glow chain on its own pipelines and five targets: encode makes sure the targets fit the
 * source, then walks glowSteps, turning each step's picture names into targets and its shader into
 * a pipeline. make must have succeeded first, and bindInFinalDraw relies on encode having run
 * earlier in the same frame. The halvings come before the blurs, so the wide glow is built from
 * the half picture while it is still unblurred.
 */
#include "scenes/framework/Glow.h"

#include "render/EncodeScope.h"
#include "render/FramePasses.h"
#include "render/PixelFormat.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "scenes/framework/Glass.h"
#include "scenes/framework/GlowPasses.h"

namespace zq {

namespace {

std::shared_ptr<orv::Pipeline> glowPipeline(orv::RenderDevice& device, const char* fragment)
{
    return device.createPipeline("xkGlowVertex", fragment, orv::PixelFormat::RGBA16Float, false, false,
                                 false, false, 1);
}

} // namespace

orv::RenderTarget* Glow::picture(GlowPicture which, orv::RenderTarget& source)
{
    switch (which) {
    case GlowPicture::Source: return &source;
    case GlowPicture::Half: return half.get();
    case GlowPicture::HalfTemp: return halfTemp.get();
    case GlowPicture::Quarter: return quarter.get();
    case GlowPicture::Eighth: return eighth.get();
    case GlowPicture::EighthTemp: return eighthTemp.get();
    }
    return nullptr;
}

bool Glow::make(orv::RenderDevice& device)
{
    halve = glowPipeline(device, "xkGlowHalveFragment");
    blur = glowPipeline(device, "xkGlowBlurFragment");
    return halve && blur;
}

bool Glow::resize(orv::RenderDevice& device, uint32_t sourceWidth, uint32_t sourceHeight)
{
    // half alone answers for all five targets, since a failed attempt below clears it.
    if (half && sourceWidth == width && sourceHeight == height)
        return true;
    const GlowSizes sizes = glowSizes(sourceWidth, sourceHeight);
    half = makeGlassTarget(device, sizes.half);
    halfTemp = makeGlassTarget(device, sizes.half);
    quarter = makeGlassTarget(device, sizes.quarter);
    eighth = makeGlassTarget(device, sizes.eighth);
    eighthTemp = makeGlassTarget(device, sizes.eighth);
    if (half && halfTemp && quarter && eighth && eighthTemp) {
        width = sourceWidth;
        height = sourceHeight;
        return true;
    }
    // Clearing half and the size makes the next call remake every target, even for an unchanged
    // source; the others may linger until then.
    half.reset();
    width = 0;
    height = 0;
    return false;
}

bool Glow::encode(orv::RenderDevice& device, orv::FramePasses& passes, orv::RenderTarget& source, float near,
                  float wide, float extra)
{
    if (!halve || !blur)
        return false;
    if (!resize(device, source.size().width, source.size().height))
        return false;
    for (const GlowStep& step : glowSteps(near, wide, extra)) {
        std::shared_ptr<orv::Pipeline>& pipeline = step.shader == GlowShader::Halve ? halve : blur;
        encodeGlowPass(passes, step.label, pipeline, picture(step.source, source), picture(step.destination, source),
                       step.directionX, step.directionY, step.radius, step.extra);
    }
    // The down passes write back into these two, so they hold the finished blurs and the
    // temporaries are not needed.
    passes.readInFinalDraw(half.get());
    passes.readInFinalDraw(eighth.get());
    return true;
}

void Glow::bindInFinalDraw(orv::EncodeScope& scope, bool drawn, orv::RenderTarget& fallback, uint32_t slot) const {
    // After a failed resize eighth may still be set, so `drawn` must be this frame's result from
    // encode for the fallback to replace both.
    orv::RenderTarget& near = drawn && half ? *half : fallback;
    orv::RenderTarget& wide = drawn && eighth ? *eighth : fallback;
    scope.setTexture(near.readView(), slot);
    scope.setTexture(wide.readView(), slot + 1);
}

} // namespace zq
