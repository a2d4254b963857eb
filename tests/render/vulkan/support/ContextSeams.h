#pragma once
// Wrappers around the dispatch table for tests of the context's making: they count the objects
// the context makes and destroys (so a test can see that a refusal leaves nothing alive), record
// what the instance and device were asked for, and make one chosen call fail. One at a time.

#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::vulkan::test {

enum class ContextCommand {
    None,
    EnumerateInstanceLayerProperties,
    CreateInstance,
    CreateDebugUtilsMessenger,
    CreateXcbSurface,
    EnumeratePhysicalDevices,
    GetPhysicalDeviceSurfaceSupport,
    CreateDevice,
    CreateCommandPool,
    CreatePipelineCache,
    CreateSampler,
};

class ContextSeams {
public:
    // Installs the wrappers; the dispatch table must be loaded. Destroy every context made under the
    // seams before the seams themselves.
    ContextSeams();
    ~ContextSeams(); // puts the table back
    ContextSeams(const ContextSeams&) = delete;
    ContextSeams& operator=(const ContextSeams&) = delete;

    // The `at`-th call (from 1) of `command` answers `result` without reaching the driver.
    void failAt(ContextCommand command, int at, VkResult result);
    // The loader answers this version, as an older loader would.
    void pretendLoaderVersion(uint32_t version);
    // The loader and every layer answer as if they lacked this instance extension.
    void hideInstanceExtension(const std::string& name);
    // The loader and every layer answer as if they offered this instance extension too (the
    // instance is then best refused through failAt, as no driver could honour it).
    void offerInstanceExtension(const std::string& name);
    // The card answers that it lacks dynamic rendering.
    void hideDynamicRendering();
    // The card claims local read, present id and present wait, whose commands its driver then does
    // not give. The device is made without them, as the driver could not honour them.
    void claimFeaturesWithoutCommands();

    // Objects made through the table and not destroyed yet, by kind, e.g. "sampler 3, device 1";
    // empty when none is alive.
    std::string liveObjects() const;

    // What was asked for.
    uint32_t instanceApiVersion() const;
    std::string applicationName() const;
    std::string engineName() const;
    std::vector<std::string> instanceExtensions() const;
    std::vector<std::string> instanceLayers() const;
    // The structures chained behind the instance's create info, in order.
    std::vector<VkStructureType> instanceChain() const;
    // What the chained validation features switched on and off.
    std::vector<VkValidationFeatureEnableEXT> enabledValidationFeatures() const;
    std::vector<VkValidationFeatureDisableEXT> disabledValidationFeatures() const;
    // The chained layer settings, each as "<layer> <setting> <type number> <values...>".
    std::vector<std::string> layerSettings() const;
    std::vector<std::string> deviceExtensions() const;
    // Names given through vkSetDebugUtilsObjectNameEXT, in order.
    std::vector<std::string> objectNames() const;
};

} // namespace orv::vulkan::test
