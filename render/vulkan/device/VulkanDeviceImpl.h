#pragma once
// The engine's one render device: the portable RenderDevice that scenes see, the Vulkan-specific
// VulkanDevice, and the FrameSupport face that frames borrow pools and uniform memory through.
// It owns the Vulkan context and destroys it last. Shared by the main thread, the scene-making
// threads and the frames' completion: every operation is safe from any thread.

#include "render/vulkan/device/DeviceCore.h"
#include "render/vulkan/frames/FrameSupport.h"
#include "render/vulkan/pipelines/OnceCache.h"
#include "render/vulkan/pipelines/PipelineRequests.h"
#include "render/vulkan/pipelines/PipelineRecipe.h"
#include "render/vulkan/shaders/ShaderLibrary.h"
#include "render/vulkan/memory/UniformBlock.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/device/VulkanDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orv::vulkan::detail {

class VulkanDeviceImpl final : public orv::vulkan::VulkanDevice, public FrameSupport {
public:
    // Takes the context over. Talks to nothing on the graphics.
    VulkanDeviceImpl(std::unique_ptr<VulkanContext> context, std::string shaderFolder);
    // Waits for the graphics to be idle, gives back what the free lists hold, then the context.
    // Main thread, after every frame, buffer, picture, depth state and pipeline made through it.
    ~VulkanDeviceImpl() override;
    VulkanDeviceImpl(const VulkanDeviceImpl&) = delete;
    VulkanDeviceImpl& operator=(const VulkanDeviceImpl&) = delete;

    // orv::RenderDevice
    orv::DeviceLimits limits() const override;
    std::string_view name() const override;
    void setWireframe(bool on) override;
    bool wireframe() const override;
    std::shared_ptr<orv::Pipeline> createPipeline(std::string_view vertex, std::string_view fragment,
                                                  orv::PixelFormat color, bool hasDepth, bool blend, bool hasStencil,
                                                  bool additive, uint32_t samples) override;
    std::shared_ptr<orv::Pipeline> createTessellationPipeline(std::string_view vertex, std::string_view fragment,
                                                              orv::PixelFormat color, bool hasDepth,
                                                              uint32_t tessellationCeiling, bool blend,
                                                              uint32_t samples) override;
    std::shared_ptr<orv::Pipeline> createPipelineForTargets(std::string_view vertex, std::string_view fragment,
                                                            std::span<const orv::PixelFormat> colors) override;
    std::shared_ptr<orv::Pipeline> createPipelineWithFunctionTables(std::string_view vertex,
                                                                    std::string_view fragment,
                                                                    std::span<const orv::FunctionTable> tables) override;
    bool hasFunctionTables() const override { return false; }
    bool readsVerticesFromBuffers() const override { return true; }
    bool hasShaderFunction(std::string_view name) override;
    bool hasTileShaders() const override { return false; }
    std::shared_ptr<orv::Buffer> createBuffer(const void* bytes, uint64_t size) override;
    std::shared_ptr<orv::DynamicBuffer> createDynamicBuffer(uint64_t size) override;
    std::shared_ptr<orv::DepthState> createDepthState(bool write, bool test) override;
    std::shared_ptr<orv::DepthState> createStencilState(orv::StencilMode mode) override;
    std::shared_ptr<orv::RenderTarget> createRenderTarget(const orv::TextureDescription& desc) override;
    std::shared_ptr<orv::Texture> createTexture(const orv::TextureDescription& desc, const void* bytes,
                                                uint64_t rowBytes) override;
    std::shared_ptr<orv::Pipeline> createDescribedPipeline(const orv::RenderPipelineDescription& request) override;
    std::shared_ptr<orv::DepthState> createDepthTestState(orv::CompareFunction compare, bool write) override;
    std::shared_ptr<orv::DepthState> createDepthStencilState(const orv::DepthStencilDescription& desc) override;
    std::shared_ptr<orv::KernelPipeline> createKernel(std::string_view name) override;
    std::shared_ptr<orv::FunctionTable> createFunctionTable() override { return {}; }
    std::shared_ptr<orv::Buffer> createStorageBuffer(const void* bytes, uint64_t size) override;
    bool runPassesNow(const std::function<void(orv::FramePasses&)>& work) override;
    bool hasRayQuery() const override;
    bool hasStencilExport() const override;
    bool hasClipDistance() const override;
    bool hasAlphaToOne() const override;
    bool filtersRgba32Float() const override;
    std::shared_ptr<orv::RayStructure> createRayStructure(std::span<const float> points,
                                                          std::span<const uint32_t> corners) override;
    std::shared_ptr<orv::TracedScene> createTracedScene(uint64_t instances) override;

