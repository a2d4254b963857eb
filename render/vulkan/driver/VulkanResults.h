#pragma once
// Vulkan results in words, the engine's refusals, and per-thread muting of device reports.

#include "render/vulkan/driver/VulkanCompat.h"

#include <string>

namespace orv::vulkan::detail {

struct VulkanContext;

// The enumerant name of a result, or "a Vulkan error with no name here". A static text.
const char* vkResultName(VkResult result);

// The advice a failed call's report ends with, chosen by its result. A static text.
const char* vkResultAdvice(VkResult result);

// A refusal of the engine: severity 2, source 2, no id. Any thread.
void reportError(VulkanContext& context, std::string text);

// Entry and exit of a mute scope on the calling thread: `muteReports` sets the thread's flag and
// returns what it was; `unmuteReports` puts that back, so scopes nest. While muted nothing reaches
// the sink and the failure counts stay, but a lost device is still noted.
bool muteReports();
void unmuteReports(bool kept);

// Whether the calling thread's reports are muted.
bool reportsMuted();

// A mute scope for one block; also ends when the block is left by an exception.
class MuteScope {
public:
    MuteScope() : kept_(muteReports()) {}
    ~MuteScope() { unmuteReports(kept_); }
    MuteScope(const MuteScope&) = delete;
    MuteScope& operator=(const MuteScope&) = delete;

private:
    bool kept_;
};

} // namespace orv::vulkan::detail
