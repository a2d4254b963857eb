/*
 * Builds small shader modules by hand, runs them through applyBindingRules, and compares either
 * the refusal text or the merged binding table. The helpers stack: resource makes one binding,
 * moduleOf wraps a list of them, and apply turns the two modules of a Case into stage records
 * judged under the capabilities from graphics. Tests of accepted input first require an empty
 * refusal and then read rows by index, which relies on the table being ordered by binding number.
 * The last two tests call the range functions and the per-stage limit check directly, without a
 * module.
 */
#include "render/vulkan/pipelines/RenderBindingRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace orv::vulkan;
using namespace orv::vulkan::detail;

namespace {

// Fills in a 2D binding that is valid by default and lets change adjust it, so a case spells out
// just the field it is about. The change runs last and wins over the defaults, which is how one
// case sets hasBinding back to false. Fields not set here keep the type's own defaults, and
// expected texts lean on them: 'alias' is reported with a length of 1 that no case sets.
SpirvModule::Binding resource(std::string name, uint32_t binding, BindingKind kind,
                              std::function<void(SpirvModule::Binding&)> change = {}) {
    SpirvModule::Binding b;
    b.name = std::move(name);
    b.binding = binding;
    b.hasBinding = true;
    b.kind = kind;
    b.dimension = 1; // 2D
    b.floatSampled = kind == BindingKind::Texture;
    // An empty std::function tests as false, and calling one would throw, so this check is what
    // makes the default argument mean no change.
    if (change)
        change(b);
    return b;
}

// Fills in the bindings and nothing else. The function name and stage bit that the rules need
// travel in the StageRecord, so the module can do without an entry point.
SpirvModule moduleOf(std::vector<SpirvModule::Binding> bindings) {
    SpirvModule m;
    m.bindings = std::move(bindings);
    return m;
}

// Grants anisotropy and both kinds of array indexing, so a case is not refused for lack of one of
// them. A test of a capability check starts from this set and switches one off.
Capabilities graphics() {
    Capabilities c;
    c.name = "Test Graphics";
    c.samplerAnisotropy = true;
    c.dynamicArrayIndexing = true;
    c.nonUniformArrayIndexing = true;
    return c;
}

// Filled by position, so a new or moved field means touching the rows of the table below and the
// single cases in later tests. colorTargets bounds which targets may be read in place, tessellated
// picks the stage bit of the first record, and refusal is the whole expected text.
struct Case {
    const char* what;
    std::vector<SpirvModule::Binding> vertex;
    std::vector<SpirvModule::Binding> fragment;
    uint32_t colorTargets;
    bool tessellated;
    std::string refusal;
};

// The records point at the two modules, which is why these are named locals: they have to live
// until applyBindingRules returns. A stage with no bindings in the case still gets a record, with
// an empty module.
BindingRulesResult apply(const Case& c, const Capabilities& caps = graphics()) {
    const SpirvModule vertex = moduleOf(c.vertex);
    const SpirvModule fragment = moduleOf(c.fragment);
    // The numbers are Vulkan's stage bits: 1 vertex, 2 tessellation control, 4 tessellation
    // evaluation, 16 fragment. In a tessellated draw the vertex-side function runs as the
    // evaluation stage, so its bit becomes 4, while the name quoted in refusals stays 'vert'.
    const StageRecord records[] = {
        {"vert", &vertex, c.tessellated ? 4u : 1u},
        {"frag", &fragment, 16u},
    };
    return applyBindingRules(records, c.colorTargets, c.tessellated, caps);
}

} // namespace

