// The module checks on the capabilities that lavapipe really reports: what it cannot run, and
// what a device made with a feature switched off refuses.
#include <gtest/gtest.h>

#include "render/vulkan/shaders/BindingChecks.h"
#include "render/vulkan/shaders/ModuleChecks.h"
#include "tests/render/vulkan/support/ShaderFixtures.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"

using namespace orv::vulkan;
using orv::vulkan::test::lavapipeOptions;
using orv::vulkan::test::makeContext;
using orv::vulkan::test::MessageCapture;

namespace {

// A failed read is reported but does not stop the test, since EXPECT lets the function return a
// value. The caller then gets an empty module, with no entry points, and goes on to the next
// fixture.
SpirvModule readFixture(std::string_view name) {
    std::string error;
    const auto words = mollo::test::fixtureWords(name);
    auto module = readSpirvModule(mollo::test::asBytes(words), error);
    EXPECT_TRUE(module) << name << ": " << error;
    return module ? std::move(*module) : SpirvModule{};
}

// Judges a module by its first entry point. The test for none matters for the empty module that
// readFixture returns on failure, where taking element 0 would read past the end.
ShaderStage stageOf(const SpirvModule& module) {
    return module.entryPoints.empty() ? ShaderStage::Other : module.entryPoints[0].stage;
}

// Every check a render function meets, in the makers' order; the first refusal.
std::string judge(const SpirvModule& module, const Capabilities& caps) {
    // Subgroup operations are judged first, and the built-ins are asked about only if that gave no
    // reason. A module with both faults therefore answers with the subgroup sentence.
    std::string reason =
        checkSubgroupOperations(module, stageOf(module), caps.subgroupFacts(), caps.name);
    if (reason.empty())
        reason = checkBuiltIns(module, stageOf(module), caps.featurePairs(), caps.name);
    return reason;
}

} // namespace

TEST(ModuleChecksOnLavapipe, RefusesWhatLavapipeCannotRun) {
    // Declared before the context, so it is destroyed after it: the options the context is made
    // from were built around this capture.
    MessageCapture capture;
    auto context = makeContext(lavapipeOptions(capture));
    ASSERT_TRUE(context);
    const Capabilities& caps = context->capabilities;
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // name begins with llvmpipe. On other graphics the sentences below would not hold, and the
    // test stops here.
    ASSERT_EQ(caps.name.rfind("llvmpipe", 0), 0u) << caps.name;

    // lavapipe runs subgroup operations in fragment shaders and kernels only.
    EXPECT_EQ(judge(readFixture("fx_subgroup_ballot"), caps),
              "it uses the subgroup's basic operations (SPIR-V's GroupNonUniform), which " +
                  caps.name +
                  " does not run in vertex shaders (its subgroupSupportedStages lacks the vertex "
                  "stage); updating the graphics driver may bring them");
    // The module uses quad operations, yet the refusal names the basic ones: the vertex stage runs
    // no subgroup operations at all here, and that is found before the quad question comes up.
    EXPECT_EQ(judge(readFixture("fx_subgroup_quad_vertex"), caps),
              "it uses the subgroup's basic operations (SPIR-V's GroupNonUniform), which " +
                  caps.name +
                  " does not run in vertex shaders (its subgroupSupportedStages lacks the vertex "
                  "stage); updating the graphics driver may bring them");
    EXPECT_EQ(judge(readFixture("fx_subgroup_quad_fragment"), caps), "");

    // It offers no fragment barycentrics.
    EXPECT_EQ(judge(readFixture("fx_barycentric"), caps),
              "it reads where in its triangle each fragment lies (the Metal Shading Language's "
              "[[barycentric_coord]], SPIR-V's BaryCoordKHR), and Vulkan gives a fragment shader "
              "that only with the feature fragmentShaderBarycentric "
              "(VK_KHR_fragment_shader_barycentric), which " +
                  caps.name +
                  " does not offer; graphics whose driver offers that extension (many do not), or "
                  "an updated graphics driver that brings it, is the remedy");

    // Nor does it index arrays of pictures by anything but constants.
    const SpirvModule arrays = readFixture("fx_texture_arrays");
    // Collected in the order of the module's bindings and compared as one list, so an array
    // missing, added or moved shows up as well as a wrong sentence.
    std::vector<std::string> reasons;
    for (const auto& b : arrays.bindings) {
        if (b.count == 1) continue;
        // Subtracting 96, the binding of fragment picture 0, gives the slot. The facts come from
        // the real device, where the first array passes for its constant index, two fail by their
        // index, and 'counts' fails for its whole numbers.
        reasons.push_back(
            checkTextureArrays(b, b.binding - 96, 64, arrayIndexingOf(caps), caps.name));
    }
    EXPECT_EQ(
        reasons,
        (std::vector<std::string>{
            "",
            "it reads an array of 8 pictures ('computed') by an index that is not a "
            "constant, which needs shaderSampledImageArrayDynamicIndexing, " +
                caps.name + " does not offer it; updating the graphics driver may bring it",
            "it reads an array of 4 pictures ('perPixel') by an index that differs from pixel "
            "to pixel, which needs Vulkan 1.2's shaderSampledImageArrayNonUniformIndexing, " +
                caps.name +
                " does not offer it; updating the graphics driver may bring it, or graphics "
                "that do",
            "it declares an array of 2 pictures ('counts') that are not 2D pictures of "
            "floats (one of layers, multisampled, of whole numbers, or not flat); only "
            "arrays of texture2d<float> and texture2d<half> are taken here, as every array "
            "our shaders declare is"}));

    // What it does run.
    for (const char* fixture :
         {"fx_point_size", "fx_buffers", "fx_byte_reader", "fx_stencil_export", "fx_layer_output",
          "fx_layer_output_13", "fx_clip_distance", "fx_shadow", "fx_primitive_id",
          "fx_tessellation_evaluation"}) {
        // Each fixture is judged at the stage of its own entry point, so these pass both the
        // subgroup check and the built-in check of the stage they were compiled for.
        EXPECT_EQ(judge(readFixture(fixture), caps), "") << fixture;
    }
    // Asked directly, so that a failure here points to narrow storage and not to one of the other
    // rows that judge goes through.
    EXPECT_EQ(checkNarrowStorage(readFixture("fx_narrow_storage"), caps.featurePairs(), caps.name),
              "");
    // Binding 173 is one of the two anisotropic samplers, so an empty answer needs the card to
    // report the feature.
    EXPECT_EQ(checkSamplerAnisotropy(173, caps.samplerAnisotropy, caps.name), "");
}

