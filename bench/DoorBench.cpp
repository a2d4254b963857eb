// A scene's pass of 1,000 draws, each with 64 bytes of uniforms: recorded through the door's pass
// scope, handed to a frame and replayed onto an encoder that does nothing, against making the same
// calls on that encoder directly, which is the floor the recording can reach. No graphics.

#include "bench/RatioReporter.h"
#include "render/FramePasses.h"
#include "render/RenderTarget.h"
#include "render/TextureReadView.h"
#include "render/TextureTargetView.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/door/DoorState.h"
#include "render/vulkan/frames/Frame.h"

#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

using namespace orv::vulkan;

namespace {

// Both benchmarks run the same templated loop of kDraws draws, so the gap between their times is
// what making a door, recording and replaying add. In the recorded case the loop runs against the
// pass scope that the door returns, BenchFrame catches the pass as a closure, and that closure
// then runs on a NullScope. In the direct case the loop calls a NullScope through its base class.
// The counters divide by kDraws too, so the loop and both counters have to share it.
constexpr int kDraws = 1'000;

// Keeps the one pass it is handed.
class BenchFrame final : public Frame {
public:
    // The description is dropped and there is one slot, so a second pass handed over before the
    // first has run would replace it.
    void addPass(PassDescription, std::function<void(orv::EncodeScope&)> encode) override { pass = std::move(encode); }
    std::shared_ptr<BufferReadBack> readBack(const orv::Buffer&) override { return {}; }
    std::shared_ptr<ReadBack> readBack(const orv::RenderTarget&) override { return {}; }
    void makeLevels(orv::RenderTarget&) override {}
    std::shared_ptr<ReadBack> readBackLevel(const orv::TextureReadView&, uint32_t) override { return {}; }
    // A callback given here or to the two timing hooks below is dropped and never called.
    void whenDone(std::function<void()>) override {}
    void whenTimed(std::function<void(double)>) override {}
    void whenPiecesTimed(std::function<void(const std::vector<PieceTime>&)>) override {}
    bool submit() override { return true; }
    bool wait() override { return true; }
    const std::vector<std::string>& barrierTexts() const override { return texts; }

