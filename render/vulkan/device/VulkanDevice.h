#pragma once
// The render device as the rest of the Vulkan side sees it: frames, the capabilities, loss and
// failure counts, the kept pipeline cache, pipeline recipes, pictures with mip levels, and the
// attachment of the compute device and the structure maker. Every operation may be called from
// any thread unless it says otherwise.

#include "render/RenderDevice.h"
#include "render/vulkan/context/KeptPipelines.h"
#include "render/vulkan/pipelines/PipelineRecipe.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv::vulkan {

class ComputeDevice;
class Frame;
class StructureMaker;
struct Capabilities;
struct DeviceOptions;

class VulkanDevice : public orv::RenderDevice {
public:
    // The device over a new Vulkan context, or null with `error` holding why the context could not
    // be made. The options are only read. Main thread, once, at start-up.
    static std::unique_ptr<VulkanDevice> create(const DeviceOptions& options, std::string& error);

    virtual const Capabilities& capabilities() const = 0;
    virtual std::unique_ptr<Frame> createFrame() = 0;
    virtual bool lost() const = 0;
    virtual uint64_t outOfMemoryCount() const = 0;
    virtual uint64_t driverFailureCount() const = 0;
    virtual uint64_t tracedScenesGivenUp() const = 0;

    virtual const KeptPipelines& keptPipelines() const = 0;
    virtual const detail::PipelineCacheIdentity& pipelineCacheIdentity() const = 0;
    virtual uint64_t pipelineCacheSize() = 0;
    // The whole pipeline-cache file to keep, or nothing. Main thread, at shutdown.
    virtual std::vector<uint8_t> pipelineCacheFile(uint64_t keptValue) = 0;

    virtual void setRecipeLabel(std::string label) = 0;
    virtual std::vector<detail::PipelineRecipe> recipes() = 0;
    // 0 made, 1 a shader function is missing, 2 not made or the device is lost.
    virtual uint8_t tryRecipe(const detail::PipelineRecipe& recipe) = 0;
    virtual uint8_t prepareRecipe(const detail::PipelineRecipe& recipe) = 0;

    virtual std::shared_ptr<orv::Texture> createMippedTexture(const orv::TextureDescription& desc, const void* bytes,
                                                              uint64_t rowBytes, uint32_t mipLevels) = 0;
    virtual std::shared_ptr<orv::RenderTarget> createMippedTarget(const orv::TextureDescription& desc,
                                                                  uint32_t mipLevels) = 0;

    // Attaching null detaches. The component must stay alive while attached; the device never
    // owns it.
    virtual void attachCompute(ComputeDevice* device) = 0;
    virtual ComputeDevice* computeDevice() const = 0;
    virtual void attachStructures(StructureMaker* maker) = 0;
    virtual StructureMaker* structureMaker() const = 0;
};

} // namespace orv::vulkan
