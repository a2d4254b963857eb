#pragma once
// The face through which passes, kernels, read-backs and fills bind any buffer of this back end.
// Every buffer class here has it as a second base; a buffer without it was not made here and is
// refused by every binder.

#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>

namespace orv {
class Buffer;
}

namespace orv::vulkan::detail {

struct TrackedBuffer;

class BufferAccess {
public:
    virtual ~BufferAccess() = default;
    // The buffer to bind now.
    virtual VkBuffer vkBuffer() const = 0;
    // Where the buffer's range begins in it, and its bytes.
    virtual uint64_t offset() const = 0;
    virtual uint64_t size() const = 0;
    // A structure to bind in the buffer's place; null for a plain buffer.
    virtual VkAccelerationStructureKHR builtTopLevel() const = 0;
    // Non-null only for a buffer that stands for a traced scene.
    virtual TrackedBuffer* topLevel() const = 0;
};

// The buffer's binding face; null for null or for a buffer this back end did not make.
BufferAccess* bufferAccessOf(orv::Buffer* buffer) noexcept;

} // namespace orv::vulkan::detail
