#pragma once
// The frame as code that records into its command buffer sees it while the frame is submitted:
// render-pass encoders and work recorded outside the frame (uploads, fills, kernel passes,
// structure builds). Everything here is called on the submitting thread, during `submit`.

#include "render/vulkan/driver/VulkanCompat.h"
#include "render/vulkan/frames/Barriers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv::vulkan::detail {

struct VulkanContext;

class FrameRecorder {
public:
    // Destroys the whole frame.
    virtual ~FrameRecorder() = default;
    virtual VulkanContext* context() = 0;
    // Copies the bytes into the frame's upload memory; `buffer` and `offset` say where they lie
    // until the frame completes. False, with nothing copied, when no upload block could be had or
    // the bytes are more than one block holds (reported).
    virtual bool uploadBytes(const void* bytes, uint64_t size, VkBuffer& buffer, uint64_t& offset) = 0;
    // Places, after everything recorded before, the barriers these uses need (one barrier command
    // for the call), updates each resource's last use and adds one text a barrier under `label`.
    virtual void declareUse(VkCommandBuffer commands, const std::vector<PictureUse>& pictures,
                            const std::vector<BufferUse>& buffers, const std::string& label) = 0;
    // Held until the frame completes; an empty pointer is ignored.
    virtual void keepAlive(std::shared_ptr<void> object) = 0;
    // As `Frame::whenDone`.
    virtual void whenDone(std::function<void()> done) = 0;
};

} // namespace orv::vulkan::detail
