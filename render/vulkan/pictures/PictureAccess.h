#pragma once
// From the portable faces back to the pictures this back end made. Anything made by another back
// end answers null or empty. Any thread.

#include "render/RenderTarget.h"
#include "render/TextureReadView.h"

#include <memory>

namespace orv::vulkan::detail {

struct Picture;
class PictureOwner;

// The target's picture; null for a foreign target.
Picture* pictureOf(orv::RenderTarget& target) noexcept;

// A pointer that keeps the target alive; empty for a foreign target or one being destroyed.
std::shared_ptr<PictureOwner> sharedPictureOf(orv::RenderTarget& target) noexcept;

// A pointer that keeps alive the texture or target the view shows; empty for a foreign view or an
// owner being destroyed.
std::shared_ptr<PictureOwner> viewedPictureOf(const orv::TextureReadView& view) noexcept;

} // namespace orv::vulkan::detail