// Whole strings are compared, so a change of wording in the rules, or in the name of a kind, has
// to be made here as well. An unnamed resource drops the quoted name, as in "declares a texture at
// binding 200".
TEST(RenderBindingRules, RefusalsNameTheResourceAndTheRule) {
    using K = BindingKind;
    // Ranges decide most cases. Binding 3 is a vertex buffer, so the fragment's declaration is the
    // one refused. An array of 4 at 40 takes 40 to 43, so a texture at 42 falls inside it. The two
    // cases for 212 differ in the tessellated flag alone and expect the same text, because neither
    // a vertex nor an evaluation function may declare the factors.
    const Case cases[] = {
        {"a buffer shared by both stages", {resource("data", 3, K::StorageBuffer)}, {resource("data", 3, K::StorageBuffer)},
         1, false, "'frag' declares a storage buffer 'data' at binding 3, which belongs to the vertex stage"},
        {"an array overlapping a texture",
         {resource("arr", 40, K::Texture, [](auto& b) { b.count = 4; }), resource("t42", 42, K::Texture)}, {}, 1, false,
         "'t42' at binding 42 lies inside the array 'arr' (bindings 40 to 43); an array's slots are its own"},
        {"a uniform buffer", {resource("u", 0, K::UniformBuffer)}, {}, 1, false,
         "'vert' declares a uniform buffer 'u' at binding 0, where VulkanBindings.h places a storage buffer"},
        {"an input attachment index that names another target", {},
         {resource("target", 176, K::TargetReadInPlace, [](auto& b) {
             // The index has to equal the binding minus 176. Binding 176 means target 0, so index
             // 1 contradicts it. The next case leaves the index out at 178, and its text works out
             // target 2 from the binding.
             b.hasInputAttachmentIndex = true;
             b.inputAttachmentIndex = 1;
         })},
         1, false,
         "'frag' declares the fragment's own target, read in place 'target' at binding ORV_VK_INPUT_ATTACHMENT(0) "
         "with input attachment index 1; the two must name the same colour target: [[vk::input_attachment_index(0)]] "
         "with [[vk::binding(ORV_VK_INPUT_ATTACHMENT(0), ORV_VK_SET)]] (render/vulkan/shaders/VulkanBindings.h)"},
        {"a target read in place without an index", {},
         {resource("", 178, K::TargetReadInPlace)}, 4, false,
         "'frag' declares the fragment's own target, read in place at binding ORV_VK_INPUT_ATTACHMENT(2) with no "
         "input attachment index; the two must name the same colour target: [[vk::input_attachment_index(2)]] with "
         "[[vk::binding(ORV_VK_INPUT_ATTACHMENT(2), ORV_VK_SET)]] (render/vulkan/shaders/VulkanBindings.h)"},
        {"reading target 1 of one", {},
         {resource("second", 177, K::TargetReadInPlace, [](auto& b) {
             // Binding 177 and index 1 agree, so this case gets past that rule and fails on the
             // count: with one colour target the sole valid index is 0.
             b.hasInputAttachmentIndex = true;
             b.inputAttachmentIndex = 1;
         })},
         1, false,
         "'frag' declares the fragment's own target, read in place 'second', which reads colour target 1 in place, "
         "and the pipeline draws into 1 colour target (counted from 0)"},
        {"reading target 3 of two", {},
         {resource("fourth", 179, K::TargetReadInPlace, [](auto& b) {
             // 179 - 176 = 3 agrees with the index, but two targets allow 0 and 1. This case also
             // covers the plural in "2 colour targets".
             b.hasInputAttachmentIndex = true;
             b.inputAttachmentIndex = 3;
         })},
         2, false,
         "'frag' declares the fragment's own target, read in place 'fourth', which reads colour target 3 in place, "
         "and the pipeline draws into 2 colour targets (counted from 0)"},
        {"the factors from a user's function", {resource("factors", 212, K::StorageBuffer)}, {}, 1, true,
         "'vert' declares a storage buffer 'factors' at binding 212, which belongs to a tessellated draw's own "
         "control stage"},
        {"the factors untessellated", {resource("factors", 212, K::StorageBuffer)}, {}, 1, false,
         "'vert' declares a storage buffer 'factors' at binding 212, which belongs to a tessellated draw's own "
         "control stage"},
        {"binding 215", {}, {resource("s", 215, K::Sampler)}, 1, false,
         "'frag' declares a sampler 's' at binding 215, which no part of render/vulkan/shaders/VulkanBindings.h fills"},
        {"an unnamed texture among fragment buffers", {}, {resource("", 200, K::Texture)}, 1, false,
         "'frag' declares a texture at binding 200, where VulkanBindings.h places a storage buffer"},
        {"a sampler among textures", {}, {resource("s", 100, K::Sampler)}, 1, false,
         "'frag' declares a sampler 's' at binding 100, where VulkanBindings.h places a texture"},
        {"a texture among samplers", {resource("t", 161, K::Texture)}, {}, 1, false,
         "'vert' declares a texture 't' at binding 161, where VulkanBindings.h places a sampler"},
        {"a buffer read in place", {}, {resource("b", 176, K::StorageBuffer)}, 1, false,
         "'frag' declares a storage buffer 'b' at binding 176, where VulkanBindings.h places the fragment's own "
         "target, read in place"},
        {"a fragment texture in the vertex function", {resource("t", 96, K::Texture)}, {}, 1, false,
         "'vert' declares a texture 't' at binding 96, which belongs to the fragment stage"},
        {"push constants", {resource("pc", 0, K::PushConstants)}, {}, 1, false,
         "'vert' declares push constants 'pc'; this backend passes everything through buffers, never push constants"},
        {"set 1", {resource("b", 0, K::StorageBuffer, [](auto& b) { b.set = 1; })}, {}, 1, false,
         "'vert' declares a storage buffer 'b' without a binding in set 0; every resource is placed with "
         "[[vk::binding(ORV_VK_..., ORV_VK_SET)]] (render/vulkan/shaders/VulkanBindings.h)"},
        {"no binding", {resource("b", 0, K::StorageBuffer, [](auto& b) { b.hasBinding = false; })}, {}, 1, false,
         "'vert' declares a storage buffer 'b' without a binding in set 0; every resource is placed with "
         "[[vk::binding(ORV_VK_..., ORV_VK_SET)]] (render/vulkan/shaders/VulkanBindings.h)"},
        {"one binding declared with two lengths",
         {resource("pics", 40, K::Texture, [](auto& b) { b.count = 4; }), resource("alias", 40, K::Texture)}, {}, 1,
         false,
         "'vert' declares a texture 'alias' at binding 40 as 1, where the other stage declares 4; one binding is one "
         "length in both stages"},
        {"a written texture", {}, {resource("t", 96, K::Texture, [](auto& b) { b.written = true; })}, 1, false,
         "'frag' declares a texture 't' that it may write; a draw here writes buffers only, never a picture (a "
         "picture a shader writes is a kernel's: ComputeDevice::createStorageTarget)"},
    };
    for (const Case& c : cases) {
        const BindingRulesResult result = apply(c);
        EXPECT_EQ(result.refusal, c.refusal) << c.what;
        // A refusal comes without rows, even where some declarations were fine: in the first case
        // the vertex stage's own buffer at 3 is valid, yet it is not returned.
        EXPECT_TRUE(result.bindings.empty()) << c.what;
    }
}

