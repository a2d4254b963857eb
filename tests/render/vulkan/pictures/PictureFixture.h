/*
 * Wraps entries of the Vulkan dispatch table `vk` for a test and offers helpers that turn picture
 * contents into plain bytes and half floats. `SetUp` runs the base fixture first, clears the
 * counters, remembers the context and then installs lambdas that forward to the untouched table
 * `real`. A test drives the renderer as usual, then compares the counters in `calls` or fetches
 * texels with `readBack`. The counters and the context pointer are static state shared by the
 * lambdas, so they are set afresh for each test before any seam can run.
 */
#pragma once
// A render device for the picture tests, with seams on the calls that make and free pictures:
// every image the test makes can be copied from (so uploads and clears can be read back), new
// memory that the processor can reach is filled with a pattern first (so a clear that did not run
// shows), and images, memory and buffers are counted so that leaks on failed paths show.

#include "tests/render/vulkan/device/DeviceFixture.h"

#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/pictures/Picture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mollo::test {

// Atomic because the wrapped calls can arrive from several threads, as when a test asks for render
// passes from four threads at once. The make counters go up before the real call, so they count
// attempts, while the destroy and free counters skip null handles. Made and destroyed counts
// therefore balance only if the forwarded make calls succeed.
struct PictureCalls {
    std::atomic<int> createImage{0}, destroyImage{0};
    std::atomic<int> allocateMemory{0}, freeMemory{0};
    std::atomic<int> createBuffer{0}, destroyBuffer{0};
    std::atomic<int> createRenderPass{0};
    std::atomic<uint32_t> lastImageUsage{0}; // as the maker asked, before the seam added copying
};

