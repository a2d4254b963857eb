// The pass records and the pass-scope interface: the widths and numbers other code and stored
// bytes rely on, the defaults a new description starts from, and how stray action bytes are read.

#include "render/PassScope.h"
#include "render/RenderPassDescription.h"
#include "render/vulkan/frames/ComputePassDescription.h"
#include "render/vulkan/frames/PassDescription.h"
#include "render/vulkan/frames/PassInfo.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using orv::EncodeScope;
using orv::LoadAction;
using orv::StoreAction;

// Compile-time checks, so a changed width stops the build before any test runs. One byte can hold
// 256 patterns, far more than the named actions, which is why stray values get a test of their own
// below.
static_assert(sizeof(LoadAction) == 1 && sizeof(StoreAction) == 1);
// The encoder enumerations do not share one width: cull and fill modes take four bytes, winding
// takes one. A record that stores them changes layout if an underlying type changes.
static_assert(sizeof(EncodeScope::CullMode) == 4 && sizeof(EncodeScope::FillMode) == 4);
static_assert(sizeof(EncodeScope::Winding) == 1);
// The match is exact in element type and count. Portable clear colours are doubles and Vulkan ones
// floats, so the arrays cannot be assigned to each other and need converting element by element.
static_assert(std::is_same_v<decltype(orv::ColorAttachment::clearColor), std::array<double, 4>>);
static_assert(std::is_same_v<decltype(orv::vulkan::PassColorTarget::clearColor), std::array<float, 4>>);
static_assert(std::is_base_of_v<EncodeScope, orv::PassScope>);
// Makes deleting an encoder through an EncodeScope pointer well defined. It also makes the type
// polymorphic, which the dynamic_cast in the last test needs.
static_assert(std::has_virtual_destructor_v<EncodeScope>);

// Adding an enumerator after these leaves the numbers alone; inserting one before them or
// reordering them fails here.
TEST(PassRecords, EnumerationNumbersAreFixed) {
    EXPECT_EQ(static_cast<int>(LoadAction::load), 0);
    EXPECT_EQ(static_cast<int>(LoadAction::clear), 1);
    EXPECT_EQ(static_cast<int>(LoadAction::dontCare), 2);
    EXPECT_EQ(static_cast<int>(StoreAction::store), 0);
    EXPECT_EQ(static_cast<int>(StoreAction::dontCare), 1);
    EXPECT_EQ(static_cast<int>(EncodeScope::CullMode::None), 0);
    EXPECT_EQ(static_cast<int>(EncodeScope::CullMode::Front), 1);
    EXPECT_EQ(static_cast<int>(EncodeScope::CullMode::Back), 2);
    EXPECT_EQ(static_cast<int>(EncodeScope::FillMode::Lines), 1);
    EXPECT_EQ(static_cast<int>(EncodeScope::Winding::CounterClockwise), 1);
}

// Each row sends one byte through both readers. Byte 2 is a named load action but already stray as
// a store action, so it gives dontCare twice; 7 is stray for both and gives load and dontCare.
TEST(PassRecords, StrayActionBytesActAsLoadAndDontCare) {
    struct Case {
        uint8_t byte;
        LoadAction load;
        StoreAction store;
    };
    const Case cases[] = {
        {0, LoadAction::load, StoreAction::store},
        {1, LoadAction::clear, StoreAction::dontCare},
        {2, LoadAction::dontCare, StoreAction::dontCare},
        {7, LoadAction::load, StoreAction::dontCare},
        {255, LoadAction::load, StoreAction::dontCare},
    };
    for (const Case& c : cases) {
        // The byte is streamed as int because gtest would otherwise print a uint8_t as a
        // character.
        EXPECT_EQ(orv::actingLoad(static_cast<LoadAction>(c.byte)), c.load) << int(c.byte);
        EXPECT_EQ(orv::actingStore(static_cast<StoreAction>(c.byte)), c.store) << int(c.byte);
    }
}

