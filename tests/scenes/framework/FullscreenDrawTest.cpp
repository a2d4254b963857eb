// A full-screen scene's final draw as its scope sees it: nothing before a pipeline or without a
// scope; else pipeline, depth state when given, the block recomputed for the pass's size, one
// full-screen triangle. A scene's second form of its fragment function draws the frames it picks.

#include "render/DepthState.h"
#include "render/EncodeScope.h"
#include "scenes/halcyra/nautilus/NautilusScene.h"
#include "scenes/quellis/mandala/SandMandalaScene.h"
#include "scenes/quellis/rabbithole/RabbitHoleScene.h"
#include "tests/scenes/framework/RecordingDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// These two have no behaviour: the tests only compare which object reached the scope.
class Pipe final : public orv::Pipeline {};
class Depth final : public orv::DepthState {};

// Keeps the name of each call and the bytes of the uniforms; fails the test on any other call.
class CallList final : public orv::EncodeScope {
public:
    // Calls in the order they came, so one comparison checks both what was called and in which
    // order.
    std::vector<std::string> calls;
    // The bytes of the latest setUniforms call only, as assign replaces what was there.
    std::vector<uint8_t> uniforms;
    std::shared_ptr<orv::Pipeline> pipeline;
    std::shared_ptr<orv::DepthState> depth;
    // Addresses only, not owned: the pictures have to outlive the comparisons made with them.
    std::vector<const orv::TextureReadView*> textures;

    void setPipeline(const std::shared_ptr<orv::Pipeline>& p) override {
        calls.push_back("setPipeline");
        pipeline = p;
    }
    // The bytes are copied during the call, so they can be read after drawFinal has returned,
    // whatever becomes of the block they came from.
    void setUniforms(const void* bytes, uint64_t length) override {
        calls.push_back("setUniforms");
        uniforms.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    }
    void setDepthState(const std::shared_ptr<orv::DepthState>& d) override {
        calls.push_back("setDepthState");
        depth = d;
    }
    void drawFullscreenTriangle() override { calls.push_back("drawFullscreenTriangle"); }

    // The slot goes into the name of the call, so the list of calls checks the binding order and
    // the slots at once.
    void setTexture(const orv::TextureReadView& view, uint32_t slot) override {
        calls.push_back("setTexture " + std::to_string(slot));
        textures.push_back(&view);
    }
    void setVertexTexture(const orv::TextureReadView&, uint32_t) override { other(); }
    void setStencilReference(uint32_t) override { other(); }
    void setDepthBias(float, float, float) override { other(); }
    void setVertexBuffer(const std::shared_ptr<orv::Buffer>&, uint32_t) override { other(); }
    void setFragmentBuffer(const std::shared_ptr<orv::Buffer>&, uint32_t) override { other(); }
    void setTessellationFactorBuffer(const std::shared_ptr<orv::Buffer>&) override { other(); }
    void drawQuadPatches(uint32_t) override { other(); }
    void drawIndexedQuadPatchesIndirect(const std::shared_ptr<orv::Buffer>&, const std::shared_ptr<orv::Buffer>&,
                                        uint64_t, uint32_t) override {
        other();
    }
    void setFillMode(FillMode) override { other(); }
    void drawLines(uint32_t) override { other(); }
    void drawTriangles(uint32_t, uint32_t) override { other(); }
    void drawTrianglesInstanced(uint32_t, uint32_t, uint32_t, uint32_t) override { other(); }
    void drawIndexedTriangles(const std::shared_ptr<orv::Buffer>&, uint32_t) override { other(); }
    void drawIndexedLines(const std::shared_ptr<orv::Buffer>&, uint32_t) override { other(); }
    void setCullMode(CullMode) override { other(); }
    // The interface wants an answer here; the failure has already been recorded by then.
    bool setFrontFacing(Winding) override {
        other();
        return true;
    }
    void setViewport(double, double, double, double) override { other(); }
    void setScissor(const orv::PixelRect&) override { other(); }
    void setVertexBytes(const void*, uint64_t, uint32_t) override { other(); }
    void setFragmentBytes(const void*, uint64_t, uint32_t) override { other(); }
    void setVertexBufferAt(const std::shared_ptr<orv::Buffer>&, uint64_t, uint32_t) override { other(); }
    void setFragmentBufferAt(const std::shared_ptr<orv::Buffer>&, uint64_t, uint32_t) override { other(); }
    void drawIndexedTrianglesInstanced(const std::shared_ptr<orv::Buffer>&, uint32_t, uint32_t) override { other(); }
    void drawIndexedTrianglesInstancedFrom(const std::shared_ptr<orv::Buffer>&, uint32_t, uint32_t, int32_t, uint32_t,
                                           uint32_t) override {
        other();
    }
    void drawTrianglesIndirect(const std::shared_ptr<orv::Buffer>&, uint64_t, uint32_t) override { other(); }
    void drawTriangleStripInstanced(uint32_t, uint32_t, uint32_t) override { other(); }
    void setFragmentRayStructure(const std::shared_ptr<orv::RayStructure>&, uint32_t) override { other(); }
    void setFragmentTracedScene(const std::shared_ptr<orv::TracedScene>&, uint32_t, uint32_t, uint32_t) override {
        other();
    }

private:
    // ADD_FAILURE marks the test as failed but does not stop it, so the later expectations still
    // run and report.
    void other() { ADD_FAILURE() << "a full-screen scene made a call it has no use for"; }
};

