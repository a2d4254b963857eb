#pragma once
// The off-screen picture the scenes draw their own passes into: RGBA16Float, one sample, one layer,
// one level. Called from a scene's make or encode, wherever that scene makes its targets.

#include <cstdint>
#include <memory>

namespace orv {
class RenderDevice;
class RenderTarget;
} // namespace orv

namespace zq {

// A width x height target from the device; empty when it refused.
std::shared_ptr<orv::RenderTarget> makeColourTarget(orv::RenderDevice& device, uint32_t width, uint32_t height);

} // namespace zq
