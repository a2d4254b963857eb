#pragma once
// The maker of ray-traced structures as the render device sees it. Made after the render device
// and attached to it; never owned by it. Any thread.

#include <cstdint>
#include <memory>
#include <span>

namespace orv {
class RayStructure;
class TracedScene;
} // namespace orv

namespace orv::vulkan {

class StructureMaker {
public:
    virtual ~StructureMaker() = default;
    // The triangles whose corners (three a triangle) index into `points`, built at once; empty on
    // refusal (reported by the maker).
    virtual std::shared_ptr<orv::RayStructure> make(std::span<const float> points,
                                                    std::span<const uint32_t> corners) = 0;
    // A traced scene for up to `instances` instances; empty, with a report, when it cannot be made.
    virtual std::shared_ptr<orv::TracedScene> makeTracedScene(uint64_t instances) = 0;
};

} // namespace orv::vulkan
