/*
 * Holds the module checks to the sentences they return, with an empty string for a module that may
 * run. Small modules are put together from capability and built-in numbers and judged against
 * invented facts about a card, so each table row can put a single thing wrong. The tables then
 * drive three cases for each feature: in use, not offered, and offered but switched off. A few
 * compiled fixtures confirm that the reader supplies what the checks look at, and the last test
 * covers the wording for an unreadable kernel.
 */
#include <gtest/gtest.h>

#include "render/vulkan/shaders/ModuleChecks.h"
#include "tests/render/vulkan/support/ShaderFixtures.h"

using namespace orv::vulkan;

namespace {

// The name given to the checks. The expected sentences spell it out in full, as does
// switchedOffText, so a change here must be made there too.
const std::string kCard = "Testcard 9";

// Builds the least a check looks at: version 1.6 in SPIR-V's packed form, the numbers given, and
// one vertex entry point. The checks take the stage as an argument of its own, so a test can judge
// the same module as a fragment shader or a kernel without changing the entry point.
SpirvModule moduleWith(std::vector<uint32_t> capabilities, std::vector<uint32_t> builtIns = {},
                       std::vector<SpirvModule::Binding> bindings = {}) {
    SpirvModule module;
    module.version = 0x00010600;
    module.capabilities = std::move(capabilities);
    module.builtIns = std::move(builtIns);
    module.bindings = std::move(bindings);
    module.entryPoints.push_back({"main", ShaderStage::Vertex});
    return module;
}

// The written flag is what separates the rows about stores from the rest: a buffer that is merely
// read asks for no feature.
SpirvModule::Binding buffer(bool written) {
    SpirvModule::Binding b;
    b.kind = BindingKind::StorageBuffer;
    b.hasBinding = true;
    b.written = written;
    return b;
}

// Starts from a card on which the checks find nothing to refuse, so a test can then take one pair
// away and know that the refusal comes from it. A feature added to the tables below has to be
// listed here as well, or its first expectation, an empty answer, would fail.
FeaturePairs allInUse() {
    FeaturePairs pairs;
    for (FeaturePair* pair :
         {&pairs.largePoints, &pairs.geometryShader, &pairs.fragmentShaderBarycentric,
          &pairs.shaderClipDistance, &pairs.shaderCullDistance, &pairs.fragmentStoresAndAtomics,
          &pairs.vertexPipelineStoresAndAtomics, &pairs.shaderFloat16, &pairs.shaderInt16,
          &pairs.shaderInt8, &pairs.storageBuffer8BitAccess,
          &pairs.uniformAndStorageBuffer8BitAccess, &pairs.storageBuffer16BitAccess,
          &pairs.uniformAndStorageBuffer16BitAccess, &pairs.stencilExport,
          &pairs.shaderOutputLayer}) {
        // The loop runs over the addresses of the members, so this writes into pairs itself and
        // not into copies.
        pair->inUse = true;
    }
    return pairs;
}

// Reports a fixture that cannot be read and returns an empty module in its place. Callers that
// take element 0 of the entry points rely on the read having worked.
SpirvModule readFixture(std::string_view name) {
    std::string error;
    const auto words = mollo::test::fixtureWords(name);
    auto module = readSpirvModule(mollo::test::asBytes(words), error);
    EXPECT_TRUE(module) << name << ": " << error;
    return module ? std::move(*module) : SpirvModule{};
}

// The ending shared by refusals that a newer driver could lift. A feature switched off by an
// option does not get it, because a driver would change nothing there.
const std::string kDriverMay = "; updating the graphics driver may bring them";

} // namespace