// Both resources sit in the right fragment ranges, so the missing capability is what refuses them.
// Just the opening of the text is compared, which leaves the rest of the wording free.
TEST(RenderBindingRules, ChecksOfTheModuleLayerAreWrappedWithTheFunctionName) {
    Capabilities caps = graphics();
    // resource puts nothing about anisotropy on the binding, so the sampler at 173 is recognised
    // by its number alone.
    caps.samplerAnisotropy = false;
    const Case anisotropic{"", {}, {resource("s", 173, BindingKind::Sampler)}, 1, false, ""};
    // Searching backwards from position 0 can match at the very start or not at all, so a result
    // of 0 means the text begins with these words.
    EXPECT_EQ(apply(anisotropic, caps).refusal.rfind("'frag': it reads the sampler at binding 173", 0), 0u)
        << apply(anisotropic, caps).refusal;

    // Back to the full set, so that the missing anisotropy has no part in the second check.
    caps = graphics();
    caps.dynamicArrayIndexing = false;
    // Four pictures from 96 fill 96 to 99, all fragment textures, so the placement is fine. The
    // array is refused for its indexing, and nonUniformArrayIndexing, which is still on, does not
    // make up for the missing dynamicArrayIndexing.
    const Case array{"",
                     {},
                     {resource("pics", 96, BindingKind::Texture, [](auto& b) { b.count = 4; b.indexing = 1; })},
                     1, false, ""};
    EXPECT_EQ(apply(array, caps).refusal.rfind("'frag': it reads an array of 4 pictures", 0), 0u)
        << apply(array, caps).refusal;
}

