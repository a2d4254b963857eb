/*
 * Describes render targets to the device and reuses an existing one while its size still fits.
 */
#include "scenes/framework/SceneDrawing.h"

#include "render/RenderTarget.h"
#include "render/TextureDescription.h"

#include <algorithm>

namespace zq {

std::shared_ptr<orv::RenderTarget> makeTarget(orv::RenderDevice& device, orv::PixelSize size, orv::PixelFormat format) {
    orv::TextureDescription description;
    description.width = size.width;
    description.height = size.height;
    description.format = format;
    return device.createRenderTarget(description);
}

void keepOrRemake(orv::RenderDevice& device, std::shared_ptr<orv::RenderTarget>& target, orv::PixelSize size,
                  orv::PixelFormat format) {
    // Sides are raised before the comparison, so a request for 0 by 600 matches a kept 1 by 600
    // target.
    size = {std::max(size.width, 1u), std::max(size.height, 1u)};
    if (target && target->size().width == size.width && target->size().height == size.height)
        return;
    // Dropping this reference first avoids holding old and new targets together here.
    target.reset();
    target = makeTarget(device, size, format);
}

} // namespace zq
