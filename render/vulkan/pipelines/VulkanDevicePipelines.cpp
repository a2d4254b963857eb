// The render device's pipeline operations: requests through the single-flight cache, the recipe
// list and its operations, and the stand-in picture that pipelines with arrays of pictures need.

#include "render/vulkan/device/VulkanDeviceImpl.h"

#include "render/FunctionTable.h"
#include "render/RenderPipelineDescription.h"
#include "render/Texture.h"
#include "render/vulkan/pipelines/RenderPipelineMaking.h"
#include "render/vulkan/pictures/VulkanReadView.h"
#include "render/vulkan/driver/VulkanResults.h"

#include <exception>

namespace orv::vulkan::detail {

namespace {

// The maker that the cache runs: a std::exception of the making is reported and counts as no
// pipeline; any other exception goes on to the cache.
std::shared_ptr<orv::Pipeline> makeRequestedPipeline(VulkanDeviceImpl& device, std::string_view vertex,
                                                     std::string_view fragment,
                                                     const orv::PipelineDescription& description) {
    // A std::bad_alloc, for example, ends as a report and an empty pointer, the same outcome as a
    // refused pipeline, so requesters have one form of failure to handle.
    try {
        return makeRenderPipeline(device, vertex, fragment, description);
    } catch (const std::exception& error) {
        reportError(*device.context(), "The render pipeline '" + std::string(vertex) + "/" + std::string(fragment) +
                                           "' could not be made: " + error.what() + ".");
        return {};
    }
}

} // namespace

std::shared_ptr<orv::Pipeline> makeRenderPipeline(VulkanDeviceImpl& device, std::string_view vertex,
                                                  std::string_view fragment,
                                                  const orv::PipelineDescription& description) {
    return makeRenderPipeline(*device.context(), device.shaderLibrary(),
                              [&device] { return device.ensurePlaceholderPicture(); }, vertex, fragment, description);
}

std::shared_ptr<orv::Pipeline> VulkanDeviceImpl::createPipeline(std::string_view vertex, std::string_view fragment,
                                                                orv::PixelFormat color, bool hasDepth, bool blend,
                                                                bool hasStencil, bool additive, uint32_t samples) {
    // The key is built into this thread's buffer, so that a request of a made pipeline allocates
    // nothing; anything else is asked for in full.
    thread_local std::string key;
    // Clearing a string keeps its storage in practice, so after the first few requests the key
    // fits without a new allocation.
    key.clear();
    // This must write the same text as appendPipelineKey does for the description built below,
    // because finished pipelines are stored under that key. A difference would make this look-up
    // miss them or find the wrong one.
    appendSingleTargetKey(key, vertex, fragment, color, hasDepth, blend, hasStencil, additive, samples);
    if (std::shared_ptr<orv::Pipeline> made = madePipeline(key, PipelineRequestMode::RecordAndWait))
        return made;
    return requestPipeline(vertex, fragment,
                           singleTargetDescription(color, hasDepth, blend, hasStencil, additive, samples),
                           PipelineRequestMode::RecordAndWait, nullptr);
}

std::shared_ptr<orv::Pipeline> VulkanDeviceImpl::createTessellationPipeline(std::string_view vertex,
                                                                            std::string_view fragment,
                                                                            orv::PixelFormat color, bool hasDepth,
                                                                            uint32_t tessellationCeiling, bool blend,
                                                                            uint32_t samples) {
    // There is no early look-up here: the description is built on each call, and requestPipeline
    // searches for a finished pipeline itself.
    return requestPipeline(vertex, fragment,
                           tessellatedDescription(color, hasDepth, tessellationCeiling, blend, samples),
                           PipelineRequestMode::RecordAndWait, nullptr);
}

std::shared_ptr<orv::Pipeline> VulkanDeviceImpl::createPipelineForTargets(std::string_view vertex,
                                                                          std::string_view fragment,
                                                                          std::span<const orv::PixelFormat> colors) {
    // Refused before requestPipeline is reached, so the request leaves neither a recipe nor a
    // cache entry behind.
    if (colors.empty()) {
        reportError(*context_, "A pipeline was asked for that writes to no targets at all, which would draw nowhere, "
                               "so it was refused.  This is a fault in the program.");
        return {};
    }
    return requestPipeline(vertex, fragment, targetsDescription(colors), PipelineRequestMode::RecordAndWait, nullptr);
}

// Refuses whatever is asked. The vertex name and the tables are unnamed because nothing reads
// them; only the fragment name goes into the message.
std::shared_ptr<orv::Pipeline> VulkanDeviceImpl::createPipelineWithFunctionTables(
    std::string_view, std::string_view fragment, std::span<const orv::FunctionTable>) {
    std::string text = "'";
    text.append(fragment).append("' asks for tables of functions, which Vulkan does not have in a draw.  The effect "
                                 "that needed it cannot be drawn this way.");
    reportError(*context_, std::move(text));
    return {};
}

bool VulkanDeviceImpl::hasShaderFunction(std::string_view name) {
    return shaders.hasFunction(name);
}

std::shared_ptr<orv::Pipeline> VulkanDeviceImpl::createDescribedPipeline(const orv::RenderPipelineDescription& request) {
    // The request is judged before it is turned into a description, so a refused one is not
    // recorded as a recipe.
    std::string refusal = describedPipelineRefusal(request);
    if (!refusal.empty()) {
        reportError(*context_, std::move(refusal));
        return {};
    }
    return requestPipeline(request.vertexFunction, request.fragmentFunction, describedDescription(request),
                           PipelineRequestMode::RecordAndWait, nullptr);
}

// The short way to a finished pipeline, which takes no recipe lock and runs no maker. An empty
// result does not mean that the pipeline is missing, only that the caller must go through
// requestPipeline's full path.
std::shared_ptr<orv::Pipeline> VulkanDeviceImpl::madePipeline(std::string_view key, PipelineRequestMode mode) {
    // NoWait gives nothing for a present key, made or not: the cache says so.
    if (mode == PipelineRequestMode::NoWait)
        return nullptr;
    const auto* entry = pipelines.findMade(key, pipelines.hashOf(key));
    if (!entry)
        return nullptr;
    // A recorded request whose recipe is not known to be written down under the present label
    // goes the long way, which writes it down.
    if (mode == PipelineRequestMode::RecordAndWait &&
        entry->mark.load(std::memory_order_acquire) != recipeGeneration.load(std::memory_order_acquire))
        return nullptr;
    return entry->owner();
}

std::shared_ptr<orv::Pipeline> VulkanDeviceImpl::requestPipeline(std::string_view vertex, std::string_view fragment,
                                                                 const orv::PipelineDescription& description,
                                                                 PipelineRequestMode mode, bool* stillBeingMade) {
    thread_local std::string key;
    key.clear();
    appendPipelineKey(key, vertex, fragment, description);
    if (std::shared_ptr<orv::Pipeline> made = madePipeline(key, mode))
        return made;
    // Zero stands for "nothing recorded" and keeps the entry's mark untouched below. The recipe is
    // written down before the making, so it stays in the list even if the making fails.
    uint64_t recordedUnder = 0;
    if (mode == PipelineRequestMode::RecordAndWait)
        recordedUnder = recordRecipe(key, vertex, fragment, description);
    // A copy: the buffer is this thread's, and a making may request further pipelines on it.
    const std::string ownKey = key;
    std::shared_ptr<orv::Pipeline> pipeline = pipelines.get(
        ownKey, [&] { return makeRequestedPipeline(*this, vertex, fragment, description); },
        mode == PipelineRequestMode::NoWait, stillBeingMade);
    // The mark is the generation read before the making, not the present one. If the generation
    // moves from 3 to 4 while the driver compiles, 3 is stored, madePipeline sees the mismatch,
    // and the next recording request writes the recipe down again. The release store pairs with
    // the acquire load in madePipeline.
    if (pipeline && recordedUnder != 0)
        if (const auto* entry = pipelines.findMade(ownKey, pipelines.hashOf(ownKey)))
            entry->mark.store(recordedUnder, std::memory_order_release);
    return pipeline;
}

uint64_t VulkanDeviceImpl::recordRecipe(std::string_view key, std::string_view vertex, std::string_view fragment,
                                        const orv::PipelineDescription& description) {
    // The generation, the label, the key set and the list are handled under one lock, so the
    // returned generation is the one read together with the label check.
    std::lock_guard lock(recipeMutex);
    const uint64_t generation = recipeGeneration.load();
    // A recipe is a duplicate only if both label and key match: the same pipeline requested under
    // two labels is listed twice, and twice under one label only once.
    if (recipeKeys.find(std::pair<std::string_view, std::string_view>(recipeLabel, key)) != recipeKeys.end())
        return generation;
    recipeKeys.emplace(recipeLabel, std::string(key));
    PipelineRecipe recipe;
    // Kind 0 is a render pipeline; tryRecipe and prepareRecipe send kind 1 to the kernel making
    // instead.
    recipe.kind = 0;
    recipe.label = recipeLabel;
    recipe.vertex = std::string(vertex);
    recipe.fragment = std::string(fragment);
    recipe.description = description;
    recipeList.push_back(std::move(recipe));
    return generation;
}

// For render recipes 0 means made, 1 that a function of the recipe does not exist, and 2 that the
// device is lost or the making failed. Kernel recipes return the code of makeKernelRecipe.
uint8_t VulkanDeviceImpl::tryRecipe(const PipelineRecipe& recipe) {
    if (context_->lost.load())
        return 2;
    // Lives until the function returns, so it spans the kernel making as well as the render
    // making.
    MuteScope mute;
    if (recipe.kind == 1)
        return makeKernelRecipe(recipe);
    if (!recipeFunctionsExist(recipe))
        return 1;
    // Made outside the cache and let go at once: the driver's pipeline cache keeps the compile.
    return makeRenderPipeline(*this, recipe.vertex, recipe.fragment, recipe.description) ? 0 : 2;
}

// Uses the codes of tryRecipe but goes through the cache, so the pipeline stays there for later
// requests. NoWait also means that nothing is recorded: preparing a recipe does not add it to the
// list again.
uint8_t VulkanDeviceImpl::prepareRecipe(const PipelineRecipe& recipe) {
    if (context_->lost.load())
        return 2;
    if (recipe.kind == 1)
        return makeKernelRecipe(recipe);
    if (!recipeFunctionsExist(recipe))
        return 1;
    bool stillBeingMade = false;
    const bool made = requestPipeline(recipe.vertex, recipe.fragment, recipe.description, PipelineRequestMode::NoWait,
                                      &stillBeingMade) != nullptr;
    // A pipeline that the cache reports as still being made counts as success, because its making
    // is already under way.
    return made || stillBeingMade ? 0 : 2;
}

bool VulkanDeviceImpl::ensurePlaceholderPicture() {
    // Held across the upload, so that makings on several threads share one picture. After a failed
    // upload the member stays null, and the next call tries again.
    std::lock_guard lock(placeholderMutex);
    if (!placeholderTexture) {
        orv::TextureDescription desc;
        desc.width = 1;
        desc.height = 1;
        desc.format = orv::PixelFormat::RGBA16Float;
        desc.mipLevels = 1;
        desc.layers = 1;
        desc.samples = 1;
        // One RGBA16Float pixel is four channels of two bytes, hence 8 bytes, and zero bits are
        // 0.0 in a half float.
        const uint8_t transparentBlack[8] = {};
        placeholderTexture = upload(desc, transparentBlack, sizeof transparentBlack, 1);
        if (placeholderTexture) {
            const auto& view = static_cast<const VulkanReadView&>(placeholderTexture->readView());
            // The bare picture is published only after placeholderTexture holds the texture it
            // belongs to, which keeps it alive.
            placeholder.exchange(view.picture);
        }
    }
    return placeholderTexture != nullptr;
}

} // namespace orv::vulkan::detail