TEST(ModuleChecks, SubgroupOperationsByStageAndGraphics) {
    // The values are Vulkan's mask of operations, its mask of stages, whether quads run in all
    // stages, and whether quads were switched off. In the first, 0xFF has the eight core bits,
    // 0x7F lacks quad (0x80) and 0x3F also lacks clustered (0x40). In the second, 0x37 holds all
    // but geometry (0x08), 0x33 also lacks tessellation evaluation (0x04), and 0x30 is fragment
    // and compute.
    const SubgroupFacts all{0xFF, 0x37, true, false};
    const std::string quad =
        "it uses the subgroup's quad operations (SPIR-V's GroupNonUniformQuad)";
    const std::string basic = "it uses the subgroup's basic operations (SPIR-V's GroupNonUniform)";
    // One question to the check: a module's capabilities, the stage it is judged for and the
    // card's facts, with the sentence expected or an empty one if it may run.
    struct Case {
        const char* what;
        std::vector<uint32_t> capabilities;
        ShaderStage stage;
        SubgroupFacts facts;
        std::string reason;
    };
    // SPIR-V numbers the subgroup capabilities 61 (basic) to 68 (quad). Ballots imply the basic
    // operations, so {64} on a mask of 0x8 is refused for the missing basic bit although ballots
    // are there. With {61, 64} in a stage without subgroups the basic ones are named, being met
    // first. The last row uses 69, a capability just past the range, and passes even on a card
    // with no facts at all.
    const std::vector<Case> cases = {
        {"quad in a vertex shader, all stages", {61, 68}, ShaderStage::Vertex, all, ""},
        {"quad in a vertex shader, fragment and compute only",
         {61, 68},
         ShaderStage::Vertex,
         {0xFF, 0x37, false, false},
         quad +
             ", which Testcard 9 runs only in fragment and compute shaders (its "
             "subgroupQuadOperationsInAllStages is false), and this is a vertex shader" +
             kDriverMay},
        {"quad in a fragment shader, fragment and compute only",
         {61, 68},
         ShaderStage::Fragment,
         {0xFF, 0x37, false, false},
         ""},
        {"quad in a post-tessellation vertex shader",
         {61, 68},
         ShaderStage::PostTessellationVertex,
         {0xFF, 0x37, false, false},
         ""},
        {"quad switched off",
         {61, 68},
         ShaderStage::Fragment,
         {0x7F, 0x37, false, true},
         quad + ", which Testcard 9 offers and this device was made without "
                "(DeviceOptions::useQuadOperations)"},
        {"quad not offered",
         {61, 68},
         ShaderStage::Fragment,
         {0x7F, 0x37, false, false},
         quad +
             ", which Testcard 9 does not offer (its subgroupSupportedOperations lacks "
             "VK_SUBGROUP_FEATURE_QUAD_BIT)" +
             kDriverMay},
        {"ballots without even the basic bit",
         {64},
         ShaderStage::Fragment,
         {0x8, 0x37, true, false},
         "it uses the subgroup's ballots (SPIR-V's GroupNonUniformBallot), which Testcard 9 does "
         "not offer (its subgroupSupportedOperations lacks VK_SUBGROUP_FEATURE_BASIC_BIT)" +
             kDriverMay},
        {"clustered not offered",
         {61, 67},
         ShaderStage::Compute,
         {0x3F, 0x37, true, false},
         "it uses the subgroup's clustered operations (SPIR-V's GroupNonUniformClustered), which "
         "Testcard 9 does not offer (its subgroupSupportedOperations lacks "
         "VK_SUBGROUP_FEATURE_CLUSTERED_BIT)" +
             kDriverMay},
        {"ballots where the vertex stage has none",
         {61, 64},
         ShaderStage::Vertex,
         {0xFF, 0x30, true, false},
         basic +
             ", which Testcard 9 does not run in vertex shaders (its subgroupSupportedStages "
             "lacks the vertex stage)" +
             kDriverMay},
        {"votes in tessellation evaluation without that stage",
         {62},
         ShaderStage::PostTessellationVertex,
         {0xFF, 0x33, true, false},
         "it uses the subgroup's votes (SPIR-V's GroupNonUniformVote), which Testcard 9 does not "
         "run in post-tessellation vertex shaders (its subgroupSupportedStages lacks the "
         "post-tessellation vertex stage)" +
             kDriverMay},
        {"shuffles in a stage never made",
         {65},
         ShaderStage::Other,
         all,
         "it uses the subgroup's shuffles (SPIR-V's GroupNonUniformShuffle) in a stage this "
         "backend "
         "does not make"},
        {"no subgroup at all in a stage never made", {1, 69}, ShaderStage::Other, {}, ""},
    };
    for (const Case& c : cases) {
        // The description is printed on failure, since the sentences of neighbouring rows differ
        // in a few words and the row would be hard to tell from them.
        EXPECT_EQ(checkSubgroupOperations(moduleWith(c.capabilities), c.stage, c.facts, kCard),
                  c.reason)
            << c.what;
    }

    // Compiled modules: votes in a geometry stage, the same stage without them.
    const SpirvModule vote = readFixture("fx_geometry_vote");
    // The fixture is a vote, but the sentence names the basic operations, so the capability for
    // those is the one met first. The stage is refused even with the fullest facts in this test.
    EXPECT_EQ(checkSubgroupOperations(vote, vote.entryPoints[0].stage, all, kCard),
              basic + " in a stage this backend does not make");
    const SpirvModule plain = readFixture("fx_geometry");
    // The same kind of stage without subgroup operations gives an empty answer: this check speaks
    // about subgroups and leaves the stage itself alone.
    EXPECT_EQ(checkSubgroupOperations(plain, plain.entryPoints[0].stage, all, kCard), "");
    const SpirvModule quadVertex = readFixture("fx_subgroup_quad_vertex");
    // The compiled counterpart of the second row: the vertex bit is set in 0x37, so the basic
    // operations pass and the quad rule decides.
    EXPECT_EQ(
        checkSubgroupOperations(quadVertex, ShaderStage::Vertex, {0xFF, 0x37, false, false}, kCard),
        quad +
            ", which Testcard 9 runs only in fragment and compute shaders (its "
            "subgroupQuadOperationsInAllStages is false), and this is a vertex shader" +
            kDriverMay);
}

