#pragma once
// The host-visible buffers uploads copy from, kept for the next upload of the same size once the
// frame that used one is done: a film uploads a picture of one size every frame, and a fresh
// buffer each time would pay for its memory's first touch again and again. A few are kept per
// size (one per frame in flight and a spare), within a bound on the bytes kept; the rest are
// destroyed. Any thread.

#include "render/vulkan/memory/BufferAllocation.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>

namespace orv::vulkan::detail {

struct VulkanContext;

class StagingBuffers {
public:
    static constexpr size_t kKeptPerSize = 3;
    static constexpr uint64_t kKeptBytes = 64ull << 20;

    // A mapped buffer of `size` bytes the graphics copy from: a kept one when one is free, else a
    // new one. False, with the failure reported, when none could be made.
    bool take(VulkanContext& context, uint64_t size, std::string_view purpose, BufferAllocation& out);

    // Takes the buffer back once the graphics are done with it; it is kept or destroyed.
    void give(VulkanContext& context, uint64_t size, BufferAllocation& buffer);

    // Destroys every kept buffer; at the device's end.
    void release(VulkanContext& context);

    // How many are kept, and their bytes; for tests.
    size_t keptCount();
    uint64_t keptBytes();

private:
    struct Kept {
        uint64_t size = 0;
        BufferAllocation buffer;
    };
    std::mutex mutex_;
    std::deque<Kept> kept_; // the longest kept first
    uint64_t bytes_ = 0;
};

// One buffer taken from a context's kept buffers, given back when the last holder lets it go
// (the frame that copies from it holds it until it is done).
struct HeldStaging {
    HeldStaging(VulkanContext& context, uint64_t size) : context(&context), size(size) {}
    HeldStaging(const HeldStaging&) = delete;
    HeldStaging& operator=(const HeldStaging&) = delete;
    ~HeldStaging();

    VulkanContext* context;
    uint64_t size;
    BufferAllocation buffer;
};

// A held buffer of `size` bytes from the context's kept buffers; null when none could be made.
std::shared_ptr<HeldStaging> holdStaging(VulkanContext& context, uint64_t size, std::string_view purpose);

} // namespace orv::vulkan::detail
