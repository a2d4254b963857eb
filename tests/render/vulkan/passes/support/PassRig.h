#pragma once
// A render device on lavapipe over the pass fixtures' shaders, and a stand-in for the frame that
// the pass tests record passes into: an upload arena from the device's uniform blocks, declared
// uses turned into barriers by the frame graph's rules, keep-alive and completion callbacks, and
// the descriptor pools and barrier texts a pass adds. Also buffers of the tests' own that this back
// end binds (host-visible, usable for indices and indirect draws), a buffer of another back end, and
// reading a target back in the layout its tracking says.

#include "render/Buffer.h"
#include "render/EncodeScope.h"
#include "render/RenderTarget.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/memory/BufferAllocation.h"
#include "render/vulkan/memory/UniformBlock.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/frames/FrameRecorder.h"
#include "render/vulkan/frames/FrameSupport.h"
#include "render/vulkan/frames/PassDescription.h"
#include "render/vulkan/frames/TrackedBuffer.h"
#include "render/vulkan/passes/PassFrame.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orv::vulkan::test {

// A buffer of the tests' own, mapped, that every binder of this back end takes.
class RigBuffer final : public orv::Buffer, public detail::BufferAccess {
public:
    RigBuffer(detail::VulkanContext& context, std::span<const uint8_t> bytes, uint64_t size);
    ~RigBuffer() override;
    uint64_t length() const override { return size_; }
    VkBuffer vkBuffer() const override { return allocation_.buffer; }
    uint64_t offset() const override { return 0; }
    uint64_t size() const override { return size_; }
    VkAccelerationStructureKHR builtTopLevel() const override { return VK_NULL_HANDLE; }
    detail::TrackedBuffer* topLevel() const override { return nullptr; }
    void* mapped() const { return allocation_.block.mapped; }

private:
    detail::VulkanContext& context_;
    detail::BufferAllocation allocation_;
    uint64_t size_;
};

// A buffer of the tests' own that draws may write: the frames track it while it lives.
class TrackedRigBuffer final : public orv::Buffer, public detail::BufferAccess, public detail::TrackedBuffer {
public:
    TrackedRigBuffer(detail::VulkanContext& context, uint64_t size);
    ~TrackedRigBuffer() override;
    uint64_t length() const override { return size_; }
    VkBuffer vkBuffer() const override { return allocation_.buffer; }
    uint64_t offset() const override { return 0; }
    uint64_t size() const override { return size_; }
    VkAccelerationStructureKHR builtTopLevel() const override { return VK_NULL_HANDLE; }
    detail::TrackedBuffer* topLevel() const override { return nullptr; }
    void* mapped() const { return allocation_.block.mapped; }

private:
    detail::VulkanContext& context_;
    detail::BufferAllocation allocation_;
    uint64_t size_;
};

// A buffer no binder of this back end takes.
class ForeignBuffer final : public orv::Buffer {
public:
    uint64_t length() const override { return 64; }
};

class TestFrame final : public detail::FrameRecorder {
    // First: the pass frame below refers to them.
    detail::VulkanContext& context_;
    detail::FrameSupport& support_;

public:
    TestFrame(detail::VulkanContext& context, detail::FrameSupport& support)
        : context_(context), support_(support) {}
    ~TestFrame() override { complete(); }

    detail::VulkanContext* context() override { return &context_; }
    bool uploadBytes(const void* bytes, uint64_t size, VkBuffer& buffer, uint64_t& offset) override;
    void declareUse(VkCommandBuffer commands, const std::vector<detail::PictureUse>& pictures,
                    const std::vector<detail::BufferUse>& buffers, const std::string& label) override;
    void keepAlive(std::shared_ptr<void> object) override;
    void whenDone(std::function<void()> done) override;

    // Runs the completion callbacks and gives the pools and blocks back.
    void complete();

    detail::PassFrame passFrame{*this, support_, descriptorPools, barrierTexts};
    std::vector<VkDescriptorPool> descriptorPools;
    std::vector<std::string> barrierTexts;
    std::vector<std::shared_ptr<void>> keptAlive;
    std::vector<std::function<void()>> doneCallbacks;
    bool uploadsFail = false; // the device has no memory for uploads

private:
    std::vector<detail::UniformBlock> blocks_;
};

class PassRig {
public:
    // Fails the running test when no device could be made (check `ok()`).
    PassRig();
    ~PassRig();

    bool ok() const { return device != nullptr; }
    detail::VulkanContext& context();
    detail::FrameSupport& support();

    std::shared_ptr<orv::RenderTarget> target(uint32_t width, uint32_t height, orv::PixelFormat format,
                                              bool read = false);
    std::shared_ptr<RigBuffer> buffer(std::span<const uint8_t> bytes, uint64_t size);
    template <typename T>
    std::shared_ptr<RigBuffer> bufferOf(const std::vector<T>& values) {
        return buffer({reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(T)},
                      values.size() * sizeof(T));
    }

    // A pass of one colour target, cleared to `clear`.
    static PassDescription passInto(orv::RenderTarget& target, const std::string& name,
                                    std::array<float, 4> clear = {0, 0, 0, 1});

    // Records the pass into a fresh frame, runs it and completes the frame; true when it ran. The
    // frame is kept for the test to look at until the next pass.
    bool draw(const PassDescription& description, const std::function<void(orv::EncodeScope&)>& encode);

    // The target's first level, row after row, in the layout its tracking says; the target is put
    // back in that layout after the copy.
    std::vector<uint8_t> readBack(orv::RenderTarget& target);
    // RGBA16Float pixels as floats.
    std::array<float, 4> pixel16(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t x, uint32_t y);

    // The engine's refusals since the last call, and the capture's validation errors.
    std::vector<std::string> takeRefusals();

    MessageCapture capture;
    std::unique_ptr<VulkanDevice> device;
    std::unique_ptr<TestFrame> frame;
};

} // namespace orv::vulkan::test
