/*
 * Refuses a shader module by the SPIR-V capabilities it declares. checkRayTracing first looks for
 * two capabilities it turns down on every device, then, if the device has no ray queries in use,
 * for the two that stand for ray queries.
 */
#include "render/vulkan/pipelines/RayTracingCheck.h"

#include "render/vulkan/context/GraphicsChoice.h"

namespace orv::vulkan {

namespace {

constexpr uint32_t kRayQueryProvisional = 4471;
constexpr uint32_t kRayQuery = 4472;
constexpr uint32_t kPrimitiveCulling = 4478;
constexpr uint32_t kRayTracing = 4479;

} // namespace

std::string checkRayTracing(const SpirvModule& module, bool rayQueryInUse, bool rayQueryOffered,
                            std::string_view graphicsName) {
    for (uint32_t capability : module.capabilities) {
        if (capability == kPrimitiveCulling)
            return "it skips whole kinds of primitive (SPIR-V's RayTraversalPrimitiveCullingKHR, the ray flags that "
                   "skip triangles or boxes), which this backend does not ask of the device and no shader of ours "
                   "uses.  This is a fault in the program";
        if (capability == kRayTracing)
            return "it asks for Vulkan's ray tracing pipeline (SPIR-V's RayTracingKHR), which this backend does not "
                   "use: every intersector of ours is a ray query, called inline (docs/windows/RAYTRACING.md, "
                   "section 2).  This is a fault in the program";
    }
    // Runs after the whole list has been searched above, so a module that also names a refused
    // capability gets that reason, whatever the device can do. rayQueryOffered does not affect the
    // decision; it is passed on for the explanation.
    if (!rayQueryInUse) {
        for (uint32_t capability : module.capabilities)
            if (capability == kRayQueryProvisional || capability == kRayQuery)
                return "it traces rays, and that needs " + explainNoRayQuery(graphicsName, rayQueryOffered);
    }
    return {};
}

} // namespace orv::vulkan
