#pragma once
// What the live encoder knows of the render pass it encodes: built when the pass is begun and read
// by every state call and draw until the pass ends. Shared only by the frame's render-pass
// recording and the encoder; lives on the recording thread for one pass.

#include "render/PixelFormat.h"
#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace orv::vulkan::detail {

struct Picture;

struct PassInfo {
    std::string name;                          // the description's name, "(unnamed)" when empty
    std::vector<Picture*> colorPictures;       // in attachment order
    std::vector<orv::PixelFormat> colorFormats; // the same order
    Picture* depthPicture = nullptr;
    Picture* stencilPicture = nullptr; // the depth picture when one picture serves both
    std::set<Picture*> sampled;        // the pictures named in the pass's reads
    std::set<Picture*> targets;        // every colour, resolve, depth and stencil picture
    std::set<VkBuffer> writtenBuffers; // the only buffers the pass's draws may write
    uint32_t readInPlaceMask = 0;      // bit i: colour target i is read in place
    uint32_t width = 0;                // from the first target; 0 until then
    uint32_t height = 0;
    uint32_t samples = 1;
    uint32_t layers = 1;
    std::vector<Picture*> resolvePictures; // one per colour target, null when not resolved
    bool classic = false;                  // begun as a classic render pass
    VkRenderPass classicRenderPass = VK_NULL_HANDLE; // what pipeline variants of a classic pass are made for
};

} // namespace orv::vulkan::detail
