/*
 * Describes a flat half-float picture and hands back the device's answer untested, so a caller
 * must check for null before drawing into it; channels can hold values above 1.
 */
#include "scenes/framework/ColourTarget.h"

#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureDescription.h"

namespace zq {

std::shared_ptr<orv::RenderTarget> makeColourTarget(orv::RenderDevice& device, uint32_t width, uint32_t height)
{
    orv::TextureDescription description;
    description.width = width;
    description.height = height;
    description.format = orv::PixelFormat::RGBA16Float;
    description.samples = 1;
    description.layers = 1;
    description.mipLevels = 1;
    description.depth = 1;
    return device.createRenderTarget(description);
}

} // namespace zq
