/*
 * Checks the answer given for a shader module from the list of capabilities it declares: an empty
 * text when it can be used, otherwise the reason why not. Only the capability list is filled in,
 * so no shader or device is needed.
 */
#include "render/vulkan/context/GraphicsChoice.h"
#include "render/vulkan/pipelines/RayTracingCheck.h"

#include <gtest/gtest.h>

using namespace orv::vulkan;

TEST(RayTracingCheck, TheFirstRayTracingCapabilityDecides) {
    const std::string culling =
        "it skips whole kinds of primitive (SPIR-V's RayTraversalPrimitiveCullingKHR, the ray flags that skip "
        "triangles or boxes), which this backend does not ask of the device and no shader of ours uses.  This is a "
        "fault in the program";
    const std::string pipelines =
        "it asks for Vulkan's ray tracing pipeline (SPIR-V's RayTracingKHR), which this backend does not use: every "
        "intersector of ours is a ray query, called inline (docs/windows/RAYTRACING.md, section 2).  This is a fault "
        "in the program";
    struct Case {
        std::vector<uint32_t> capabilities;
        bool rayQueryInUse;
        bool offered;
        std::string answer;
    };
    // With 4478 and 4479 both present, the one listed first gives the reason. 4472 alone is
    // refused only while ray queries are not in use, and a 4479 after it still gives the pipeline
    // reason. Whether the device offers ray queries changes only the explanation.
    const Case cases[] = {
        {{1}, false, false, ""},
        {{1, 4478, 4479}, true, true, culling},
        {{4479, 4478}, true, true, pipelines},
        {{4472, 4479}, false, false, pipelines},
        {{4472}, true, true, ""},
        {{4472}, false, false, "it traces rays, and that needs " + explainNoRayQuery("Test Graphics", false)},
        {{4471}, false, true, "it traces rays, and that needs " + explainNoRayQuery("Test Graphics", true)},
    };
    for (const Case& c : cases) {
        SpirvModule module;
        module.capabilities = c.capabilities;
        EXPECT_EQ(checkRayTracing(module, c.rayQueryInUse, c.offered, "Test Graphics"), c.answer);
    }
}
