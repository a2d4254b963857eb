#pragma once
// A render device on lavapipe with validation on (any validation error fails the test) and what
// the frame tests make on it: targets, a clear recorded as work outside the frame, and a buffer
// with a range inside a larger buffer.

#include "tests/render/vulkan/device/DeviceFixture.h"

#include "render/Buffer.h"
#include "render/RenderTarget.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/frames/FrameImpl.h"
#include "render/vulkan/frames/FrameServices.h"
#include "render/vulkan/frames/TrackedBuffer.h"

#include <array>
#include <cstring>
#include <memory>

namespace mollo::test {

class FrameFixture : public DeviceFixture {
protected:
    std::shared_ptr<orv::RenderTarget> target(uint32_t width, uint32_t height,
                                              orv::PixelFormat format = orv::PixelFormat::RGBA16Float,
                                              uint32_t levels = 1, bool tileOnly = false) {
        orv::TextureDescription d;
        d.width = width;
        d.height = height;
        d.format = format;
        d.tileOnly = tileOnly;
        std::shared_ptr<orv::RenderTarget> made =
            levels == 1 ? device->createRenderTarget(d) : device->createMippedTarget(d, levels);
        EXPECT_TRUE(made);
        return made;
    }

    std::unique_ptr<orv::vulkan::Frame> frame() {
        std::unique_ptr<orv::vulkan::Frame> made = device->createFrame();
        EXPECT_TRUE(made);
        return made;
    }

    // Clears levels of the target's picture to one colour, as work recorded outside the frame.
    static void addClear(orv::vulkan::Frame& frame, orv::RenderTarget& target, std::array<float, 4> colour,
                         uint32_t baseLevel = 0, uint32_t levelCount = VK_REMAINING_MIP_LEVELS) {
        using namespace orv::vulkan::detail;
        Picture* picture = pictureOf(target);
        addOutsideWork(frame, [=](VkCommandBuffer commands, FrameRecorder& recorder) {
            recorder.declareUse(commands,
                                {{picture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_CLEAR_BIT,
                                  VK_ACCESS_2_TRANSFER_WRITE_BIT, true}},
                                {}, "clear");
            VkClearColorValue value;
            std::memcpy(value.float32, colour.data(), sizeof value.float32);
            const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, baseLevel, levelCount, 0, 1};
            vk.CmdClearColorImage(commands, picture->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
            return true;
        });
    }
};

// A buffer whose range starts inside a real buffer of this device, and whose later uses the frames
// track; the real buffer stays the caller's.
class RangeBuffer : public orv::Buffer,
                    public orv::vulkan::detail::BufferAccess,
                    public orv::vulkan::detail::TrackedBuffer {
public:
    RangeBuffer(std::shared_ptr<orv::Buffer> whole, uint64_t start, uint64_t bytes)
        : whole_(std::move(whole)), start_(start), bytes_(bytes) {
        name = "a range";
    }
    uint64_t length() const override { return bytes_; }
    VkBuffer vkBuffer() const override { return orv::vulkan::detail::bufferAccessOf(whole_.get())->vkBuffer(); }
    uint64_t offset() const override { return start_; }
    uint64_t size() const override { return bytes_; }
    VkAccelerationStructureKHR builtTopLevel() const override { return VK_NULL_HANDLE; }
    orv::vulkan::detail::TrackedBuffer* topLevel() const override { return nullptr; }

private:
    std::shared_ptr<orv::Buffer> whole_;
    uint64_t start_, bytes_;
};

} // namespace mollo::test
