/*
 * Recycles upload buffers by exact size: a buffer leaves the list while in use, and giving it back
 * either keeps it or destroys it. One mutex guards the list and its byte count together, while
 * buffers are made and destroyed outside the lock so that other threads do not wait on the driver.
 */
#include "render/vulkan/memory/StagingBuffers.h"

#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/memory/MemoryKind.h"

#include <algorithm>
#include <vector>

namespace orv::vulkan::detail {

bool StagingBuffers::take(VulkanContext& context, uint64_t size, std::string_view purpose, BufferAllocation& out) {
    {
        std::lock_guard lock(mutex_);
        // The most recently kept of that size: its memory is the likeliest still in the caches.
        for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
            if (it->size != size) continue;
            out = it->buffer;
            bytes_ -= size;
            // A reverse iterator's base lies one element further on, so it is advanced first to
            // make erase hit the buffer just copied out.
            kept_.erase(std::next(it).base());
            return true;
        }
    }
    return makeBuffer(context, size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryKind::Upload, out, purpose);
}

void StagingBuffers::give(VulkanContext& context, uint64_t size, BufferAllocation& buffer) {
    if (buffer.buffer == VK_NULL_HANDLE) return;
    std::vector<BufferAllocation> dropped;
    {
        std::lock_guard lock(mutex_);
        const size_t ofSize = std::count_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.size == size; });
        if (ofSize >= kKeptPerSize || size > kKeptBytes || context.lost) {
            dropped.push_back(buffer);
        } else {
            kept_.push_back({size, buffer});
            bytes_ += size;
            // Evicts the longest kept of whatever size. With 60 MiB kept, giving 8 MiB makes 68,
            // so the front goes until at most 64 remain; the newcomer survives because it fits the
            // bound alone.
            while (bytes_ > kKeptBytes) {
                dropped.push_back(kept_.front().buffer);
                bytes_ -= kept_.front().size;
                kept_.pop_front();
            }
        }
    }
    // The record now lives in the list or in `dropped`, so the caller's copy is emptied to leave
    // one owner.
    buffer = {};
    for (BufferAllocation& gone : dropped) destroyBuffer(context, gone);
}

void StagingBuffers::release(VulkanContext& context) {
    std::deque<Kept> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(kept_);
        bytes_ = 0;
    }
    for (Kept& k : all) destroyBuffer(context, k.buffer);
}

size_t StagingBuffers::keptCount() {
    std::lock_guard lock(mutex_);
    return kept_.size();
}

uint64_t StagingBuffers::keptBytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
}

HeldStaging::~HeldStaging() { context->staging.give(*context, size, buffer); }

std::shared_ptr<HeldStaging> holdStaging(VulkanContext& context, uint64_t size, std::string_view purpose) {
    auto held = std::make_shared<HeldStaging>(context, size);
    // On failure the holder dies with an empty buffer, which give() ignores.
    if (!context.staging.take(context, size, purpose, held->buffer)) return nullptr;
    return held;
}

} // namespace orv::vulkan::detail