namespace {

// One feature of checkBuiltIns: what in a module calls for it, the stage it is tried in, and the
// words that name it. A row sets one of capability, pointSize and writes, so the module built from
// it needs a single feature.
struct FeatureRow {
    // What needs the row: a capability (0: none), PointSize, or writing a buffer.
    uint32_t capability;
    // Adds built-in 1, PointSize, to the module. No capability number is given for it in this
    // table, so the check has to go by the built-in.
    bool pointSize;
    // Marks the module's one storage buffer as written. Which feature that needs depends on the
    // stage: the fragment row and the post-tessellation row lead to different pairs.
    bool writes;
    ShaderStage stage;
    // A pointer to a member, so that the test can clear exactly this pair in a fresh FeaturePairs
    // and leave the others in use.
    FeaturePair FeaturePairs::*pair;
    const char* feature;
    const char* optionSwitch;
};

// Descriptions and remedies, row by row.
const std::pair<const char*, const char*> kTexts[] = {
    {"sets its points' size (the Metal Shading Language's [[point_size]], SPIR-V's PointSize), and "
     "Vulkan draws a point of any size but 1 only",
     "an updated graphics driver, or graphics that draw a point larger than one pixel, is the "
     "remedy"},
    {"reads the number of the primitive it is drawing (the Metal Shading Language's "
     "[[primitive_id]], SPIR-V's PrimitiveId, which asks for its Geometry capability), and Vulkan "
     "gives a vertex or fragment shader that number only",
     "an updated graphics driver, or graphics with geometry shaders (which number a draw's "
     "primitives), is the remedy"},
    {"reads where in its triangle each fragment lies (the Metal Shading Language's "
     "[[barycentric_coord]], SPIR-V's BaryCoordKHR), and Vulkan gives a fragment shader that only",
     "graphics whose driver offers that extension (many do not), or an updated graphics driver "
     "that brings it, is the remedy"},
    {"cuts its primitives by its own distances (the Metal Shading Language's [[clip_distance]], "
     "SPIR-V's ClipDistance), and Vulkan cuts by them only",
     "an updated graphics driver, or graphics that cut primitives by a shader's own distances, is "
     "the remedy"},
    {"discards its primitives by its own distances (SPIR-V's CullDistance), and Vulkan does so "
     "only",
     "an updated graphics driver, or graphics that discard primitives by a shader's own distances, "
     "is the remedy"},
    {"writes a buffer or picture from a fragment shader (a device buffer the Metal Shading "
     "Language's fragment function writes, or its atomics), and Vulkan allows a fragment shader to "
     "write only",
     "an updated graphics driver, or graphics whose fragment shaders may write, is the remedy"},
    {"writes a buffer or picture from a vertex shader, and Vulkan allows a vertex shader to write "
     "only",
     "an updated graphics driver, or graphics whose vertex shaders may write, is the remedy"},
    {"computes in 16-bit floats (the Metal Shading Language's half, SPIR-V's Float16 capability), "
     "and Vulkan computes so only",
     "an updated graphics driver, or graphics that compute in 16-bit floats, is the remedy"},
    {"computes in 16-bit integers (the Metal Shading Language's short and ushort, SPIR-V's Int16 "
     "capability: Tavrin's sign's letters are tables of them), and Vulkan computes so only",
     "an updated graphics driver, or graphics that compute in 16-bit integers, is the remedy"},
    {"computes in 8-bit integers (the Metal Shading Language's char and uchar, SPIR-V's Int8 "
     "capability: the Wendmark's letters are a table of them), and Vulkan computes so only",
     "an updated graphics driver, or graphics that compute in 8-bit integers, is the remedy"},
    {"writes each fragment's own stencil value (the Metal Shading Language's [[stencil]], SPIR-V's "
     "FragStencilRefEXT: the Wendmark's planes), and Vulkan takes one only",
     "a second way that does without it is the remedy, and no driver is (NVIDIA's graphics do not "
     "offer it): an effect asks RenderDevice::hasStencilExport() first and, where that is false, "
     "writes its stencil otherwise (the Wendmark writes its planes a bit a draw); one that did not "
     "is a fault in the program, not in the computer"},
    {"chooses the layer each triangle is drawn into (the Metal Shading Language's "
     "[[render_target_array_index]], SPIR-V's Layer from a vertex shader: the Cindral's curtain "
     "seen from each light), and Vulkan lets a vertex shader choose it only",
     "an updated graphics driver, or graphics whose vertex shaders may choose a triangle's layer, "
     "is the remedy"},
};

// Matched with kTexts by position, so row 0 here takes text 0 there, and a row added, removed or
// moved in one table must be in the other as well. The features and options are not one to one:
// useClipDistance governs both clip and cull distances, and useDrawStores both kinds of stores.
const FeatureRow kRows[] = {
    {0, true, false, ShaderStage::Vertex, &FeaturePairs::largePoints, "largePoints",
     "useLargePoints"},
    {2, false, false, ShaderStage::Fragment, &FeaturePairs::geometryShader, "geometryShader",
     "usePrimitiveId"},
    {5284, false, false, ShaderStage::Fragment, &FeaturePairs::fragmentShaderBarycentric,
     "fragmentShaderBarycentric (VK_KHR_fragment_shader_barycentric)", "useBarycentrics"},
    {32, false, false, ShaderStage::Vertex, &FeaturePairs::shaderClipDistance, "shaderClipDistance",
     "useClipDistance"},
    {33, false, false, ShaderStage::Vertex, &FeaturePairs::shaderCullDistance, "shaderCullDistance",
     "useClipDistance"},
    {0, false, true, ShaderStage::Fragment, &FeaturePairs::fragmentStoresAndAtomics,
     "fragmentStoresAndAtomics", "useDrawStores"},
    {0, false, true, ShaderStage::PostTessellationVertex,
     &FeaturePairs::vertexPipelineStoresAndAtomics, "vertexPipelineStoresAndAtomics",
     "useDrawStores"},
    {9, false, false, ShaderStage::Compute, &FeaturePairs::shaderFloat16, "shaderFloat16",
     "useHalfFloats"},
    {22, false, false, ShaderStage::Fragment, &FeaturePairs::shaderInt16, "shaderInt16",
     "useShortInts"},
    {39, false, false, ShaderStage::Vertex, &FeaturePairs::shaderInt8, "shaderInt8", "useByteInts"},
    {5013, false, false, ShaderStage::Fragment, &FeaturePairs::stencilExport,
     "VK_EXT_shader_stencil_export", "useStencilExport"},
    {69, false, false, ShaderStage::Vertex, &FeaturePairs::shaderOutputLayer, "shaderOutputLayer",
     "useLayerOutput"},
};

// The same idea for narrow values in buffers, with fewer parts: checkNarrowStorage takes no stage,
// a capability is the sole trigger, and one remedy serves all the rows, so the description can
// stand here instead of in a second table.
struct NarrowRow {
    uint32_t capability;
    FeaturePair FeaturePairs::*pair;
    const char* description;
    const char* feature;
    const char* optionSwitch;
};

// The capabilities are SPIR-V's numbers for 8-bit and 16-bit storage. Each option covers the
// storage and the uniform form of its width, so useByteBuffers appears in both 8-bit rows and
// useShortBuffers in both 16-bit rows.
const NarrowRow kNarrowRows[] = {
    {4448, &FeaturePairs::storageBuffer8BitAccess,
     "reads 8-bit values from a storage buffer (the Metal Shading Language's device uchar *, "
     "SPIR-V's StorageBuffer8BitAccess: what each of Palvet's triangles is clear of, a byte each)",
     "storageBuffer8BitAccess", "useByteBuffers"},
    {4449, &FeaturePairs::uniformAndStorageBuffer8BitAccess,
     "reads 8-bit values from a uniform buffer (SPIR-V's UniformAndStorageBuffer8BitAccess)",
     "uniformAndStorageBuffer8BitAccess", "useByteBuffers"},
    {4433, &FeaturePairs::storageBuffer16BitAccess,
     "reads or writes 16-bit values in a storage buffer (the Metal Shading Language's device "
     "ushort *, SPIR-V's StorageBuffer16BitAccess: the corners of Vorlane's meshes, two bytes "
     "each)",
     "storageBuffer16BitAccess", "useShortBuffers"},
    {4434, &FeaturePairs::uniformAndStorageBuffer16BitAccess,
     "reads 16-bit values from a uniform buffer (SPIR-V's UniformAndStorageBuffer16BitAccess)",
     "uniformAndStorageBuffer16BitAccess", "useShortBuffers"},
};

// The sentence for a feature that the card has and the options turned off. It is the same for both
// tables, apart from the three parts put in, because the remedy does not depend on the feature.
std::string switchedOffText(const char* description, const char* feature,
                            const char* optionSwitch) {
    // The first piece is made a std::string so that the plus signs join text; two bare literals or
    // pointers could not be added.
    return std::string("it ") + description + " with the feature " + feature +
           ", which Testcard 9 offers and this device was made without (DeviceOptions::" +
           optionSwitch +
           " is false, as a test of the second way sets it); make the device with "
           "it, or draw the second way";
}

} // namespace