TEST(ModuleChecksOnLavapipe, FeaturesSwitchedOffByTheirOptions) {
    MessageCapture capture;
    auto options = lavapipeOptions(capture);
    // The switches must be set before the context is made, because the device is created with or
    // without the features and its capabilities record which. Each one is tried below with a
    // fixture that needs just that feature.
    options.useByteBuffers = false;
    options.useQuadOperations = false;
    options.useLayerOutput = false;
    auto context = makeContext(options);
    ASSERT_TRUE(context);
    const Capabilities& caps = context->capabilities;

    // The sentence has to say "offers and this device was made without", since the remedy is then
    // another way of making the device and not another driver.
    EXPECT_EQ(judge(readFixture("fx_byte_reader"), caps),
              "it reads 8-bit values from a storage buffer (the Metal Shading Language's device "
              "uchar *, SPIR-V's StorageBuffer8BitAccess: what each of Palvet's triangles is clear "
              "of, a byte each) with the feature storageBuffer8BitAccess, which " +
                  caps.name +
                  " offers and this device was made without (DeviceOptions::useByteBuffers is "
                  "false, as a test of the second way sets it); make the device with it, or draw "
                  "the second way");
    // This same fixture passes in the test above with the default options, so the refusal comes
    // from the switch and not from the stage or the card.
    EXPECT_EQ(judge(readFixture("fx_subgroup_quad_fragment"), caps),
              "it uses the subgroup's quad operations (SPIR-V's GroupNonUniformQuad), which " +
                  caps.name +
                  " offers and this device was made without "
                  "(DeviceOptions::useQuadOperations)");
    // Another fixture that passes above. The vertex stage matters, as the layer feature is asked
    // for where a vertex shader chooses the layer.
    EXPECT_EQ(judge(readFixture("fx_layer_output"), caps),
              "it chooses the layer each triangle is drawn into (the Metal Shading Language's "
              "[[render_target_array_index]], SPIR-V's Layer from a vertex shader: the Cindral's "
              "curtain seen from each light), and Vulkan lets a vertex shader choose it only with "
              "the feature shaderOutputLayer, which " +
                  caps.name +
                  " offers and this device was made without (DeviceOptions::useLayerOutput is "
                  "false, as a test of the second way sets it); make the device with it, or draw "
                  "the second way");
    // Barycentrics stay "not offered": a switch cannot turn off what was never there.
    EXPECT_NE(judge(readFixture("fx_barycentric"), caps).find("does not offer"), std::string::npos);
    // A fixture that needs none of the three switched-off features still passes, so each switch
    // takes away its own feature and no more.
    EXPECT_EQ(judge(readFixture("fx_point_size"), caps), "");
}