// Texture and read view in one object: readView() returns the picture itself, so each picture has
// one fixed view address that a test can compare with what the scope was given.
class Picture final : public orv::Texture, public orv::TextureReadView {
public:
    const orv::TextureDescription& size() const override { return d; }
    const orv::TextureReadView& readView() const override { return *this; }
    const orv::TextureDescription& description() const override { return d; }
    orv::TextureDescription d;
};

// A scene with a second form of its fragment function, drawn on the frames it picks.
struct TwoFormsBlock {
    // Two floats, the width at byte 0 and the height at byte 4, which is where floatAt looks for
    // them.
    float width, height;
};

// The smallest scene with both forms. Its block holds only the size, and the test chooses the form
// for each frame through the flag, with no need to advance the scene.
class TwoForms final : public zq::FullscreenScene<TwoFormsBlock> {
public:
    TwoForms() : FullscreenScene({}, "firstForm", "ownVertex", "secondForm") {}
    void advance(double) override {}
    void uniforms(TwoFormsBlock* out, float width, float height) const override { *out = {width, height}; }
    // Asked for at draw time, so changing the flag between two draws changes the pipeline without
    // making the scene again.
    bool drawsSecond() const override { return second; }
    bool second = false;
};

// Copies the four bytes out, as a byte vector promises no float object at that place. The caller
// must keep offset + 4 within the size of the vector.
float floatAt(const std::vector<uint8_t>& bytes, size_t offset) {
    float v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

} // namespace

// The two conditions are tried one at a time: first a scope without a pipeline, then a pipeline
// without a scope.
TEST(FullscreenDraw, NothingWithoutAPipelineOrAScope) {
    zq::NautilusScene scene;
    CallList scope;
    orv::FinalDraw draw;
    draw.scope = &scope;
    draw.size = {64, 32};
    scene.drawFinal(draw); // never made
    EXPECT_TRUE(scope.calls.empty());
    scene.pipeline = std::make_shared<Pipe>();
    // The pipeline is set by now, so only the null scope can stop the draw; drawFinal has to
    // return before it uses the pointer.
    draw.scope = nullptr;
    scene.drawFinal(draw);
    EXPECT_TRUE(scope.calls.empty());
}

