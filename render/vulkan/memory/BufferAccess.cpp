/*
 * Finds a buffer's binding face by a runtime cast across its bases.
 */
#include "render/vulkan/memory/BufferAccess.h"

#include "render/Buffer.h"

namespace orv::vulkan::detail {

BufferAccess* bufferAccessOf(orv::Buffer* buffer) noexcept {
    return dynamic_cast<BufferAccess*>(buffer);
}

} // namespace orv::vulkan::detail
