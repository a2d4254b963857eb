#pragma once
// The making of one render pipeline: every problem that can be found before the driver compiles
// is looked for in a fixed order and refused in one sentence that names the pipeline; then the
// layouts and shader modules are made and the first variant (a filled triangle list) is compiled,
// so that a pipeline the driver cannot compile is never handed out. Runs on the asking thread;
// different pipelines may be made at once on different threads.

#include "render/Pipeline.h"
#include "render/PipelineDescription.h"

#include <functional>
#include <memory>
#include <string_view>

namespace orv::vulkan::detail {

class ShaderLibrary;
class VulkanDeviceImpl;
struct VulkanContext;

// The made pipeline (a VulkanPipeline), or empty after a reason was reported through the context.
// An empty fragment name asks for a pipeline that draws depth alone.
std::shared_ptr<orv::Pipeline> makeRenderPipeline(VulkanDeviceImpl& device, std::string_view vertex,
                                                  std::string_view fragment, const orv::PipelineDescription& description);

// The same over the parts the making uses: the context, the shader library, and the making of the
// stand-in picture that arrays of pictures need (true when the device holds one).
std::shared_ptr<orv::Pipeline> makeRenderPipeline(VulkanContext& context, ShaderLibrary& shaders,
                                                  const std::function<bool()>& ensurePlaceholderPicture,
                                                  std::string_view vertex, std::string_view fragment,
                                                  const orv::PipelineDescription& description);

} // namespace orv::vulkan::detail
