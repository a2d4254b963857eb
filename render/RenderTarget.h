#pragma once
// A picture that passes draw into and kernels write (a volume too); held by std::shared_ptr.

#include "render/TextureDescription.h"
#include "render/TextureReadView.h"
#include "render/TextureTargetView.h"

namespace orv {

class RenderTarget {
public:
    virtual ~RenderTarget() = default;
    // The description the target was made from: its width and height are the size, and it carries
    // the levels, layers and depth as asked. Any thread.
    virtual const TextureDescription& size() const = 0;
    virtual const TextureReadView& readView() const = 0;
    virtual TextureTargetView& targetView() = 0;
};

} // namespace orv
