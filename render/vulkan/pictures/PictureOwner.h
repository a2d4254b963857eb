#pragma once
// The shared base of every object that owns a picture. A frame that uses a picture takes a shared
// pointer to its owner through the weak self, so the picture outlives the frame's work on the
// graphics even when its scene lets it go first.

#include <memory>

namespace orv::vulkan::detail {

class PictureOwner : public std::enable_shared_from_this<PictureOwner> {
protected:
    PictureOwner() = default;
    ~PictureOwner() = default;
};

} // namespace orv::vulkan::detail