// Ten declarations give nine rows, because both stages declare binding 160 and share one row.
TEST(RenderBindingRules, AcceptedResourcesMergeIntoOneTable) {
    using K = BindingKind;
    // The fragment list runs out of number order (214 before 196 before 177), so the order found
    // below comes from the rules and not from the declarations. Three colour targets leave room
    // for target 1 to be read in place.
    const Case c{"",
                 {resource("positions", 0, K::StorageBuffer), resource("ray", 5, K::RayScene),
                  resource("linear", 160, K::Sampler), resource("height", 32, K::Texture, [](auto& b) {
                      // Textures refer to samplers by binding number, not by name, so 160 here is
                      // the sampler 'linear'.
                      b.samplerBindings = {160};
                  })},
                 {resource("colour", 96, K::Texture, [](auto& b) { b.samplerBindings = {160, 168}; b.compared = true; }),
                  resource("", 160, K::Sampler), resource("pixels", 168, K::Sampler),
                  resource("seventeen", 214, K::Sampler), resource("out", 196, K::StorageBuffer, [](auto& b) {
                      // A fragment function may write a buffer; the same flag on a texture is
                      // refused in the first test.
                      b.written = true;
                  }),
                  resource("second", 177, K::TargetReadInPlace, [](auto& b) {
                      b.hasInputAttachmentIndex = true;
                      b.inputAttachmentIndex = 1;
                  })},
                 3, false, ""};
    const BindingRulesResult result = apply(c);
    // An empty refusal means accepted. This has to stop the test on failure, since the rows are
    // indexed below and a refused result has none.
    ASSERT_EQ(result.refusal, "");
    // A mask with one bit per target, not a count: reading target 1 sets 1 << 1 = 2.
    EXPECT_EQ(result.readInPlaceTargets, 2u);
    std::vector<uint32_t> numbers;
    for (const PipelineBinding& row : result.bindings)
        numbers.push_back(row.binding);
    // This order fixes the indexes used below: 96 is row 3, 160 row 4, 177 row 6 and 196 row 7.
    // Adding a resource to the case shifts them.
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 5, 32, 96, 160, 168, 177, 196, 214}));

    const PipelineBinding& ray = result.bindings[1];
    EXPECT_EQ(ray.kind, K::RayScene);
    EXPECT_EQ(descriptorTypeOf(ray.kind), VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR);
    const PipelineBinding& colour = result.bindings[3];
    EXPECT_EQ(colour.range, BindingRange::FragmentTextures);
    // The flags can hold together in one row: 'colour' is paired with both 160 and 168, and that
    // pairing is what gives it two ways of being read.
    EXPECT_TRUE(colour.readByPixelCoordinates && colour.readThroughSampler && colour.compared);
    const PipelineBinding& linear = result.bindings[4];
    // 17 is 1 | 16, the vertex and fragment bits joined in the shared row.
    EXPECT_EQ(linear.stages, 17u);
    // The fragment declares 160 without a name, and the merged row keeps the name the vertex stage
    // gave.
    EXPECT_EQ(linear.name, "linear");
    EXPECT_EQ(linear.range, BindingRange::Samplers);
    EXPECT_TRUE(result.bindings[7].written);
    EXPECT_EQ(result.bindings[6].range, BindingRange::TargetsReadInPlace);
    EXPECT_EQ(descriptorTypeOf(result.bindings[6].kind), VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT);
}