    // orv::vulkan::VulkanDevice
    const Capabilities& capabilities() const override;
    std::unique_ptr<Frame> createFrame() override;
    bool lost() const override;
    uint64_t outOfMemoryCount() const override;
    uint64_t driverFailureCount() const override;
    uint64_t tracedScenesGivenUp() const override;
    const KeptPipelines& keptPipelines() const override;
    const PipelineCacheIdentity& pipelineCacheIdentity() const override;
    uint64_t pipelineCacheSize() override;
    std::vector<uint8_t> pipelineCacheFile(uint64_t keptValue) override;
    void setRecipeLabel(std::string label) override;
    std::vector<PipelineRecipe> recipes() override;
    uint8_t tryRecipe(const PipelineRecipe& recipe) override;
    uint8_t prepareRecipe(const PipelineRecipe& recipe) override;
    std::shared_ptr<orv::Texture> createMippedTexture(const orv::TextureDescription& desc, const void* bytes,
                                                      uint64_t rowBytes, uint32_t mipLevels) override;
    std::shared_ptr<orv::RenderTarget> createMippedTarget(const orv::TextureDescription& desc,
                                                          uint32_t mipLevels) override;
    void attachCompute(ComputeDevice* device) override;
    ComputeDevice* computeDevice() const override;
    void attachStructures(StructureMaker* maker) override;
    StructureMaker* structureMaker() const override;

    // FrameSupport (wireframe() above serves both faces)
    VulkanContext* context() override { return context_.get(); }
    VkDescriptorPool takeDescriptorPool() override;
    void giveDescriptorPool(VkDescriptorPool pool) override;
    bool takeUniformMemory(UniformBlock& block) override;
    Picture* placeholderPicture() override;
    bool canCompareSample(VkFormat format) override;
    void giveUniformMemory(const UniformBlock& block) override;

    // Writes a kernel's recipe down once per label and key. Any thread.
    void recordKernelRecipe(const std::string& key, std::string_view name);

    // Render pipelines (defined with the pipeline makers). Any thread.
    // The pipeline of a request through the single-flight cache; stillBeingMade (may be null) is
    // only ever raised, by NoWait on a key that is present.
    std::shared_ptr<orv::Pipeline> requestPipeline(std::string_view vertex, std::string_view fragment,
                                                   const orv::PipelineDescription& description,
                                                   PipelineRequestMode mode, bool* stillBeingMade);
    // The pipeline of a key made already (its recipe written down under the present label), or
    // null: then the caller makes the request in full. Takes no exclusive lock and allocates nothing.
    std::shared_ptr<orv::Pipeline> madePipeline(std::string_view key, PipelineRequestMode mode);
    // Writes a render pipeline's recipe down once per label and key; gives the label's generation.
    uint64_t recordRecipe(std::string_view key, std::string_view vertex, std::string_view fragment,
                          const orv::PipelineDescription& description);
    // Makes the stand-in picture for unbound array elements the first time; true when it exists.
    bool ensurePlaceholderPicture();
    ShaderLibrary& shaderLibrary() { return shaders; }

private:
    // The picture makers behind the slots (defined with the pictures). Any thread.
    std::shared_ptr<orv::RenderTarget> makeTarget(const orv::TextureDescription& desc, uint32_t levels);
    std::shared_ptr<orv::RenderTarget> makeVolume(const orv::TextureDescription& desc);
    std::shared_ptr<orv::Texture> upload(const orv::TextureDescription& desc, const void* bytes, uint64_t rowBytes,
                                         uint32_t levels);

    // A kernel recipe made again through the compute device: 0 made, 1 missing, 2 not made.
    uint8_t makeKernelRecipe(const PipelineRecipe& recipe);
    // The recipe's vertex function, and its fragment function when it names one, can be loaded.
    bool recipeFunctionsExist(const PipelineRecipe& recipe);

    std::unique_ptr<VulkanContext> context_; // first, so that it is destroyed after every other member
    ShaderLibrary shaders;
    std::atomic<bool> wireframeOn{false};
    std::atomic<ComputeDevice*> compute{nullptr};
    std::atomic<StructureMaker*> structures{nullptr};
    std::atomic<uint64_t> pictureCount{0};
    OnceCache<orv::Pipeline> pipelines; // emptied before the context goes
    std::mutex recipeMutex;
    std::string recipeLabel;
    std::vector<PipelineRecipe> recipeList;
    // (label, key) pairs written down, looked up with views of both.
    struct RecipeKeyOrder {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            const std::string_view af = a.first, bf = b.first;
            if (af != bf)
                return af < bf;
            return std::string_view(a.second) < std::string_view(b.second);
        }
    };
    std::set<std::pair<std::string, std::string>, RecipeKeyOrder> recipeKeys;
    // Raised with every new label, so that a cache entry's mark tells whether the key's recipe is
    // written down under the present one (generations start at 1; a mark of 0 is none).
    std::atomic<uint64_t> recipeGeneration{1};
    std::mutex freeListMutex;
    std::vector<VkDescriptorPool> descriptorPools;
    std::vector<UniformBlock> uniformBlocks;
    std::mutex placeholderMutex;
    std::shared_ptr<orv::Texture> placeholderTexture;
    std::atomic<Picture*> placeholder{nullptr};
    std::unordered_map<VkFormat, bool> compareSampleCache;

    friend DeviceCore coreOf(orv::vulkan::VulkanDevice& device) noexcept;
};

} // namespace orv::vulkan::detail
