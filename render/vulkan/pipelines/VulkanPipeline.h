#pragma once
// A render pipeline of the engine: one request (two shader functions and a description) that
// becomes several Vulkan pipelines, one per primitive kind, fill mode and classic render pass,
// each made on first use inside the guarded, timed and counted driver call, and kept for the
// pipeline's life. Its modules, layouts and binding table are filled by makeRenderPipeline and
// never change after it is handed out; only the variant map grows.

#include "render/Pipeline.h"
#include "render/PipelineDescription.h"
#include "render/vulkan/pipelines/PipelineBinding.h"
#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <string_view>
#include <vector>

namespace orv::vulkan::detail {

struct VulkanContext;

// Raised by the presenter on its own thread while it presents: a driver compile on that thread
// is then also counted as blocking work for the watchdog.
extern thread_local bool presenting;

class VulkanPipeline final : public orv::Pipeline {
public:
    VulkanPipeline(VulkanContext* context, std::string name);
    // Destroys every variant, the layouts and the modules that were made (null ones are skipped).
    // Runs when the last holder lets go; the context must still be alive.
    ~VulkanPipeline() override;
    VulkanPipeline(const VulkanPipeline&) = delete;
    VulkanPipeline& operator=(const VulkanPipeline&) = delete;

    // The Vulkan pipeline for a primitive kind (0 triangle list, 1 line list, 2 point list,
    // 3 triangle strip, others a triangle list), a fill mode (1 lines, others filled) and a classic
    // render pass (null for dynamic rendering); made on first request. VK_NULL_HANDLE when it
    // could not be made, and then for good. Any thread; a second request waits while one is made.
    VkPipeline variant(uint8_t primitiveKind, uint8_t fillMode, VkRenderPass renderPass);

    VulkanContext* context = nullptr;
    std::string name; // "<vertex>/<fragment>"; a depth-alone pipeline's ends in "/"
    VkShaderModule vertexModule = VK_NULL_HANDLE;
    VkShaderModule fragmentModule = VK_NULL_HANDLE; // null for depth alone
    std::string vertexEntry;
    std::string fragmentEntry;
    VkShaderModule controlModule = VK_NULL_HANDLE;    // tessellated only
    VkShaderModule evaluationModule = VK_NULL_HANDLE; // tessellated only
    std::string controlEntry;
    std::string evaluationEntry;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    orv::PipelineDescription description;
    std::vector<PipelineBinding> bindings; // ascending binding order
    uint32_t readInPlaceTargets = 0;       // bit i: colour target i is read in place

private:
    using VariantKey = std::tuple<uint8_t, uint8_t, uint64_t>; // the render pass as its handle value

    VkPipeline makeVariant(uint8_t primitiveKind, uint8_t fillMode, VkRenderPass renderPass);

    std::mutex variantsMutex; // held while a variant is made
    std::map<VariantKey, VkPipeline> variants;
};

// What the guarded driver call takes and gives back.
struct GraphicsPipelineCall {
    VulkanPipeline* pipeline = nullptr;
    const VkGraphicsPipelineCreateInfo* info = nullptr;
    VkPipeline* made = nullptr;
    VkResult result = VK_ERROR_INITIALIZATION_FAILED;
};

// vkCreateGraphicsPipelines with the context's pipeline cache, run through callGuarded; the
// argument is a GraphicsPipelineCall, whose result it also fills.
int32_t callCreateGraphicsPipelines(void* argument);

// Whether a fragment function is one the driver of the vendor 0x1002 must compile without
// optimisation. The table names functions of other shader collections and is empty here.
bool compileWithoutOptimisation(std::string_view fragmentEntry);

} // namespace orv::vulkan::detail
