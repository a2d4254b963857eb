/*
 * Collects what a Vulkan device reports during a test and turns refusals and validation errors
 * into gtest failures. The options carry the capture's sink into the context, and from then on
 * every reported message passes through take() into one list. A mutex guards that list, and the
 * queries hand out copies or counts, so callers never hold a reference into it.
 */
#include "tests/render/vulkan/support/VulkanTestSupport.h"

#include <gtest/gtest.h>

namespace orv::vulkan::test {

std::function<void(const DeviceMessage&)> MessageCapture::sink() {
    // The returned function keeps a bare pointer to this capture, so the capture must outlive
    // whatever may still report through it.
    return [this](const DeviceMessage& message) { take(message); };
}

void MessageCapture::take(const DeviceMessage& message) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
    }
    // Runs after the lock is released, so the failure is raised without holding the mutex.
    if (message.severity == 2 && message.source == 0) {
        ADD_FAILURE() << "validation error " << message.id << ": " << message.text;
    }
}

std::vector<DeviceMessage> MessageCapture::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> MessageCapture::engineTexts(uint8_t severity) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const DeviceMessage& m : messages_) {
        if (m.source == 2 && m.severity == severity) texts.push_back(m.text);
    }
    return texts;
}

size_t MessageCapture::validationErrors() const {
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const DeviceMessage& m : messages_) count += m.severity == 2 && m.source == 0;
    return count;
}

void MessageCapture::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

DeviceOptions lavapipeOptions(MessageCapture& capture, bool validation) {
    DeviceOptions options;
    options.allowCpuGraphics = true;
    options.validation = validation;
    options.report = capture.sink();
    return options;
}

std::unique_ptr<detail::VulkanContext> makeContext(const DeviceOptions& options) {
    std::string error;
    std::unique_ptr<detail::VulkanContext> context = detail::createContext(options, error);
    // ADD_FAILURE does not end the test, so the caller still receives null and must check for it.
    if (!context) ADD_FAILURE() << "no context: " << error;
    return context;
}

bool loadVulkanForTests() {
    std::string why;
    if (detail::loadVulkan(why)) return true;
    ADD_FAILURE() << why;
    return false;
}

} // namespace orv::vulkan::test
