/*
 * The device notes each pipeline, target and depth state in a public vector before it decides
 * whether to give one, so refused requests can be read there too. What it gives are plain objects
 * that hold at most their description or flags. A test sets the refusals before the calls they
 * should affect. The frame runs nothing by itself: passes and callbacks wait in its vectors until
 * the test calls them, while submit and wait just report success.
 */
#pragma once
// A render device and a frame for tests of the place without graphics: the device keeps what it
// was asked for and refuses on request; the frame keeps the passes and the callbacks it was given.
// One test thread.

#include "render/DepthState.h"
#include "render/Pipeline.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureReadView.h"
#include "render/TextureTargetView.h"
#include "render/vulkan/frames/Frame.h"
#include "tests/support/NullRenderDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace zq::win::test {

// One object is the target and both of its views, so a view is valid only as long as the target is
// held.
class KeptTarget final : public orv::RenderTarget, public orv::TextureReadView, public orv::TextureTargetView {
public:
    explicit KeptTarget(const orv::TextureDescription& d) : d(d) {}
    const orv::TextureDescription& size() const override { return d; }
    const orv::TextureReadView& readView() const override { return *this; }
    orv::TextureTargetView& targetView() override { return *this; }
    const orv::TextureDescription& description() const override { return d; }
    orv::TextureDescription d;
};

// The flags are public so that a test can cast a state back and see which one it holds.
struct KeptDepthState final : orv::DepthState {
    KeptDepthState(bool write, bool test) : write(write), test(test) {}
    bool write, test;
};

class PlaceDevice final : public mollo::test::NullRenderDevice<> {
public:
    struct PipelineAsked {
        // Copies, since the string views passed in may not outlive the call.
        std::string vertex, fragment;
        orv::PixelFormat color;
        bool depth, blend, stencil, additive;
        uint32_t samples;
    };
    std::vector<PipelineAsked> pipelines;
    std::vector<orv::TextureDescription> targets;
    std::vector<std::pair<bool, bool>> depthStates; // (write, test) in the order asked
    bool refusePipelines = false;
    // How many requests are granted before null is returned; the default, the largest size_t,
    // never refuses.
    size_t depthStatesGiven = static_cast<size_t>(-1);
    size_t targetsGiven = static_cast<size_t>(-1);

    std::shared_ptr<orv::Pipeline> createPipeline(std::string_view vertex, std::string_view fragment,
                                                  orv::PixelFormat color, bool depth, bool blend, bool stencil,
                                                  bool additive, uint32_t samples) override {
        pipelines.push_back({std::string(vertex), std::string(fragment), color, depth, blend, stencil, additive, samples});
        struct Made final : orv::Pipeline {};
        return refusePipelines ? nullptr : std::make_shared<Made>();
    }
    std::shared_ptr<orv::RenderTarget> createRenderTarget(const orv::TextureDescription& desc) override {
        targets.push_back(desc);
        // The size already includes this request: with targetsGiven at 1 the first call passes (1
        // > 1 is false) and the second gets null (2 > 1). Refused requests count too, so once
        // reached the limit holds until it is raised or the vector is cleared.
        if (targets.size() > targetsGiven)
            return {};
        return std::make_shared<KeptTarget>(desc);
    }
    std::shared_ptr<orv::DepthState> createDepthState(bool write, bool test) override {
        depthStates.emplace_back(write, test);
        if (depthStates.size() > depthStatesGiven)
            return {};
        return std::make_shared<KeptDepthState>(write, test);
    }

    std::string_view name() const override { return "place test"; }
};

class PlaceFrame final : public orv::vulkan::Frame {
public:
    struct Pass {
        orv::vulkan::PassDescription description;
        std::function<void(orv::EncodeScope&)> encode;
    };
    std::vector<Pass> passes;
    // Neither submit nor wait calls these; the test does, and so chooses when the frame counts as
    // done.
    std::vector<std::function<void()>> done;
    std::vector<std::function<void(double)>> timed;

    void addPass(orv::vulkan::PassDescription description, std::function<void(orv::EncodeScope&)> encode) override {
        passes.push_back({std::move(description), std::move(encode)});
    }
    std::shared_ptr<orv::vulkan::BufferReadBack> readBack(const orv::Buffer&) override { return {}; }
    std::shared_ptr<orv::vulkan::ReadBack> readBack(const orv::RenderTarget&) override { return {}; }
    void makeLevels(orv::RenderTarget&) override {}
    std::shared_ptr<orv::vulkan::ReadBack> readBackLevel(const orv::TextureReadView&, uint32_t) override { return {}; }
    void whenDone(std::function<void()> callback) override { done.push_back(std::move(callback)); }
    void whenTimed(std::function<void(double)> callback) override { timed.push_back(std::move(callback)); }
    // Unlike the other two callbacks this one is dropped, so it can't be called later.
    void whenPiecesTimed(std::function<void(const std::vector<orv::vulkan::PieceTime>&)>) override {}
    bool submit() override { return true; }
    bool wait() override { return true; }
    const std::vector<std::string>& barrierTexts() const override { return texts; }

private:
    // Stays empty; it exists because barrierTexts returns a reference, which needs a list that
    // lives as long as the frame.
    std::vector<std::string> texts;
};

} // namespace zq::win::test
