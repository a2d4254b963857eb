/*
 * Answers questions about a module that has already been read, and turns its enums into words for
 * messages. The lookups search the record's vectors without changing them, so they give useful
 * answers only once readSpirvModule has filled those and sorted builtIns. The free functions keep
 * no state and need no module.
 */
#include "render/vulkan/shaders/SpirvModule.h"

#include "render/vulkan/shaders/VulkanBindings.h"

#include <algorithm>

namespace orv::vulkan {

const SpirvModule::EntryPoint* SpirvModule::findEntryPoint(std::string_view name) const {
    for (const EntryPoint& entry : entryPoints) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

bool SpirvModule::hasCapability(uint32_t capability) const {
    // Linear, because capabilities keeps module order; a binary search here could miss an entry.
    return std::find(capabilities.begin(), capabilities.end(), capability) != capabilities.end();
}

bool SpirvModule::hasBuiltIn(uint32_t builtIn) const {
    // Relies on builtIns being sorted, which readSpirvModule does just before it returns; in an
    // unsorted list a value that is there could be missed.
    return std::binary_search(builtIns.begin(), builtIns.end(), builtIn);
}

bool isPixelSampler(uint32_t samplerBinding) {
    return samplerBinding == ORV_VK_SAMPLER(ORV_VK_LINEAR_PIXELS) ||
           samplerBinding == ORV_VK_SAMPLER(ORV_VK_NEAREST_PIXELS);
}

const char* kindName(BindingKind kind) {
    switch (kind) {
        case BindingKind::StorageBuffer: return "a storage buffer";
        case BindingKind::UniformBuffer: return "a uniform buffer";
        case BindingKind::Texture: return "a texture";
        case BindingKind::WritableTexture: return "a writable texture";
        case BindingKind::Sampler: return "a sampler";
        case BindingKind::CombinedTexture: return "a texture joined to its sampler";
        case BindingKind::TargetReadInPlace: return "the fragment's own target, read in place";
        case BindingKind::PushConstants: return "push constants";
        case BindingKind::RayScene: return "a ray-traced scene (an acceleration structure)";
        case BindingKind::Unbound: return "a resource this backend does not bind";
    }
    // Reached only by a value outside the enum, as the named kinds have all returned above.
    return "a resource of no known kind";
}

const char* stageName(ShaderStage stage) {
    switch (stage) {
        case ShaderStage::Vertex: return "vertex";
        case ShaderStage::Fragment: return "fragment";
        case ShaderStage::Compute: return "compute";
        case ShaderStage::TessellationControl: return "tessellation control";
        case ShaderStage::PostTessellationVertex: return "post-tessellation vertex";
        case ShaderStage::Other: break;
    }
    return "another stage";
}

} // namespace orv::vulkan
