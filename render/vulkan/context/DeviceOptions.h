#pragma once
// What the application asks of the render device when it makes it. Every `use` switch only turns
// a feature off: a feature is used when the graphics offer it and its switch is on.

#include "render/vulkan/context/DeviceMessage.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace orv::vulkan {

class WindowSurface;

struct DeviceOptions {
    std::string shaderFolder;     // handed to the device's shader library
    std::string graphicsName;     // the card to use, matched without regard to case; empty: any
    bool wholeNameOnly = false;   // graphicsName must be the card's whole name
    bool allowCpuGraphics = false; // a card of the processor type may be chosen without a name
    int32_t graphicsIndex = 0;    // which of the equally good cards, 0 the first
    bool validation = false;      // VK_LAYER_KHRONOS_validation, its messages to `report`
    bool synchronisationChecks = false; // the layer's synchronisation validation (needs validation)
    bool shaderReadHeuristic = false;   // the layer reads each shader for them (needs the above)
    bool useLocalRead = true;
    bool useQuadOperations = true;
    bool useRayQuery = true;
    bool useArrayIndexing = true;
    bool useLargePoints = true;
    bool usePrimitiveId = true;
    bool useBarycentrics = true;
    bool useClipDistance = true;
    bool useDrawStores = true;
    bool useHalfFloats = true;
    bool useShortInts = true;
    bool useByteInts = true;
    bool useByteBuffers = true;
    bool useShortBuffers = true;
    bool useStencilExport = true;
    bool useLayerOutput = true;
    bool useFloatAtomics = true;
    uint32_t vulkanVersion = 0;      // packed as Vulkan packs versions; 0 asks for the newest known
    WindowSurface* window = nullptr; // null for a device that only draws off screen; not owned
    std::span<const uint8_t> keptPipelines; // the pipeline-cache file read at start; may be empty
    std::function<void(const DeviceMessage&)> report; // the message sink; may be empty
};

} // namespace orv::vulkan