TEST(ModuleChecks, EachFeatureRowRefusesWithItsSentence) {
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const FeatureRow& row = kRows[i];
        SCOPED_TRACE(row.feature);
        std::vector<uint32_t> capabilities{1};
        // A 0 in the table means no capability is needed. It must not be pushed, because 0 is
        // itself a valid capability number in SPIR-V.
        if (row.capability) capabilities.push_back(row.capability);
        // Built-in 0, Position, is present in each module and should ask for nothing. The buffer
        // is there in each row too, and counts solely when the row marks it written.
        const SpirvModule module = moduleWith(
            capabilities, row.pointSize ? std::vector<uint32_t>{0, 1} : std::vector<uint32_t>{0},
            {buffer(row.writes)});
        // Made afresh for each row, so the pair cleared for one feature is back in use for the
        // next.
        FeaturePairs pairs = allInUse();
        EXPECT_EQ(checkBuiltIns(module, row.stage, pairs, kCard), "");

        // The first value is in use and the second offered. Both false gives "does not offer" with
        // the row's own remedy.
        pairs.*row.pair = {false, false};
        EXPECT_EQ(checkBuiltIns(module, row.stage, pairs, kCard),
                  std::string("it ") + kTexts[i].first + " with the feature " + row.feature +
                      ", which Testcard 9 does not offer; " + kTexts[i].second);
        // Offered but not in use: the description stays the same, but the row's remedy gives way
        // to the advice to make the device with the option.
        pairs.*row.pair = {false, true};
        EXPECT_EQ(checkBuiltIns(module, row.stage, pairs, kCard),
                  switchedOffText(kTexts[i].first, row.feature, row.optionSwitch));
    }

    const std::string remedy =
        ", which Testcard 9 does not offer; an updated graphics driver, or graphics that read and "
        "write so in a buffer, is the remedy";
    for (const NarrowRow& row : kNarrowRows) {
        SCOPED_TRACE(row.feature);
        // No built-ins and no bindings: the capability alone is enough for the check to refuse,
        // whether or not a buffer uses it.
        const SpirvModule module = moduleWith({1, row.capability});
        FeaturePairs pairs = allInUse();
        EXPECT_EQ(checkNarrowStorage(module, pairs, kCard), "");
        pairs.*row.pair = {false, false};
        // Kept in a variable because two checks must give the same sentence. The fragment stage
        // used for checkBuiltIns raises nothing earlier, as the module has no other need.
        const std::string refused =
            std::string("it ") + row.description + " with the feature " + row.feature + remedy;
        EXPECT_EQ(checkNarrowStorage(module, pairs, kCard), refused);
        // checkBuiltIns ends with the same judgement.
        EXPECT_EQ(checkBuiltIns(module, ShaderStage::Fragment, pairs, kCard), refused);
        pairs.*row.pair = {false, true};
        EXPECT_EQ(checkNarrowStorage(module, pairs, kCard),
                  switchedOffText(row.description, row.feature, row.optionSwitch));
    }
}

