#pragma once
// The one implementation of the frame: its pieces, callbacks and held references, the upload
// arena, and the Vulkan objects its submission makes. Reached from outside through `Frame`,
// `FrameRecorder` and the free functions of frames/FrameServices.h; only the render-pass recording
// (the live encoder) reaches into it directly, for the device's frame services, the descriptor
// pools it takes, and the two barrier helpers.
//
// A frame is built, submitted, waited for and destroyed on one thread at a time: the main thread
// for the presenter's frames, the asking thread for one-off frames.

#include "render/vulkan/memory/BufferAllocation.h"
#include "render/vulkan/driver/VulkanCompat.h"
#include "render/vulkan/frames/Barriers.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/frames/FrameRecorder.h"
#include "render/vulkan/frames/FrameServices.h"
#include "render/vulkan/frames/PassDescription.h"
#include "render/vulkan/frames/UploadArena.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace orv {
class Buffer;
class EncodeScope;
class RenderTarget;
} // namespace orv

namespace orv::vulkan::detail {

class FrameSupport;
struct Picture;
struct VulkanContext;

struct RenderPassPiece {
    PassDescription description;
    std::function<void(orv::EncodeScope&)> encode;
};

struct PictureReadBackPiece {
    Picture* picture = nullptr; // null for a foreign target
    uint32_t level = 0;
    std::shared_ptr<ReadBack> record;
    BufferAllocation readBuffer; // made at submission
};

struct BufferReadBackPiece {
    const orv::Buffer* buffer = nullptr;
    std::shared_ptr<BufferReadBack> record;
    BufferAllocation readBuffer; // made at submission
    uint64_t byteCount = 0;      // set at submission
};

struct OutsideWorkPiece {
    std::function<bool(VkCommandBuffer, FrameRecorder&)> work;
};

struct LevelsPiece {
    orv::RenderTarget* target = nullptr;
};

// The alternative's index is the piece's FramePieceKind.
using FramePiece =
    std::variant<RenderPassPiece, PictureReadBackPiece, BufferReadBackPiece, OutsideWorkPiece, LevelsPiece>;

// The name a piece of the kind has in piece timings, unless it is a named pass.
const char* defaultPieceName(FramePieceKind kind);

class FrameImpl final : public Frame, public FrameRecorder {
public:
    explicit FrameImpl(FrameSupport& support);
    ~FrameImpl() override;
    FrameImpl(const FrameImpl&) = delete;
    FrameImpl& operator=(const FrameImpl&) = delete;

    // Frame
    void addPass(PassDescription description, std::function<void(orv::EncodeScope&)> encode) override;
    std::shared_ptr<BufferReadBack> readBack(const orv::Buffer& buffer) override;
    std::shared_ptr<ReadBack> readBack(const orv::RenderTarget& target) override;
    void makeLevels(orv::RenderTarget& target) override;
    std::shared_ptr<ReadBack> readBackLevel(const orv::TextureReadView& view, uint32_t level) override;
    void whenDone(std::function<void()> done) override;
    void whenTimed(std::function<void(double)> timed) override;
    void whenPiecesTimed(std::function<void(const std::vector<PieceTime>&)> timed) override;
    bool submit() override;
    bool wait() override;
    const std::vector<std::string>& barrierTexts() const override { return barrierTexts_; }

    // FrameRecorder
    VulkanContext* context() override { return context_; }
    bool uploadBytes(const void* bytes, uint64_t size, VkBuffer& buffer, uint64_t& offset) override;
    void declareUse(VkCommandBuffer commands, const std::vector<PictureUse>& pictures,
                    const std::vector<BufferUse>& buffers, const std::string& label) override;
    void keepAlive(std::shared_ptr<void> object) override;

    // The barrier rules for pictures alone; submission's own pieces and the render-pass
    // beginning use it.
    void barrierForPictures(VkCommandBuffer commands, const std::vector<PictureUse>& pictures,
                            const std::string& label);
    // One use of the given tracked buffer, or, with none, of every live tracked buffer (draws'
    // reads taken as each buffer's own); a buffer not live is passed over.
    void declareTrackedBuffers(VkCommandBuffer commands, VkPipelineStageFlags2 stages, VkAccessFlags2 access,
                               const std::string& label, TrackedBuffer* buffer);

    // Completion: read-backs filled, pooled memory given back, objects destroyed, references
    // dropped, times read and callbacks run. Once per frame.
    void complete(bool ok);

    void setScreenImage(const ScreenImage& image);
    void markScreenWork() { screenSplit = pieces.size(); }
    void addOutsideWork(std::function<bool(VkCommandBuffer, FrameRecorder&)> work);

    FrameSupport* support;
    VulkanContext* context_;
    std::vector<FramePiece> pieces;
    std::vector<std::function<void()>> doneCallbacks;
    std::vector<std::function<void(double)>> timedCallbacks;
    VkQueryPool frameQueries = VK_NULL_HANDLE;
    std::vector<std::function<void(const std::vector<PieceTime>&)>> piecesTimedCallbacks;
    VkQueryPool pieceQueries = VK_NULL_HANDLE;
    std::vector<std::string> pieceNames;
    std::vector<std::string> barrierTexts_;
    std::vector<VkDescriptorPool> descriptorPools; // taken by the frame's encoders; given back at completion
    UploadArena uploadArena;
    std::vector<std::shared_ptr<void>> keptAlive;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    bool submitted = false;
    bool finished = false;
    bool succeeded = false;
    VkSemaphore acquireSemaphore = VK_NULL_HANDLE;
    VkSemaphore presentSemaphore = VK_NULL_HANDLE;
    Picture* screenPicture = nullptr;
    uint64_t screenSplit = std::numeric_limits<uint64_t>::max();

private:
    void keepTarget(const orv::RenderTarget* target);
    bool recordPieces(VkCommandBuffer first, VkCommandBuffer second, bool split);
    void recordPiece(VkCommandBuffer commands, FramePiece& piece);
    void recordPictureReadBack(VkCommandBuffer commands, PictureReadBackPiece& piece);
    void recordBufferReadBack(VkCommandBuffer commands, BufferReadBackPiece& piece);
    void recordLevels(VkCommandBuffer commands, LevelsPiece& piece);
    void buryStuckFrame();
};

// How long `wait` gives a frame, and the call it waits with; tests replace the waiter to play a
// fence that signals late or never. Any thread; set only while no frame waits.
struct FrameWaiting {
    uint64_t timeoutNanoseconds = 1'000'000'000;
    uint32_t attempts = 10;
    // Returns the result of one wait on the fence; by default vkWaitForFences.
    std::function<VkResult(VkDevice, VkFence, uint64_t)> waitForFence;
};
FrameWaiting& frameWaiting();

// The recorder of render-pass pieces: begins the pass on `commands`, hands the live encoder to the
// piece's closure and ends the pass. Defined by the live encoder.
void recordRenderPass(FrameImpl& frame, VkCommandBuffer commands, RenderPassPiece& piece);

// When set, render-pass pieces are recorded by it instead of `recordRenderPass`: tests that need a
// pass without the live encoder. Set only while no frame records.
std::function<void(FrameImpl&, VkCommandBuffer, RenderPassPiece&)>& renderPassRecorderOverride();

} // namespace orv::vulkan::detail
