#pragma once
// The view through which a pass draws into a target. It lives inside its target and is valid as
// long as the target lives.

#include "render/TextureDescription.h"

namespace orv {

class TextureTargetView {
public:
    virtual ~TextureTargetView() = default;
    // The description the target was made from. Any thread.
    virtual const TextureDescription& description() const = 0;
};

} // namespace orv