    std::function<void(orv::EncodeScope&)> pass;
    // Stays empty; barrierTexts returns a reference, which needs an object that lives as long as
    // the frame.
    std::vector<std::string> texts;
};

// Takes every call and does nothing but count the draws.
class NullScope : public orv::PassScope {
public:
    void setPipeline(const std::shared_ptr<orv::Pipeline>&) override {}
    void setTexture(const orv::TextureReadView&, uint32_t) override {}
    void setVertexTexture(const orv::TextureReadView&, uint32_t) override {}
    // Nothing else reads the pointer, so without this the compiler could drop the work of
    // preparing it.
    void setUniforms(const void* bytes, uint64_t) override { benchmark::DoNotOptimize(bytes); }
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
    void drawTriangles(uint32_t, uint32_t) override { ++draws; }
    void drawTrianglesInstanced(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void drawIndexedTriangles(const std::shared_ptr<orv::Buffer>&, uint32_t) override {}
    void drawIndexedLines(const std::shared_ptr<orv::Buffer>&, uint32_t) override {}
    void setCullMode(CullMode) override {}
    bool setFrontFacing(Winding) override { return true; }
    void drawFullscreenTriangle() override {}
    void setViewport(double, double, double, double) override {}
    void setScissor(const orv::PixelRect&) override {}
    void setVertexBytes(const void*, uint64_t, uint32_t) override {}
    void setFragmentBytes(const void*, uint64_t, uint32_t) override {}
    void setVertexBufferAt(const std::shared_ptr<orv::Buffer>&, uint64_t, uint32_t) override {}
    void setFragmentBufferAt(const std::shared_ptr<orv::Buffer>&, uint64_t, uint32_t) override {}
    void drawIndexedTrianglesInstanced(const std::shared_ptr<orv::Buffer>&, uint32_t, uint32_t) override {}
    void drawIndexedTrianglesInstancedFrom(const std::shared_ptr<orv::Buffer>&, uint32_t, uint32_t, int32_t, uint32_t,
                                           uint32_t) override {}
    void drawTrianglesIndirect(const std::shared_ptr<orv::Buffer>&, uint64_t, uint32_t) override {}
    void drawTriangleStripInstanced(uint32_t, uint32_t, uint32_t) override {}
    void setFragmentRayStructure(const std::shared_ptr<orv::RayStructure>&, uint32_t) override {}
    void setFragmentTracedScene(const std::shared_ptr<orv::TracedScene>&, uint32_t, uint32_t, uint32_t) override {}
    uint64_t draws = 0;
};

// One object serves as the target and as both of its views, so the references it hands out last as
// long as the target itself. It holds a description and no picture.
class BenchTarget final : public orv::RenderTarget, public orv::TextureReadView, public orv::TextureTargetView {
public:
    BenchTarget() {
        description_.width = 256;
        description_.height = 256;
    }
    const orv::TextureDescription& size() const override { return description_; }
    const orv::TextureReadView& readView() const override { return *this; }
    orv::TextureTargetView& targetView() override { return *this; }
    const orv::TextureDescription& description() const override { return description_; }

private:
    orv::TextureDescription description_;
};

template <typename Scope>
void encode(Scope& scope, std::array<float, 16>& uniforms) {
    for (int i = 0; i < kDraws; ++i) {
        // Each draw gets different bytes from the same array, 0 in the first float for draw 0 and
        // 999 for the last. By the time a recorded pass is replayed, the array holds only the last
        // draw's values.
        uniforms[0] = float(i);
        // The parameter is a reference to the array, so sizeof gives the full 16 * 4 = 64 bytes
        // and not the size of a pointer.
        scope.setUniforms(uniforms.data(), sizeof uniforms);
        scope.drawTriangles(6, 0);
    }
}

void passThroughTheDoor(benchmark::State& state) {
    detail::VulkanContext context;
    BenchFrame frame;
    BenchTarget target;
    NullScope live;
    std::array<float, 16> uniforms{};
    orv::RenderPassDescription d;
    d.name = "bench";
    d.colorAttachments.push_back({&target});
    for (auto _ : state) {
        // Made anew in each iteration, so its making and its destruction are part of the measured
        // time, while the context, frame and target above are set up once outside it.
        auto door = detail::makeDoor(context, frame, nullptr, nullptr);
        // The scope is a temporary that is destroyed at the end of this statement. The frame must
        // hold the pass by then, because calling an empty std::function on the next line would
        // throw.
        encode(*door->beginRenderPass(d), uniforms);
        frame.pass(live);
        // Frees the recorded pass inside the timed loop, so its release is counted, and leaves the
        // slot empty so that an old pass can't be replayed in the next iteration.
        frame.pass = nullptr;
    }
    // An inverted rate is elapsed time divided by the count, in seconds: an iteration of 20
    // microseconds over 1,000 draws gives 2e-8, which is 20 ns a draw.
    state.counters["ns a draw"] =
        benchmark::Counter(double(kDraws) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(passThroughTheDoor)->Unit(benchmark::kMicrosecond);

void passCalledDirectly(benchmark::State& state) {
    NullScope live;
    // Through the interface, as a live encoder is called; the compiler may not see which one.
    orv::PassScope* scope = &live;
    // Without this the compiler could resolve the virtual calls to the empty bodies and remove
    // most of the floor being measured.
    benchmark::DoNotOptimize(scope);
    std::array<float, 16> uniforms{};
    for (auto _ : state)
        encode(*scope, uniforms);
    state.counters["ns a draw"] =
        benchmark::Counter(double(kDraws) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Keep this unit the same as the other benchmark's, since the ratio is taken of the reported
// times.
BENCHMARK(passCalledDirectly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    // The two names must match the registered functions exactly, as BENCHMARK uses the function's
    // name; the first is divided by the second.
    mollo::bench::RatioReporter reporter({
        {"1,000 draws with uniforms recorded through the door and replayed / called directly", "passThroughTheDoor",
         "passCalledDirectly"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