TEST(FullscreenDraw, PipelineDepthBlockTriangle) {
    zq::SandMandalaScene scene;
    scene.pipeline = std::make_shared<Pipe>();
    // A value other than the start's 0, so the block shows that it was filled from the scene's
    // present state.
    scene.state.zoom = 3.5;
    CallList scope;
    orv::FinalDraw draw;
    draw.scope = &scope;
    // Two separate objects, so the pointer comparison below can tell that the scene took noDepth
    // and not depthTest.
    draw.noDepth = std::make_shared<Depth>();
    draw.depthTest = std::make_shared<Depth>();
    draw.size = {1280, 720};
    scene.drawFinal(draw);
    EXPECT_EQ(scope.calls,
              (std::vector<std::string>{"setPipeline", "setDepthState", "setUniforms", "drawFullscreenTriangle"}));
    EXPECT_EQ(scope.pipeline, scene.pipeline);
    EXPECT_EQ(scope.depth, draw.noDepth);
    zq::SandMandalaUniforms expected;
    // The scene has not advanced since the draw, so filling the block again for the same size must
    // give the same bytes. The comparison also needs uniforms() to write the whole block, as
    // expected starts out uninitialised.
    scene.uniforms(&expected, 1280.0f, 720.0f);
    ASSERT_EQ(scope.uniforms.size(), sizeof expected);
    EXPECT_EQ(std::memcmp(scope.uniforms.data(), &expected, sizeof expected), 0);

    // A resized pass is drawn with its new size at once; no depth state when the place gives none.
    CallList resized;
    // A fresh list, so the calls of the first draw do not mix with those of the second.
    draw.scope = &resized;
    // Only noDepth is cleared. depthTest is still set, so the missing setDepthState call also
    // shows that the scene does not fall back on it.
    draw.noDepth.reset();
    draw.size = {300, 200};
    scene.drawFinal(draw);
    EXPECT_EQ(resized.calls, (std::vector<std::string>{"setPipeline", "setUniforms", "drawFullscreenTriangle"}));
    // The block starts with width, height and zoom, four bytes each. Nothing is made or advanced
    // between the two draws, so the new size can only come from the draw itself.
    EXPECT_EQ(floatAt(resized.uniforms, 0), 300.0f);
    EXPECT_EQ(floatAt(resized.uniforms, 4), 200.0f);
    EXPECT_EQ(floatAt(resized.uniforms, 8), 3.5f);
}