// Binding 212 is accepted here because the record that declares it carries the control stage's
// bit; the same buffer in 'vert' is refused in the first test.
TEST(RenderBindingRules, TessellatedPipelinePlacesTheFactorsForTheControlStage) {
    SpirvModule evaluation = moduleOf({resource("points", 0, BindingKind::StorageBuffer),
                                       resource("linear", 160, BindingKind::Sampler)});
    SpirvModule fragment = moduleOf({resource("", 160, BindingKind::Sampler)});
    SpirvModule control = moduleOf({resource("tessellationFactors", 212, BindingKind::StorageBuffer)});
    // The control stage comes last although it runs first of the three, so the stage is told by
    // the bit and not by the position.
    const StageRecord records[] = {{"surface", &evaluation, 4}, {"paint", &fragment, 16},
                                   {"orvTessellationFactors", &control, 2}};
    const BindingRulesResult result = applyBindingRules(records, 1, true, graphics());
    ASSERT_EQ(result.refusal, "");
    ASSERT_EQ(result.bindings.size(), 3u);
    // Binding 0 lies in the vertex buffers, yet the row carries the evaluation bit: in a
    // tessellated pipeline the vertex ranges serve that stage.
    EXPECT_EQ(result.bindings[0].stages, 4u);
    // 20 is 4 | 16: the evaluation and fragment functions share the sampler at 160.
    EXPECT_EQ(result.bindings[1].stages, 20u);
    EXPECT_EQ(result.bindings[2].binding, 212u);
    EXPECT_EQ(result.bindings[2].range, BindingRange::TessellationFactors);
    EXPECT_EQ(result.bindings[2].stages, 2u);
}

// Three ranges come in two runs, and the slot counts on across the gap. Vertex buffers take 0 to
// 15 and then 180 to 195, so binding 195 is slot 195 - 180 + 16 = 31. Fragment buffers go on at
// 196, and samplers at 213 after 175.
TEST(RenderBindingRules, RangesAndSlots) {
    struct Row {
        uint32_t binding;
        BindingRange range;
        uint32_t slot;
    };
    // The rows are mostly the two ends of a run, where an off-by-one would show. 215 lies past the
    // last range and gives slot 0, which is also a valid slot elsewhere, so the range has to be
    // looked at before the slot.
    const Row rows[] = {
        {0, BindingRange::VertexBuffers, 0},       {15, BindingRange::VertexBuffers, 15},
        {180, BindingRange::VertexBuffers, 16},    {195, BindingRange::VertexBuffers, 31},
        {16, BindingRange::FragmentBuffers, 0},    {196, BindingRange::FragmentBuffers, 16},
        {211, BindingRange::FragmentBuffers, 31},  {32, BindingRange::VertexTextures, 0},
        {95, BindingRange::VertexTextures, 63},    {96, BindingRange::FragmentTextures, 0},
        {159, BindingRange::FragmentTextures, 63}, {160, BindingRange::Samplers, 0},
        {175, BindingRange::Samplers, 15},         {213, BindingRange::Samplers, 16},
        {214, BindingRange::Samplers, 17},         {176, BindingRange::TargetsReadInPlace, 0},
        {179, BindingRange::TargetsReadInPlace, 3}, {212, BindingRange::TessellationFactors, 0},
        {215, BindingRange::None, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(bindingRangeOf(row.binding), row.range) << row.binding;
        EXPECT_EQ(bindingSlotOf(row.binding), row.slot) << row.binding;
    }
}

TEST(RenderBindingRules, StageCountsGoToTheLimitCheck) {
    std::vector<PipelineBinding> rows;
    // 16 to 20 are five fragment buffers, one more than the first limit below allows.
    for (uint32_t b = 16; b < 21; ++b) {
        PipelineBinding row;
        row.binding = b;
        row.kind = BindingKind::StorageBuffer;
        row.stages = 16;
        rows.push_back(row);
    }
    StageLimits limits;
    limits.maxPerStageDescriptorStorageBuffers = 4;
    // The remaining limits lie well above what five buffers need, so the storage buffer count
    // alone decides the outcome.
    limits.maxPerStageDescriptorSampledImages = 16;
    limits.maxPerStageDescriptorSamplers = 16;
    limits.maxPerStageDescriptorInputAttachments = 4;
    limits.maxPerStageResources = 128;
    limits.maxDescriptorSetSampledImages = 64;
    const std::string reason = checkPipelineStageLimits(rows, 1, limits, "Test Graphics");
    EXPECT_NE(reason.find("fragment"), std::string::npos) << reason;
    // Five buffers against a limit of five pass: the limit itself is still allowed. An empty
    // string means that no limit is exceeded.
    limits.maxPerStageDescriptorStorageBuffers = 5;
    EXPECT_EQ(checkPipelineStageLimits(rows, 1, limits, "Test Graphics"), "");
}