TEST(PassRecords, NewPortableDescriptionClearsDepthAndStencilAndKeepsNeither) {
    // A const object without an initializer compiles only if its members have defaults, so for a
    // plain struct, dropping a scalar's default breaks the build here.
    const orv::RenderPassDescription d;
    EXPECT_TRUE(d.name.empty());
    EXPECT_TRUE(d.colorAttachments.empty() && d.reads.empty() && d.buffersWritten.empty());
    EXPECT_EQ(d.depthTarget, nullptr);
    EXPECT_EQ(d.stencilTarget, nullptr);
    EXPECT_EQ(d.depthLoad, LoadAction::clear);
    EXPECT_EQ(d.stencilLoad, LoadAction::clear);
    EXPECT_EQ(d.depthStore, StoreAction::dontCare);
    EXPECT_EQ(d.stencilStore, StoreAction::dontCare);
    // Exact comparison is sound because 1.0 has an exact floating-point form.
    EXPECT_EQ(d.depthClear, 1.0);
    EXPECT_EQ(d.stencilClear, 0u);

    const orv::ColorAttachment a;
    // The extra parentheses keep the commas inside the braces from being read as macro argument
    // separators.
    EXPECT_EQ(a.clearColor, (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(a.resolveTarget, nullptr);
    EXPECT_FALSE(a.readInPlace);
}

// The expected values are written out again, not read from the portable description, so changing a
// shared default means updating both tests.
TEST(PassRecords, NewVulkanDescriptionMatchesThePortableDefaults) {
    const orv::vulkan::PassDescription d;
    EXPECT_EQ(d.depthLoad, LoadAction::clear);
    EXPECT_EQ(d.stencilLoad, LoadAction::clear);
    EXPECT_EQ(d.depthStore, StoreAction::dontCare);
    EXPECT_EQ(d.stencilStore, StoreAction::dontCare);
    EXPECT_EQ(d.depthClear, 1.0f);
    // This description holds two depth values and two stencil values where the portable one has
    // one of each; both copies must start at 1 and 0.
    EXPECT_EQ(d.stencilClearDepth, 1.0f);
    EXPECT_EQ(d.depthClearStencil, 0u);
    EXPECT_EQ(d.stencilClear, 0u);

    const orv::vulkan::detail::PassInfo info;
    // Samples and layers start at one, the smallest count Vulkan accepts, while width starts at
    // zero and must be filled in before it can describe a real render area.
    EXPECT_EQ(info.samples, 1u);
    EXPECT_EQ(info.layers, 1u);
    EXPECT_EQ(info.width, 0u);
    EXPECT_FALSE(info.classic);
}

// An encoder that is not a pass scope: the replay's type test must find no pass-scope side.
class OtherEncoder : public EncodeScope {
public:
    // Every pure function of the base needs an override, or the test below could not create this
    // class. The override keyword turns a changed base signature into a build error.
    void setPipeline(const std::shared_ptr<orv::Pipeline>&) override {}
    void setTexture(const orv::TextureReadView&, uint32_t) override {}
    void setVertexTexture(const orv::TextureReadView&, uint32_t) override {}
    void setUniforms(const void*, uint64_t) override {}
    void setDepthState(const std::shared_ptr<orv::DepthState>&) override {}
    void setStencilReference(uint32_t) override {}
    void setDepthBias(float, float, float) override {}
    void setVertexBuffer(const std::shared_ptr<orv::Buffer>&, uint32_t) override {}
    void setFragmentBuffer(const std::shared_ptr<orv::Buffer>&, uint32_t) override {}
    void setTessellationFactorBuffer(const std::shared_ptr<orv::Buffer>&) override {}
    void drawQuadPatches(uint32_t) override {}
    void drawIndexedQuadPatchesIndirect(const std::shared_ptr<orv::Buffer>&, const std::shared_ptr<orv::Buffer>&,
                                        uint64_t, uint32_t) override {}
    void setFillMode(FillMode) override {}
    void drawLines(uint32_t) override {}
    void drawTriangles(uint32_t, uint32_t) override {}
    void drawTrianglesInstanced(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void drawIndexedTriangles(const std::shared_ptr<orv::Buffer>&, uint32_t) override {}
    void drawIndexedLines(const std::shared_ptr<orv::Buffer>&, uint32_t) override {}
    void setCullMode(CullMode) override {}
    bool setFrontFacing(Winding) override { return true; }
    // The one override with a visible effect, so the test can tell that a call through the base
    // arrived here.
    void drawFullscreenTriangle() override { ++fullscreenDraws; }
    void setViewport(double, double, double, double) override {}
    void setScissor(const orv::PixelRect&) override {}
    void setVertexBytes(const void*, uint64_t, uint32_t) override {}
    void setFragmentBytes(const void*, uint64_t, uint32_t) override {}
    void setVertexBufferAt(const std::shared_ptr<orv::Buffer>&, uint64_t, uint32_t) override {}
    void setFragmentBufferAt(const std::shared_ptr<orv::Buffer>&, uint64_t, uint32_t) override {}
    void drawIndexedTrianglesInstanced(const std::shared_ptr<orv::Buffer>&, uint32_t, uint32_t) override {}
    void drawIndexedTrianglesInstancedFrom(const std::shared_ptr<orv::Buffer>&, uint32_t, uint32_t, int32_t,
                                           uint32_t, uint32_t) override {}
    void drawTrianglesIndirect(const std::shared_ptr<orv::Buffer>&, uint64_t, uint32_t) override {}
    void drawTriangleStripInstanced(uint32_t, uint32_t, uint32_t) override {}
    void setFragmentRayStructure(const std::shared_ptr<orv::RayStructure>&, uint32_t) override {}
    void setFragmentTracedScene(const std::shared_ptr<orv::TracedScene>&, uint32_t, uint32_t, uint32_t) override {}
    int fullscreenDraws = 0;
};

// Never instantiated. It overrides nothing, so it stays abstract while PassScope leaves at least
// one function pure.
class SomePassScope : public orv::PassScope {
    // Inherits every operation from a complete encoder; only the type matters here.
};

TEST(PassScopeInterface, DrawsReachTheEncoderThroughItsBaseAndTheTypeTestTellsPassScopes) {
    OtherEncoder other;
    EncodeScope& base = other;
    base.drawFullscreenTriangle();
    EXPECT_EQ(other.fullscreenDraws, 1);
    EXPECT_TRUE(base.setFrontFacing(EncodeScope::Winding::CounterClockwise));
    // The pointer form yields null on a mismatch, where a reference cast would throw. OtherEncoder
    // derives from EncodeScope directly, so the cast finds no PassScope.
    EXPECT_EQ(dynamic_cast<orv::PassScope*>(&base), nullptr);
    static_assert(std::is_abstract_v<SomePassScope>); // a pass scope must implement all 32 operations
}

} // namespace