TEST(FullscreenDraw, RabbitHoleNeedsAllFourAndReadsThreePictures) {
    // Builds a complete scene anew for each use, so a part removed in one round is back in the
    // next. Reseeding with 0 puts every one of them at the same start.
    const auto full = [] {
        zq::RabbitHoleScene scene;
        scene.reseed(0);
        scene.pipeline = std::make_shared<Pipe>();
        scene.label = std::make_shared<Picture>();
        scene.dial = std::make_shared<Picture>();
        scene.tags = std::make_shared<Picture>();
        return scene;
    };
    orv::FinalDraw draw;
    draw.noDepth = std::make_shared<Depth>();
    draw.size = {640, 360};
    // Removes the pipeline, the label, the dial and the tags in turn. With any one of them gone
    // the scope must see no call at all, not even setPipeline.
    for (int missing = 0; missing < 4; ++missing) {
        zq::RabbitHoleScene scene = full();
        (missing == 0 ? scene.pipeline.reset() : missing == 1 ? scene.label.reset()
                        : missing == 2                        ? scene.dial.reset()
                                                              : scene.tags.reset());
        CallList scope;
        draw.scope = &scope;
        scene.drawFinal(draw);
        EXPECT_TRUE(scope.calls.empty()) << missing;
    }
    zq::RabbitHoleScene scene = full();
    CallList scope;
    draw.scope = &scope;
    scene.drawFinal(draw);
    EXPECT_EQ(scope.calls, (std::vector<std::string>{"setPipeline", "setDepthState", "setUniforms", "setTexture 0",
                                                     "setTexture 1", "setTexture 2", "drawFullscreenTriangle"}));
    // An ASSERT, since the three lines below index the list and must not run on a shorter one.
    ASSERT_EQ(scope.textures.size(), 3u);
    // Slot 0 is the label, 1 the dial and 2 the tags. Comparing addresses catches two pictures
    // that have changed places, which the list of calls alone would not show.
    EXPECT_EQ(scope.textures[0], &scene.label->readView());
    EXPECT_EQ(scope.textures[1], &scene.dial->readView());
    EXPECT_EQ(scope.textures[2], &scene.tags->readView());
    // The block byte for byte, then the tiles, the view and the objects placed that the shader reads
    // after it.
    const zq::RabbitHoleUniforms expected = scene.fillUniforms(640.0f, 360.0f);
    // The frame begins with the block of fillUniforms and carries more after it, so the first
    // memcmp checks the leading part and the second the whole upload.
    const zq::RabbitHoleFrame frame = scene.frame(640.0f, 360.0f);
    ASSERT_EQ(scope.uniforms.size(), sizeof frame);
    EXPECT_EQ(std::memcmp(scope.uniforms.data(), &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(scope.uniforms.data(), &frame, sizeof frame), 0);
}

TEST(FullscreenDraw, ASecondFormDrawsTheFramesItsScenePicksWhenMade) {
    orv::FinalDraw draw;
    draw.size = {64, 32};
    // Pipelines the device gives: both forms, only the first, none.
    for (size_t given : {2u, 1u, 0u}) {
        zq::test::RecordingDevice device;
        // Sets how many of the requests are met: with 1 the first form is made and the second
        // refused.
        device.pipelinesGiven = given;
        orv::EffectSetup setup;
        setup.device = &device;
        TwoForms scene;
        // The first form alone decides the result: a refused second form does not make the scene
        // fail.
        EXPECT_EQ(scene.make(setup), given > 0) << given;
        // The second form is asked for only beside a first, alike but for its fragment function.
        ASSERT_EQ(device.pipelines.size(), given > 0 ? 2u : 1u) << given;
        // The first form is asked for first. If it is refused the second is not requested, so the
        // list then holds one entry instead of two.
        EXPECT_EQ(device.pipelines[0].fragment, "firstForm");
        if (given > 0) {
            const zq::test::PipelineRequest &first = device.pipelines[0], &second = device.pipelines[1];
            EXPECT_EQ(second.fragment, "secondForm");
            // std::tie compares the five fields as one tuple. Both pipelines draw into the same
            // pass, so they have to agree in everything but the fragment function.
            EXPECT_EQ(std::tie(second.vertex, second.color, second.hasDepth, second.blend, second.samples),
                      std::tie(first.vertex, first.color, first.hasDepth, first.blend, first.samples));
        }
        EXPECT_EQ(bool(scene.secondPipeline), given == 2) << given;
        // One scene is drawn both ways, so the choice must be taken anew for each draw and not
        // kept from make.
        for (bool picked : {false, true}) {
            scene.second = picked;
            CallList scope;
            draw.scope = &scope;
            scene.drawFinal(draw);
            if (given == 0) {
                EXPECT_TRUE(scope.calls.empty());
                // Without a first pipeline there is nothing to compare, whichever form was picked.
                continue;
            }
            // A second form that could not be made leaves its frames to the first: never a blank frame.
            const auto& expected = picked && given == 2 ? scene.secondPipeline : scene.pipeline;
            // Of the cases that draw, only picked with given == 2 expects the second pipeline.
            // With given == 1 and picked set, the first has to stand in for it.
            EXPECT_EQ(scope.pipeline, expected) << given << picked;
            EXPECT_EQ(scope.calls, (std::vector<std::string>{"setPipeline", "setUniforms", "drawFullscreenTriangle"}));
            EXPECT_EQ(floatAt(scope.uniforms, 0), 64.0f);
        }
    }
    // A scene that names no second form asks for one pipeline and draws every frame with it.
    zq::test::RecordingDevice device;
    orv::EffectSetup setup;
    setup.device = &device;
    zq::NautilusScene nautilus;
    // An ASSERT, as the checks on the pipelines mean nothing for a scene that was not made.
    ASSERT_TRUE(nautilus.make(setup));
    EXPECT_EQ(device.pipelines.size(), 1u);
    EXPECT_FALSE(nautilus.secondPipeline);
    // With no second form, drawnPipeline() has to give the first pipeline itself and not an empty
    // pointer.
    EXPECT_EQ(nautilus.drawnPipeline(), nautilus.pipeline);
}
