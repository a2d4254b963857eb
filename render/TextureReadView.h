#pragma once
// The view through which a pass or a kernel reads a picture. It lives inside the texture or target
// that hands it out and is valid as long as that owner lives.

#include "render/TextureDescription.h"

namespace orv {

class TextureReadView {
public:
    virtual ~TextureReadView() = default;
    // The description the picture was made from. Any thread.
    virtual const TextureDescription& description() const = 0;
};

} // namespace orv
