#pragma once
// The test of a module's ray tracing, applied by the pipeline and kernel makers to every module
// they load: the capabilities of ray-tracing pipelines are refused outright (this back end traces
// rays inline, by ray queries), and ray queries need the device to use them. Pure; any thread.

#include "render/vulkan/shaders/SpirvModule.h"

#include <string>
#include <string_view>

namespace orv::vulkan {

// Empty when the module may run, else a reason that begins "it".
std::string checkRayTracing(const SpirvModule& module, bool rayQueryInUse, bool rayQueryOffered,
                            std::string_view graphicsName);

} // namespace orv::vulkan
