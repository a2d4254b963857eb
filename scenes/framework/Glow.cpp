#include "scenes/framework/Glow.h"

#include "render/FramePasses.h"
#include "render/PixelFormat.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureDescription.h"
#include "scenes/framework/GlowPasses.h"

namespace zq {

namespace {

std::shared_ptr<orv::Pipeline> glowPipeline(orv::RenderDevice& device, const char* fragment)
{
    return device.createPipeline("zqFullscreenVertex", fragment, orv::PixelFormat::RGBA16Float, false, false,
                                 false, false, 1);
}

std::shared_ptr<orv::RenderTarget> glowTarget(orv::RenderDevice& device, orv::PixelSize size)
{
    orv::TextureDescription description;
    description.width = size.width;
    description.height = size.height;
    description.format = orv::PixelFormat::RGBA16Float;
    description.samples = 1;
    description.layers = 1;
    description.mipLevels = 1;
    description.depth = 1;
    return device.createRenderTarget(description);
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
    if (half && sourceWidth == width && sourceHeight == height)
        return true;
    const GlowSizes sizes = glowSizes(sourceWidth, sourceHeight);
    half = glowTarget(device, sizes.half);
    halfTemp = glowTarget(device, sizes.half);
    quarter = glowTarget(device, sizes.quarter);
    eighth = glowTarget(device, sizes.eighth);
    eighthTemp = glowTarget(device, sizes.eighth);
    if (half && halfTemp && quarter && eighth && eighthTemp) {
        width = sourceWidth;
        height = sourceHeight;
        return true;
    }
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
    passes.readInFinalDraw(half.get());
    passes.readInFinalDraw(eighth.get());
    return true;
}

} // namespace zq
