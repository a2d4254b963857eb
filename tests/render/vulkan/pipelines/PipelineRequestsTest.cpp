/*
 * Checks the text keys that tell pipeline requests apart, and the functions that turn a caller's
 * request into the description those keys are spelled from. The key tests compare whole strings,
 * so a change in the order or spelling of a field shows at once, and they hold the two ways of
 * building a single-target key to the same result. The request tests look at the refusal text of a
 * request and at its conversion to a description. No device is needed, and the tests share no
 * state.
 */
#include "render/vulkan/pipelines/PipelineRequests.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>

using namespace orv::vulkan::detail;
using orv::BlendMode;
using orv::PixelFormat;
using namespace std::string_literals;

TEST(PipelineKey, SpellsEveryFieldInOrder) {
    orv::PipelineDescription d;
    d.colorFormats = {PixelFormat::RGBA16Float};
    // The s suffix keeps the NULs inside the expected text. The literal is split after the last
    // NUL because \0 followed by the digit 0 would be read as one longer octal escape.
    EXPECT_EQ(pipelineKey("V", "F", d), "V\0F\0" "0,00000,1,2"s);

    // With the optional parts filled in, the key goes on after the depth format with coverage, the
    // masks, the tessellation ceiling and the constants. Constants keep the order given, so id 7
    // stands before id 2. The empty fragment name still leaves its NUL, and 4000000000, too large
    // for a signed 32-bit number, has to come out unsigned.
    orv::PipelineDescription full;
    full.colorFormats = {PixelFormat::BGRA8Unorm, PixelFormat::RGB10A2Unorm};
    full.hasDepth = true;
    full.hasStencil = true;
    full.blend = true;
    full.additive = true;
    full.samples = 4;
    full.depthFormat = PixelFormat::Depth32FloatStencil8;
    full.alphaToCoverage = true;
    full.writeMasks = {3, 15};
    full.tessellated = true;
    full.tessellationCeiling = 64;
    full.constants = {{7, true, 4000000000u}, {2, false, 1}};
    EXPECT_EQ(pipelineKey("vert", "", full),
              "vert\0\0" "1,18,11110,4,15,coverage/3/15|tessellated:64|7:1:4000000000|2:0:1"s);
}

TEST(PipelineKey, RequestsThatDifferInOneFieldHaveDifferentKeys) {
    const orv::PipelineDescription base = singleTargetDescription(PixelFormat::RGBA16Float, false, false, false,
                                                                  false, 1);
    // Pairs that differ in a value alone, such as masks {3} and {15} or ceilings 16 and 64, catch
    // a key that records only that a field is set. A mask of {15} must also differ from no mask at
    // all, and the depth format counts although the base has no depth.
    const std::vector<std::function<void(orv::PipelineDescription&)>> changes = {
        [](auto& d) { d.samples = 4; },
        [](auto& d) { d.writeMasks = {3}; },
        [](auto& d) { d.writeMasks = {15}; },
        [](auto& d) { d.constants = {{1, true, 5}}; },
        [](auto& d) { d.constants = {{1, true, 6}}; },
        [](auto& d) { d.constants = {{1, false, 5}}; },
        [](auto& d) { d.tessellated = true; d.tessellationCeiling = 16; },
        [](auto& d) { d.tessellated = true; d.tessellationCeiling = 64; },
        [](auto& d) { d.minimum = true; },
        [](auto& d) { d.alphaToCoverage = true; },
        [](auto& d) { d.depthFormat = PixelFormat::Depth16Unorm; },
        [](auto& d) { d.colorFormats.push_back(PixelFormat::R8Unorm); },
    };
    // A set drops duplicates, so two changes with one key, or a change that leaves the base key as
    // it was, make the count fall short: 12 changes and the base need 13 keys.
    std::set<std::string> keys = {pipelineKey("v", "f", base)};
    for (const auto& change : changes) {
        // A fresh copy of the base each time keeps changes from piling up, which would hide a
        // field missing from the key.
        orv::PipelineDescription d = base;
        change(d);
        keys.insert(pipelineKey("v", "f", d));
    }
    EXPECT_EQ(keys.size(), changes.size() + 1);
    // The NUL after each name keeps "ab"+"c" apart from "a"+"bc".
    EXPECT_NE(pipelineKey("ab", "c", base), pipelineKey("a", "bc", base));
}