class PictureFixture : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        // A fatal failure in the base `SetUp` returns only from that function, so without this
        // check the lines below would go on with a context that may not be there.
        if (HasFatalFailure())
            return;
        // Atomics cannot be assigned from another struct, so the static object is destroyed and
        // built again in place to bring its counts back to zero.
        calls.~PictureCalls();
        new (&calls) PictureCalls;
        watched = context;
        using namespace orv::vulkan::detail;
        vk.CreateImage = [](VkDevice d, const VkImageCreateInfo* info, const VkAllocationCallbacks* a, VkImage* image) {
            ++calls.createImage;
            calls.lastImageUsage = info->usage;
            VkImageCreateInfo copyable = *info;
            // Vulkan lets transient attachments carry attachment usages only, so adding the copy
            // usage to one would make the creation invalid. Such images therefore cannot be read
            // back.
            if ((copyable.usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) == 0)
                copyable.usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
            return real.CreateImage(d, &copyable, a, image);
        };
        vk.DestroyImage = [](VkDevice d, VkImage image, const VkAllocationCallbacks* a) {
            if (image != VK_NULL_HANDLE)
                ++calls.destroyImage;
            real.DestroyImage(d, image, a);
        };
        vk.AllocateMemory = [](VkDevice d, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks* a,
                               VkDeviceMemory* memory) {
            ++calls.allocateMemory;
            // Allocation comes first because the handle means something only on success. The fill
            // then uses the real map call and is skipped for memory that the processor cannot
            // reach, or when mapping fails; the allocation's own result is returned either way.
            const VkResult result = real.AllocateMemory(d, info, a, memory);
            const VkMemoryPropertyFlags flags =
                watched->memoryProperties.memoryTypes[info->memoryTypeIndex].propertyFlags;
            void* bytes = nullptr;
            if (result == VK_SUCCESS && (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) &&
                real.MapMemory(d, *memory, 0, VK_WHOLE_SIZE, 0, &bytes) == VK_SUCCESS) {
                std::memset(bytes, 0xAB, info->allocationSize);
                // Vulkan allows a memory object to be mapped once at a time, so the mapping must
                // end here or the caller's own mapping would be invalid.
                real.UnmapMemory(d, *memory);
            }
            return result;
        };
        vk.FreeMemory = [](VkDevice d, VkDeviceMemory memory, const VkAllocationCallbacks* a) {
            if (memory != VK_NULL_HANDLE)
                ++calls.freeMemory;
            real.FreeMemory(d, memory, a);
        };
        vk.CreateBuffer = [](VkDevice d, const VkBufferCreateInfo* info, const VkAllocationCallbacks* a,
                             VkBuffer* buffer) {
            ++calls.createBuffer;
            return real.CreateBuffer(d, info, a, buffer);
        };
        vk.DestroyBuffer = [](VkDevice d, VkBuffer buffer, const VkAllocationCallbacks* a) {
            if (buffer != VK_NULL_HANDLE)
                ++calls.destroyBuffer;
            real.DestroyBuffer(d, buffer, a);
        };
        vk.CreateRenderPass = [](VkDevice d, const VkRenderPassCreateInfo* info, const VkAllocationCallbacks* a,
                                 VkRenderPass* pass) {
            ++calls.createRenderPass;
            return real.CreateRenderPass(d, info, a, pass);
        };
    }

    // The graphics' name, as the refusals word it.
    std::string graphics() const { return context->capabilities.name; }

    // The texels of one level and layer, tightly packed; empty when the copy failed. The picture is
    // left in the layout its tracking record names.
    std::vector<uint8_t> readBack(const orv::vulkan::detail::Picture& picture, uint32_t level, uint32_t layer,
                                  uint32_t bytesPerTexel) {
        using namespace orv::vulkan::detail;
        // Suits formats with one aspect and one texel per block, since the size is counted in
        // texels and Vulkan copies one aspect at a time. A picture of 16 by 8 at level 2 with 8
        // bytes per texel gives 4 by 2 texels, or 64 bytes. At level 4 the height shifts down to 0
        // and is raised to 1.
        const auto& d = picture.description;
        const uint32_t w = std::max(d.width >> level, 1u), h = std::max(d.height >> level, 1u);
        const uint32_t depth = std::max(std::max(d.depth, 1u) >> level, 1u);
        // Widening the first factor keeps the whole product in 64 bits.
        const uint64_t size = uint64_t{w} * h * depth * bytesPerTexel;
        BufferAllocation out;
        if (!makeBuffer(*context, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryKind::Readback, out, "Read-back"))
            return {};
        // The tracked layout must be the one the image is really in, and not UNDEFINED, because
        // the second barrier returns to it and Vulkan refuses UNDEFINED as a new layout.
        const VkImageLayout kept = static_cast<VkImageLayout>(picture.tracking.layout);
        const bool ran = submitOnce(
            *context,
            [&](VkCommandBuffer commands) {
                // Waits for earlier work of any kind and makes its writes visible to the copy,
                // since the helper does not know what last wrote the picture.
                VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
                b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
                b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
                b.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
                b.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
                b.oldLayout = kept;
                b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
                b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                b.image = picture.image;
                b.subresourceRange = {picture.aspect, level, 1, layer, 1};
                VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
                dep.imageMemoryBarrierCount = 1;
                dep.pImageMemoryBarriers = &b;
                vk.CmdPipelineBarrier2(commands, &dep);
                // A zero row length and image height mean tightly packed rows in the buffer, which
                // is what `size` was worked out for.
                VkBufferImageCopy region{};
                region.imageSubresource = {picture.aspect, level, layer, 1};
                region.imageExtent = {w, h, depth};
                vk.CmdCopyImageToBuffer(commands, picture.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, out.buffer, 1,
                                        &region);
                // `dep` still points at `b`, so changing `b` is enough to record a second barrier.
                // The copy only read the image, so there is no write to make available, just an
                // order and a layout change.
                b.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
                b.srcAccessMask = 0;
                b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
                b.dstAccessMask = 0;
                b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
                b.newLayout = kept;
                vk.CmdPipelineBarrier2(commands, &dep);
            },
            "Reading a picture back");
        std::vector<uint8_t> bytes;
        if (ran) {
            // Memory that is not coherent must be invalidated before the processor reads it, or
            // stale bytes could be seen. The whole-size range avoids rounding to the device's atom
            // size.
            if (!out.block.coherent) {
                VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
                range.memory = out.block.memory;
                range.size = VK_WHOLE_SIZE;
                vk.InvalidateMappedMemoryRanges(context->device, 1, &range);
            }
            const auto* mapped = static_cast<const uint8_t*>(out.block.mapped);
            bytes.assign(mapped, mapped + size);
        }
        // Reached whether or not the commands ran, so the buffer is released on the failed path
        // too; the result is then still empty.
        destroyBuffer(*context, out);
        return bytes;
    }

    // Static because the seams are lambdas without captures, turned into plain function pointers,
    // and so have no `this` to reach members through.
    static inline PictureCalls calls;
    static inline orv::vulkan::detail::VulkanContext* watched = nullptr;
};

// Half floats for the pictures' RGBA16Float texels, for values that a half holds exactly.
inline uint16_t toHalf(float value) {
    // Moves the exponent from a bias of 127 to one of 15 and drops the low 13 mantissa bits
    // without rounding. For 1.0f the bits are 0x3F800000, the exponent goes from 127 to 15, and
    // the result is 0x3C00. Expects zero or a magnitude from 2^-14 to 65504, as nothing is
    // clamped.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    // Zero has no exponent to move, so it is answered on its own; the sign of a negative zero is
    // kept.
    if ((bits & 0x7FFFFFFFu) == 0)
        return static_cast<uint16_t>(sign);
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13));
}

inline float fromHalf(uint16_t half) {
    const uint32_t sign = (half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    const uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0 && mantissa == 0) {
        bits = sign;
    } else if (exponent == 0) {
        // A subnormal half has no implied leading one, so its value is the mantissa times 2^-24:
        // 0x0200 is 512 times 2^-24, or 2^-15.
        float value = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -value : value;
    } else {
        // For exponents below 15 the unsigned subtraction wraps, and adding 127 wraps it back: 14
        // becomes 126, the exponent of 0.5f.
        bits = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
    }
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

} // namespace mollo::test
