#pragma once
// What every GPU test of the Vulkan back end needs: a context on lavapipe with the validation
// layer on, a message sink that keeps every message and fails the running test on a validation
// error, and a way to swap one command of the dispatch table for the length of a scope.

#include "render/vulkan/context/DeviceMessage.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orv::vulkan::test {

// Keeps every message the device reports. A validation error (severity 2 from the layers) fails
// the running test at once, with its text. Safe to report into from any thread.
class MessageCapture {
public:
    std::function<void(const DeviceMessage&)> sink();

    std::vector<DeviceMessage> messages() const;
    // The texts of the engine's own messages (source 2) of that severity.
    std::vector<std::string> engineTexts(uint8_t severity) const;
    size_t validationErrors() const;
    void clear();

private:
    void take(const DeviceMessage& message);

    mutable std::mutex mutex_;
    std::vector<DeviceMessage> messages_;
};

// Options for a context on lavapipe (a processor-type card): no window, validation as asked,
// messages into `capture`.
DeviceOptions lavapipeOptions(MessageCapture& capture, bool validation = true);

// A context made with `options`; fails the running test with the refusal when there is none.
std::unique_ptr<detail::VulkanContext> makeContext(const DeviceOptions& options);

// Swaps one entry of the dispatch table (`detail::vk.CreateSampler`, ...) for the scope. The
// loader must be loaded first (`loadVulkanForTests`).
template <typename Command>
class ScopedCommand {
public:
    ScopedCommand(Command& entry, Command replacement) : entry_(entry), kept_(entry) { entry_ = replacement; }
    ~ScopedCommand() { entry_ = kept_; }
    ScopedCommand(const ScopedCommand&) = delete;
    ScopedCommand& operator=(const ScopedCommand&) = delete;

    Command original() const { return kept_; }

private:
    Command& entry_;
    Command kept_;
};

// Loads the dispatch table; fails the running test when the loader cannot be opened.
bool loadVulkanForTests();

} // namespace orv::vulkan::test