TEST(ModuleChecks, RowsApplyOnlyWhereTheStageNeedsThem) {
    // Neither in use nor offered, for all pairs at once. A row passes on such a card when its
    // stage needs none of the features, which is what the rows with a null feature show.
    const FeaturePairs none{};
    // Compares less than the test before it: the feature named, not the whole sentence, since the
    // wording of each row is already held there.
    struct Case {
        const char* what;
        SpirvModule module;
        ShaderStage stage;
        const char* feature; // named in the refusal; null: passes on graphics offering nothing
    };
    // The same module turns up under different stages to show where a rule applies. PointSize and
    // ShaderLayer matter in a vertex shader and not in a fragment shader, while Int8 is refused in
    // a fragment shader too. With {1, 39} and PointSize two features are lacking, and the points
    // are reported, so the order of the rows decides. Capability 5254 is the extension's way to a
    // vertex shader's layer and leads to the same feature as 69.
    const std::vector<Case> cases = {
        {"PointSize in a fragment shader", moduleWith({1}, {1}), ShaderStage::Fragment, nullptr},
        {"PointSize in a vertex shader", moduleWith({1}, {1}), ShaderStage::Vertex, "largePoints"},
        {"PointSize and Int8: the points come first", moduleWith({1, 39}, {1}), ShaderStage::Vertex,
         "largePoints"},
        {"Int8 alone", moduleWith({1, 39}), ShaderStage::Fragment, "shaderInt8"},
        {"ShaderLayer in a fragment shader", moduleWith({1, 69}), ShaderStage::Fragment, nullptr},
        {"ShaderLayer in a vertex shader", moduleWith({1, 69}), ShaderStage::Vertex,
         "shaderOutputLayer"},
        {"the layer extension's capability in a vertex shader", moduleWith({1, 5254}),
         ShaderStage::Vertex, "shaderOutputLayer"},
        {"a read-only buffer in a fragment shader", moduleWith({1}, {}, {buffer(false)}),
         ShaderStage::Fragment, nullptr},
        {"a written buffer in a fragment shader", moduleWith({1}, {}, {buffer(true)}),
         ShaderStage::Fragment, "fragmentStoresAndAtomics"},
        {"a written buffer in a vertex shader", moduleWith({1}, {}, {buffer(true)}),
         ShaderStage::Vertex, "vertexPipelineStoresAndAtomics"},
        {"a written buffer in a kernel", moduleWith({1}, {}, {buffer(true)}), ShaderStage::Compute,
         nullptr},
        {"a written buffer in a tessellation control shader", moduleWith({1}, {}, {buffer(true)}),
         ShaderStage::TessellationControl, nullptr},
    };
    for (const Case& c : cases) {
        const std::string reason = checkBuiltIns(c.module, c.stage, none, kCard);
        if (!c.feature) {
            EXPECT_EQ(reason, "") << c.what;
        } else {
            // The search text starts at " with the feature " and runs on into the next clause, so
            // a feature's name that appears elsewhere in the description, or as part of a longer
            // name, is not taken for a match.
            EXPECT_NE(reason.find(std::string(" with the feature ") + c.feature +
                                  ", which Testcard 9 does not offer"),
                      std::string::npos)
                << c.what << ": " << reason;
        }
    }

    // A written picture counts as writing; a read-only one does not.
    SpirvModule::Binding picture;
    // Pictures come under another kind than buffers, so the rule on stores has to look at both
    // kinds. The written flag alone changes between the two expectations.
    picture.kind = BindingKind::WritableTexture;
    picture.written = true;
    EXPECT_NE(checkBuiltIns(moduleWith({1}, {}, {picture}), ShaderStage::Fragment, none, kCard),
              "");
    picture.written = false;
    EXPECT_EQ(checkBuiltIns(moduleWith({1}, {}, {picture}), ShaderStage::Fragment, none, kCard),
              "");

    // Compiled modules, judged on graphics that offer nothing.
    EXPECT_NE(checkBuiltIns(readFixture("fx_buffers"), ShaderStage::Fragment, none, kCard), "");
    EXPECT_EQ(checkBuiltIns(readFixture("fx_shadow"), ShaderStage::Fragment, none, kCard), "");
    EXPECT_EQ(checkBuiltIns(readFixture("fx_tessellation_evaluation"),
                            ShaderStage::PostTessellationVertex, none, kCard),
              "");
    EXPECT_NE(checkBuiltIns(readFixture("fx_point_size"), ShaderStage::Vertex, none, kCard), "");
}

TEST(ModuleChecks, FloatAtomicsRefusalNamesTheTwinsReason) {
    // The argument is the reason the twin could not be read, set in after the colon. The function
    // adds the full stop itself, so the reason is passed without one.
    EXPECT_EQ(checkFloatAtomics("it is 3 bytes long"),
              "these graphics cannot add floats atomically, and the kernel's twin that adds them "
              "another way cannot be read: it is 3 bytes long.  The program's files are damaged; "
              "reinstalling the program is the remedy");
}
