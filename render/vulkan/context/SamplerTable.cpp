/*
 * Describes each fixed sampler as a filled VkSamplerCreateInfo, without calling Vulkan.
 * samplerInfo starts from one base, with linear filtering, clamped edges and the first mip level
 * only, and the switch then changes just the fields in which a kind differs. Fields a case leaves
 * alone keep the base value, so a change to the base reaches many kinds at once.
 */
#include "render/vulkan/context/SamplerTable.h"

namespace orv::vulkan::detail {

namespace {

void addressAll(VkSamplerCreateInfo& info, VkSamplerAddressMode mode) {
    info.addressModeU = mode;
    info.addressModeV = mode;
    info.addressModeW = mode;
}

void trilinear(VkSamplerCreateInfo& info) {
    // Both fields are needed: with the base's maxLod of 0, reads would stay on the first level
    // whatever the mip mode.
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    info.maxLod = 1000.0f;
}

void compare(VkSamplerCreateInfo& info, VkCompareOp op) {
    info.compareEnable = VK_TRUE;
    info.compareOp = op;
}

} // namespace

VkSamplerCreateInfo samplerInfo(SamplerKind kind, bool anisotropy) {
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    addressAll(info, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
    info.mipLodBias = 0.0f;
    info.anisotropyEnable = VK_FALSE;
    info.maxAnisotropy = 0.0f;
    info.compareEnable = VK_FALSE;
    info.compareOp = VK_COMPARE_OP_ALWAYS;
    info.minLod = 0.0f;
    info.maxLod = 0.0f;
    // Seen only by kinds that clamp to the border, where a read outside the picture gives 0 in all
    // four channels.
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;

    // There is no default case: a value outside the enum would get the base, the same as
    // LinearClamp.
    switch (kind) {
    case SamplerKind::LinearClamp: break;
    case SamplerKind::NearestClamp:
        info.magFilter = info.minFilter = VK_FILTER_NEAREST;
        break;
    case SamplerKind::LinearBorder: addressAll(info, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER); break;
    case SamplerKind::TrilinearBorder:
        trilinear(info);
        addressAll(info, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER);
        break;
    case SamplerKind::TrilinearClamp: trilinear(info); break;
    case SamplerKind::LinearRepeat: addressAll(info, VK_SAMPLER_ADDRESS_MODE_REPEAT); break;
    case SamplerKind::TrilinearRepeat:
        trilinear(info);
        addressAll(info, VK_SAMPLER_ADDRESS_MODE_REPEAT);
        break;
    case SamplerKind::LinearMirror: addressAll(info, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT); break;
    // Coordinates count pixels here: in a picture 640 wide the middle is 320, not 0.5. Vulkan then
    // demands equal filters, nearest mip mode, both lod limits at 0, clamped edges, no comparison
    // and no anisotropy, all of which the base supplies.
    case SamplerKind::LinearPixels: info.unnormalizedCoordinates = VK_TRUE; break;
    case SamplerKind::NearestPixels:
        info.magFilter = info.minFilter = VK_FILTER_NEAREST;
        info.unnormalizedCoordinates = VK_TRUE;
        break;
    case SamplerKind::CompareLess: compare(info, VK_COMPARE_OP_LESS); break;
    case SamplerKind::CompareLessEqual: compare(info, VK_COMPARE_OP_LESS_OR_EQUAL); break;
    case SamplerKind::CompareLessEqualWhiteBorder:
        compare(info, VK_COMPARE_OP_LESS_OR_EQUAL);
        addressAll(info, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER);
        // Outside the picture the stored depth reads as 1, so a reference of 0.7 passes there,
        // since 0.7 <= 1.
        info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
        break;
    // Vulkan allows anisotropyEnable only on a device made with the samplerAnisotropy feature, so
    // `anisotropy` must reflect that.
    case SamplerKind::AnisotropicClamp:
    case SamplerKind::AnisotropicRepeat:
        trilinear(info);
        // Without anisotropic filtering the sampler is still made, as a trilinear one.
        info.anisotropyEnable = anisotropy ? VK_TRUE : VK_FALSE;
        info.maxAnisotropy = anisotropy ? 8.0f : 1.0f;
        if (kind == SamplerKind::AnisotropicRepeat) addressAll(info, VK_SAMPLER_ADDRESS_MODE_REPEAT);
        break;
    // With u = 1.25 the read wraps to 0.25, while v = 1.25 stays on the last row through the
    // base's clamp.
    case SamplerKind::LinearRepeatClampV: info.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT; break;
    case SamplerKind::LinearRepeatBorderV:
        info.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
        info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
        break;
    case SamplerKind::NearestRepeatBorderV:
        info.magFilter = info.minFilter = VK_FILTER_NEAREST;
        info.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
        info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
        break;
    }
    return info;
}

} // namespace orv::vulkan::detail
