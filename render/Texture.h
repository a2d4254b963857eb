#pragma once
// An uploaded picture that passes and kernels sample; held by std::shared_ptr.

#include "render/TextureDescription.h"
#include "render/TextureReadView.h"

namespace orv {

class Texture {
public:
    virtual ~Texture() = default;
    // The description the picture was made from: its width and height are the size. Any thread.
    virtual const TextureDescription& size() const = 0;
    virtual const TextureReadView& readView() const = 0;
};

} // namespace orv