// The key built from loose arguments must match the one built from a description byte for byte, or
// one pipeline asked for by both routes would have two keys. The cases include additive without
// blending and a sample count of 0.
TEST(PipelineKey, TheSingleTargetKeyIsTheKeyOfItsDescription) {
    struct Case {
        PixelFormat color;
        bool hasDepth, blend, hasStencil, additive;
        uint32_t samples;
    };
    const Case cases[] = {
        {PixelFormat::RGBA16Float, false, true, false, true, 1},   {PixelFormat::R8Unorm, true, false, true, true, 2},
        {PixelFormat::RGBA8Unorm, true, true, true, false, 4},     {PixelFormat::R32Uint, false, false, false, false, 16},
        {PixelFormat::RGBA16Float, false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        // The string has been used and cleared, like a buffer kept between requests; nothing of
        // its old text may reach the new key.
        std::string key = "left over";
        key.clear();
        appendSingleTargetKey(key, "vertex", "fragment", c.color, c.hasDepth, c.blend, c.hasStencil, c.additive,
                              c.samples);
        EXPECT_EQ(key, pipelineKey("vertex", "fragment",
                                   singleTargetDescription(c.color, c.hasDepth, c.blend, c.hasStencil, c.additive,
                                                           c.samples)))
            << static_cast<int>(c.color) << " samples " << c.samples;
    }
}

TEST(PipelineRequests, OperationsBuildTheirDescriptions) {
    // Additive without blending is no blending at all, and keys alike.
    EXPECT_EQ(pipelineKey("v", "f", singleTargetDescription(PixelFormat::R8Unorm, true, false, true, true, 2)),
              pipelineKey("v", "f", singleTargetDescription(PixelFormat::R8Unorm, true, false, true, false, 2)));
    // With blending on, the additive flag survives, the counterpart of the pair above.
    const orv::PipelineDescription blended =
        singleTargetDescription(PixelFormat::R8Unorm, true, true, false, true, 2);
    EXPECT_TRUE(blended.additive);
    EXPECT_EQ(blended.samples, 2u);

    const orv::PipelineDescription tessellated =
        tessellatedDescription(PixelFormat::BGRA8Unorm, true, 32, true, 4);
    EXPECT_TRUE(tessellated.tessellated);
    EXPECT_EQ(tessellated.tessellationCeiling, 32u);
    EXPECT_EQ(tessellated.samples, 4u);
    EXPECT_TRUE(tessellated.blend && tessellated.hasDepth && !tessellated.hasStencil);

    // The array order is the key order: the two formats spell 10 and 13, and the rest stays at the
    // defaults.
    const PixelFormat two[] = {PixelFormat::R32Float, PixelFormat::RG16Float};
    const orv::PipelineDescription targets = targetsDescription(two);
    EXPECT_EQ(pipelineKey("v", "f", targets), "v\0f\0" "10,13,00000,1,2"s);
}

// An empty refusal means that the request is accepted. Refusals are compared whole, since the text
// is what a developer gets to read.
TEST(PipelineRequests, DescribedRequestRefusals) {
    // Starts from a request that is accepted and applies one change, so a refusal can only come
    // from that change. The parameter is auto because each lambda has a type of its own.
    auto request = [](auto change) {
        orv::RenderPipelineDescription r;
        r.vertexFunction = "vert";
        r.fragmentFunction = "frag";
        r.colorFormats = {PixelFormat::RGBA16Float};
        change(r);
        return r;
    };
    struct Case {
        orv::RenderPipelineDescription request;
        std::string refusal;
    };
    // One whole-number target among several is enough to refuse blending, while the same kind of
    // target without blending passes. Without a fragment function both conditions must hold, depth
    // and no colour target; each is broken once. A mask has four channel bits, so 15 is the
    // largest and 16 is refused, and {3, 3} gives two masks to one target.
    const Case cases[] = {
        {request([](auto& r) { r.colorFormats.push_back(PixelFormat::R8Uint); r.blending = BlendMode::Additive; }),
         "The pipeline 'vert/frag' blends into a target of whole numbers, which is never blended (RenderDevice.h, "
         "pipelineBlendsWholeNumbers); it is not made.  This is a fault in the program."},
        {request([](auto& r) { r.colorFormats = {PixelFormat::R32Uint}; }), ""},
        {request([](auto& r) { r.functionTables.push_back({"table", {"f"}}); }),
         "The pipeline 'vert/frag' asks for tables of functions, which Vulkan does not have in a draw; the translator "
         "has resolved them (tablesCompiledWhole), so ask for it with none.  This is a fault in the program."},
        {request([](auto& r) { r.fragmentFunction.clear(); r.colorFormats.clear(); r.hasDepth = true; }), ""},
        {request([](auto& r) { r.fragmentFunction.clear(); r.hasDepth = true; }),
         "The pipeline 'vert/' has no fragment function, so it draws depth alone: it was asked with a colour target "
         "or with no depth, and is refused.  This is a fault in the program."},
        {request([](auto& r) { r.fragmentFunction.clear(); r.colorFormats.clear(); }),
         "The pipeline 'vert/' has no fragment function, so it draws depth alone: it was asked with a colour target "
         "or with no depth, and is refused.  This is a fault in the program."},
        {request([](auto& r) { r.writeMasks = {16}; }),
         "The pipeline 'vert/frag' names the channels of a colour target it does not have, or channels "
         "ColorWriteMask has no bit for, and is refused.  This is a fault in the program."},
        {request([](auto& r) { r.writeMasks = {3, 3}; }),
         "The pipeline 'vert/frag' names the channels of a colour target it does not have, or channels "
         "ColorWriteMask has no bit for, and is refused.  This is a fault in the program."},
        {request([](auto& r) { r.writeMasks = {15}; r.blending = BlendMode::Minimum; }), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describedPipelineRefusal(c.request), c.refusal);
}

TEST(PipelineRequests, DescribedRequestBecomesItsDescription) {
    orv::RenderPipelineDescription r;
    r.vertexFunction = "v";
    r.fragmentFunction = "f";
    r.colorFormats = {PixelFormat::RGBA8Unorm, PixelFormat::R16Float};
    r.hasDepth = true;
    r.hasStencil = true;
    r.depthFormat = PixelFormat::Depth32FloatStencil8;
    // One mask for two targets is allowed and is handed on as it is, not padded to the number of
    // targets.
    r.writeMasks = {1};
    r.samples = 4;
    r.alphaToCoverage = true;
    r.constants = {{3, true, 12}};
    // The flags are blend, additive and minimum, in that order. Additive and Minimum each set
    // blend as well, so code that asks only whether to blend can look at the first flag alone.
    const std::pair<BlendMode, std::array<bool, 3>> modes[] = {
        {BlendMode::None, {false, false, false}},
        {BlendMode::PremultipliedOver, {true, false, false}},
        {BlendMode::Additive, {true, true, false}},
        {BlendMode::Minimum, {true, false, true}},
    };
    for (const auto& [mode, flags] : modes) {
        r.blending = mode;
        const orv::PipelineDescription d = describedDescription(r);
        EXPECT_EQ(d.blend, flags[0]);
        EXPECT_EQ(d.additive, flags[1]);
        EXPECT_EQ(d.minimum, flags[2]);
        EXPECT_EQ(d.colorFormats, r.colorFormats);
        EXPECT_EQ(d.writeMasks, r.writeMasks);
        // An ASSERT, because the next line indexes the first constant and must not run on an empty
        // list.
        ASSERT_EQ(d.constants.size(), 1u);
        EXPECT_EQ(d.constants[0].value, 12u);
        EXPECT_TRUE(d.hasDepth && d.hasStencil && d.alphaToCoverage);
        EXPECT_EQ(d.depthFormat, PixelFormat::Depth32FloatStencil8);
        EXPECT_EQ(d.samples, 4u);
        EXPECT_FALSE(d.tessellated);
    }
}
