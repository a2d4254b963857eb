#pragma once
// The Vulkan sides of the ray-traced structures this back end makes, as the door and its scopes
// use them. Reached from `orv::RayStructure` and `orv::TracedScene` by a type test; an object of
// another back end has none. Used on the thread that builds the frame.

#include "render/RayStructure.h"
#include "render/TracedScene.h"

#include <array>
#include <memory>

namespace orv {
class Buffer;
}

namespace orv::vulkan {
class Frame;
}

namespace orv::vulkan::detail {

class BoundStructure {
public:
    virtual ~BoundStructure() = default;
    // A buffer that stands for the structure where a shader reads it.
    virtual std::shared_ptr<orv::Buffer> asBuffer() = 0;
};

class DoorScene {
public:
    virtual ~DoorScene() = default;
    // Takes this frame's slot of the scene (and registers its completion callbacks on the frame).
    virtual bool doorBegin(Frame& frame) = 0;
    // Builds the scene's structures in this frame.
    virtual bool doorBuild(Frame& frame) = 0;
    // The door that began the scene is going away.
    virtual void doorEnd() = 0;
    // Buffers standing for the top level, the instance records and the mesh records, in that order.
    virtual std::array<std::shared_ptr<orv::Buffer>, 3> doorBuffers() = 0;
};

} // namespace orv::vulkan::detail
