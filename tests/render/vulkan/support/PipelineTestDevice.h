#pragma once
// A render device on lavapipe for the pipeline tests, over the pipeline fixtures' Shaders folder,
// and what those tests record by hand in the absence of frames: targets, host-visible buffers,
// a descriptor set for a pipeline, the dynamic state of a draw, one-off submissions and reading a
// target back.

#include "render/RenderTarget.h"
#include "render/vulkan/memory/BufferAllocation.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/pipelines/VulkanPipeline.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orv::vulkan::test {

class PipelineTestDevice {
public:
    // Fails the running test when no device could be made (check `ok()`).
    PipelineTestDevice();
    ~PipelineTestDevice();

    bool ok() const { return device != nullptr; }
    detail::VulkanContext& context();

    // A buffer the processor writes and reads (coherent, mapped), usable as storage and for copies.
    detail::BufferAllocation hostBuffer(std::span<const uint8_t> bytes, uint64_t size);
    void destroy(detail::BufferAllocation& buffer);

    std::shared_ptr<orv::RenderTarget> target(uint32_t width, uint32_t height, orv::PixelFormat format);
    // The target's first level, row after row, after the given commands ran; the target must be in
    // `layout` when they end.
    std::vector<uint8_t> readBack(orv::RenderTarget& target, VkImageLayout layout);

    // Records and runs the commands; true when they ran.
    bool run(const std::function<void(VkCommandBuffer)>& record);

    // A descriptor set of the pipeline's layout from a pool of the test's own, with storage
    // buffers bound by binding number and an input attachment at its binding.
    VkDescriptorSet descriptorSet(const detail::VulkanPipeline& pipeline,
                                  const std::vector<std::pair<uint32_t, VkBuffer>>& buffers,
                                  uint32_t inputBinding = 0, VkImageView inputView = VK_NULL_HANDLE);

    // Viewport and scissor over the size, and every other dynamic state of the pipelines off.
    void setDynamicState(VkCommandBuffer commands, uint32_t width, uint32_t height);

    MessageCapture capture;
    std::unique_ptr<VulkanDevice> device;

private:
    VkDescriptorPool pool = VK_NULL_HANDLE;
};

// A layout change of a whole colour picture, from any earlier use to the next.
void colourBarrier(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to);

// Dynamic rendering into the whole width x height of a colour picture, moved from any earlier use
// and cleared to `clear` first.
void beginClearedRendering(VkCommandBuffer commands, VkImage image, VkImageView view, uint32_t width,
                           uint32_t height, VkClearColorValue clear);

} // namespace orv::vulkan::test
