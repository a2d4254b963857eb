// The presenter on lavapipe, in a window of an X server the benchmark starts for itself.
//
// The output pass: its time on the graphics while it draws a 1920x1080 picture into a 1920x1080
// BGRA8 target as into a screen image (the frame is not presented), and a 1280x720 picture scaled
// up to it with the cubic filter; the program's dither pass over a 1920x1080 picture; each beside
// the time of a trivial full-screen pass (one colour) into a BGRA8 target of the same size,
// measured in the same frames by the frame's piece timestamps; and each of them alone in a frame,
// by the process's processor time (on software graphics, the rasteriser's work). Beside them, in
// the same frames, what reading the picture costs at all: each texel copied into a target of the
// output pass's format, of the dither's, and of an sRGB format (whose store encodes the curve), and
// five bilinear samples a pixel of the smaller picture (the cubic filter's reads).
//
// The present loop: one frame through `present` at 1280x720 (a picture cleared by one pass, the
// output pass, submission, presentation, and the wait for the frame two turns before), beside a
// frame of one trivial full-screen pass of that size submitted and waited for at once. The
// presenter runs unpaced (MAILBOX or IMMEDIATE), so no frame waits for the display's refresh.

#include "bench/RatioReporter.h"
#include "bench/WindowedDevice.h"
#include "render/EncodeScope.h"
#include "render/RenderTarget.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/present/PresenterImpl.h"
#include "render/vulkan/present/VulkanPresenter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using namespace orv::vulkan;

namespace {

constexpr const char* kFloorPass = "a trivial full-screen pass";

struct Rig : mollo::bench::WindowedDevice {
    std::unique_ptr<VulkanPresenter> presenter;
    std::shared_ptr<orv::Pipeline> flat;
    std::shared_ptr<orv::Pipeline> dither;
    // The floors: the picture copied into BGRA8, RGBA16F and RGBA8 sRGB targets, and sampled five times.
    std::shared_ptr<orv::Pipeline> copy, copyHalves, copySrgb, fiveSamples;
    std::string why;

    bool start() {
        if (!WindowedDevice::start({1920, 1080}, MOLLO_BENCH_SHADERS, why)) return false;
        // Unpaced, so that the frames measure the work and not the display's refresh.
        PresenterOptions presenterOptions;
        presenterOptions.unpaced = true;
        presenterOptions.framesInFlight = 2;
        presenterOptions.presentWait = true;
        presenter = VulkanPresenter::make(*device, *window, presenterOptions, why);
        if (!presenter) return false;
        flat = device->createPipeline("orvPresentVertex", "pr_flat", orv::PixelFormat::BGRA8Unorm, false, false,
                                      false, false, 1);
        dither = device->createPipeline("orvPresentVertex", "zqScreenDitherCopy", orv::PixelFormat::RGBA16Float, false,
                                        false, false, false, 1);
        const auto floorPipeline = [&](const char* fragment, orv::PixelFormat format) {
            return device->createPipeline("orvPresentVertex", fragment, format, false, false, false, false, 1);
        };
        copy = floorPipeline("pr_copy", orv::PixelFormat::BGRA8Unorm);
        copyHalves = floorPipeline("pr_copy", orv::PixelFormat::RGBA16Float);
        copySrgb = floorPipeline("pr_copy", orv::PixelFormat::RGBA8sRGB);
        fiveSamples = floorPipeline("pr_fiveSamples", orv::PixelFormat::BGRA8Unorm);
        if (!flat || !dither || !copy || !copyHalves || !copySrgb || !fiveSamples)
            why = "no pipeline for the trivial pass, the dither or a floor";
        return flat && dither && copy && copyHalves && copySrgb && fiveSamples;
    }

    std::shared_ptr<orv::RenderTarget> target(uint32_t width, uint32_t height, orv::PixelFormat format) {
        orv::TextureDescription description;
        description.width = width;
        description.height = height;
        description.format = format;
        description.read = true;
        return device->createRenderTarget(description);
    }
};

Rig* rig = nullptr;

PassDescription passInto(orv::RenderTarget& target, const char* name) {
    PassDescription description;
    description.name = name;
    PassColorTarget colour;
    colour.target = &target;
    colour.load = orv::LoadAction::clear;
    description.colorAttachments.push_back(colour);
    return description;
}

void addFlatPass(Frame& frame, orv::RenderTarget& target) {
    frame.addPass(passInto(target, kFloorPass), [pipeline = rig->flat](orv::EncodeScope& scope) {
        scope.setPipeline(pipeline);
        scope.drawFullscreenTriangle();
    });
}

constexpr const char* kDither = "the dither pass";

void addDitherPass(Frame& frame, const std::shared_ptr<orv::RenderTarget>& picture, orv::RenderTarget& dithered) {
    PassDescription dither = passInto(dithered, kDither);
    dither.reads.push_back(picture.get());
    frame.addPass(std::move(dither), [picture](orv::EncodeScope& scope) {
        scope.setPipeline(rig->dither);
        scope.setTexture(picture->readView(), 0);
        scope.drawFullscreenTriangle();
    });
}

// Frames a repetition of a timed piece: every piece is in every frame, so a fixed count serves all
// (by time, the cheapest pieces would take hundreds of whole frames).
constexpr int kTimedFrames = 20;

constexpr const char* kCopy = "the picture copied";
constexpr const char* kCopyHalves = "the picture copied into half floats";
constexpr const char* kCopySrgb = "the picture copied into sRGB";
constexpr const char* kFiveSamples = "five samples of the smaller picture";

void addReadingPass(Frame& frame, const std::shared_ptr<orv::RenderTarget>& picture, orv::RenderTarget& into,
                    const char* name, const std::shared_ptr<orv::Pipeline>& pipeline) {
    PassDescription pass = passInto(into, name);
    pass.reads.push_back(picture.get());
    frame.addPass(std::move(pass), [picture, pipeline](orv::EncodeScope& scope) {
        scope.setPipeline(pipeline);
        scope.setTexture(picture->readView(), 0);
        scope.drawFullscreenTriangle();
    });
}

// Each iteration one frame: the output pass drawing a picture of `pictureSize` into a 1920x1080
// BGRA8 target as it draws into a screen image (scaled up with the cubic filter when smaller), the
// dither pass from that picture into another of its size, the trivial pass into a third, and the
// floors: a 1920x1080 picture copied into targets of the three formats, and a 1280x720 one
// sampled five times a pixel into a 1920x1080 target; the time is the named piece's on the
// graphics.
void timedPiece(benchmark::State& state, const char* piece, orv::PixelSize pictureSize = {1920, 1080}) {
    auto picture = rig->target(pictureSize.width, pictureSize.height, orv::PixelFormat::RGBA16Float);
    auto dithered = rig->target(pictureSize.width, pictureSize.height, orv::PixelFormat::RGBA16Float);
    auto screen = rig->target(1920, 1080, orv::PixelFormat::BGRA8Unorm);
    auto floor = rig->target(1920, 1080, orv::PixelFormat::BGRA8Unorm);
    auto whole = rig->target(1920, 1080, orv::PixelFormat::RGBA16Float);
    auto smaller = rig->target(1280, 720, orv::PixelFormat::RGBA16Float);
    auto copied = rig->target(1920, 1080, orv::PixelFormat::BGRA8Unorm);
    auto copiedHalves = rig->target(1920, 1080, orv::PixelFormat::RGBA16Float);
    auto copiedSrgb = rig->target(1920, 1080, orv::PixelFormat::RGBA8sRGB);
    auto sampled = rig->target(1920, 1080, orv::PixelFormat::BGRA8Unorm);
    auto* presenter = static_cast<detail::PresenterImpl*>(rig->presenter.get());
    presenter->setScaleUp(true);
    std::map<std::string, double> seconds;
    for (auto _ : state) {
        seconds.clear();
        std::unique_ptr<Frame> frame = rig->device->createFrame();
        frame->whenPiecesTimed([&](const std::vector<PieceTime>& times) {
            for (const PieceTime& time : times) seconds[time.name] = time.seconds;
        });
        frame->addPass(passInto(*picture, "the picture"), {});
        addFlatPass(*frame, *floor);
        addDitherPass(*frame, picture, *dithered);
        presenter->addOutputPass(*frame, *screen, picture, {1920, 1080});
        frame->addPass(passInto(*whole, "the whole picture"), {});
        frame->addPass(passInto(*smaller, "the smaller picture"), {});
        addReadingPass(*frame, whole, *copied, kCopy, rig->copy);
        addReadingPass(*frame, whole, *copiedHalves, kCopyHalves, rig->copyHalves);
        addReadingPass(*frame, whole, *copiedSrgb, kCopySrgb, rig->copySrgb);
        addReadingPass(*frame, smaller, *sampled, kFiveSamples, rig->fiveSamples);
        if (!frame->submit() || !frame->wait() || !seconds.count(piece)) {
            state.SkipWithError("the frame failed or its pieces were not timed");
            break;
        }
        state.SetIterationTime(seconds[piece]);
    }
}

// The same passes each alone in a frame, submitted and waited for, measured by the process's
// processor time: on software graphics that is the pass's work on the rasteriser's threads, which a
// busy machine disturbs far less than it does the timestamps.
enum class Piece { trivial, dither, output };
void pieceWork(benchmark::State& state, Piece piece, orv::PixelSize pictureSize = {1920, 1080}) {
    auto picture = rig->target(pictureSize.width, pictureSize.height, orv::PixelFormat::RGBA16Float);
    auto dithered = rig->target(pictureSize.width, pictureSize.height, orv::PixelFormat::RGBA16Float);
    auto screen = rig->target(1920, 1080, orv::PixelFormat::BGRA8Unorm);
    auto* presenter = static_cast<detail::PresenterImpl*>(rig->presenter.get());
    presenter->setScaleUp(true);
    std::unique_ptr<Frame> cleared = rig->device->createFrame();
    cleared->addPass(passInto(*picture, "the picture"), {});
    if (!cleared->submit() || !cleared->wait()) {
        state.SkipWithError("the picture could not be cleared");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<Frame> frame = rig->device->createFrame();
        switch (piece) {
            case Piece::trivial: addFlatPass(*frame, *screen); break;
            case Piece::dither: addDitherPass(*frame, picture, *dithered); break;
            case Piece::output: presenter->addOutputPass(*frame, *screen, picture, {1920, 1080}); break;
        }
        if (!frame->submit() || !frame->wait()) {
            state.SkipWithError("the frame failed");
            break;
        }
    }
}

void outputWork1080(benchmark::State& state) { pieceWork(state, Piece::output); }
BENCHMARK(outputWork1080)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void trivialWork1080(benchmark::State& state) { pieceWork(state, Piece::trivial); }
BENCHMARK(trivialWork1080)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void outputWorkScaled1080(benchmark::State& state) { pieceWork(state, Piece::output, {1280, 720}); }
BENCHMARK(outputWorkScaled1080)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void ditherWork1080(benchmark::State& state) { pieceWork(state, Piece::dither); }
BENCHMARK(ditherWork1080)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void presentLoop720(benchmark::State& state) {
    rig->window->resize(1280, 720);
    auto picture = rig->target(1280, 720, orv::PixelFormat::RGBA16Float);
    const PictureCallback callback = [&](Frame& frame, orv::PixelSize) {
        frame.addPass(passInto(*picture, "the picture"), {});
        return picture;
    };
    for (int i = 0; i < 3; ++i) rig->presenter->present(callback, false); // the swap chain is remade first
    for (auto _ : state) {
        if (rig->presenter->present(callback, false).status != PresentResult::shown) {
            state.SkipWithError("no frame shown");
            break;
        }
    }
    rig->presenter->waitIdle();
}
BENCHMARK(presentLoop720)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void trivialFrame720(benchmark::State& state) {
    auto target = rig->target(1280, 720, orv::PixelFormat::BGRA8Unorm);
    for (auto _ : state) {
        std::unique_ptr<Frame> frame = rig->device->createFrame();
        addFlatPass(*frame, *target);
        if (!frame->submit() || !frame->wait()) {
            state.SkipWithError("the frame failed");
            break;
        }
    }
}
BENCHMARK(trivialFrame720)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void outputPass1080(benchmark::State& state) { timedPiece(state, "the output pass"); }
BENCHMARK(outputPass1080)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kTimedFrames);

void trivialPass1080(benchmark::State& state) { timedPiece(state, kFloorPass); }
BENCHMARK(trivialPass1080)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kTimedFrames);

void outputPassScaled1080(benchmark::State& state) { timedPiece(state, "the output pass", {1280, 720}); }
BENCHMARK(outputPassScaled1080)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kTimedFrames);

void ditherPass1080(benchmark::State& state) { timedPiece(state, kDither); }
BENCHMARK(ditherPass1080)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kTimedFrames);

void copyPass1080(benchmark::State& state) { timedPiece(state, kCopy); }
BENCHMARK(copyPass1080)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kTimedFrames);

void copyHalvesPass1080(benchmark::State& state) { timedPiece(state, kCopyHalves); }
BENCHMARK(copyHalvesPass1080)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kTimedFrames);

void copySrgbPass1080(benchmark::State& state) { timedPiece(state, kCopySrgb); }
BENCHMARK(copySrgbPass1080)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kTimedFrames);

void fiveSamplesPass1080(benchmark::State& state) { timedPiece(state, kFiveSamples); }
BENCHMARK(fiveSamplesPass1080)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kTimedFrames);


} // namespace

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv)) return 1;
    Rig made;
    if (!made.start()) {
        std::fprintf(stderr, "present_bench: %s\n", made.why.c_str());
        return 1;
    }
    rig = &made;
    mollo::bench::RatioReporter reporter({
        {"the output pass at 1920x1080 / a trivial full-screen pass (graphics time)", "outputPass1080",
         "trivialPass1080"},
        {"the output pass scaling 1280x720 up to 1920x1080 (cubic) / a trivial full-screen pass (graphics time)",
         "outputPassScaled1080", "trivialPass1080"},
        {"the dither pass at 1920x1080 / a trivial full-screen pass (graphics time)", "ditherPass1080",
         "trivialPass1080"},
        {"reading the picture at all: each texel copied into BGRA8 / a trivial full-screen pass (graphics time)",
         "copyPass1080", "trivialPass1080"},
        {"the output pass at 1920x1080 / each texel copied into BGRA8 (graphics time)", "outputPass1080",
         "copyPass1080"},
        {"each texel copied into RGBA8 sRGB (the store encodes) / into BGRA8 (graphics time)", "copySrgbPass1080",
         "copyPass1080"},
        {"five bilinear samples a pixel of 1280x720 into 1920x1080 / a trivial full-screen pass (graphics time)",
         "fiveSamplesPass1080", "trivialPass1080"},
        {"the output pass scaling 1280x720 up (cubic) / five bilinear samples a pixel (graphics time)",
         "outputPassScaled1080", "fiveSamplesPass1080"},
        {"each texel copied into RGBA16F / a trivial full-screen pass (graphics time)", "copyHalvesPass1080",
         "trivialPass1080"},
        {"the dither pass at 1920x1080 / each texel copied into RGBA16F (graphics time)", "ditherPass1080",
         "copyHalvesPass1080"},
        {"the output pass at 1920x1080 / a trivial full-screen pass (the process's processor time, each alone in a "
         "frame)", "outputWork1080", "trivialWork1080"},
        {"the output pass scaling 1280x720 up to 1920x1080 (cubic) / a trivial full-screen pass (the process's "
         "processor time, each alone in a frame)", "outputWorkScaled1080", "trivialWork1080"},
        {"the dither pass at 1920x1080 / a trivial full-screen pass (the process's processor time, each alone in a "
         "frame)", "ditherWork1080", "trivialWork1080"},
        {"a present-loop frame at 1280x720 / a frame of one trivial full-screen pass (the process's processor time, "
         "the software graphics' threads with it)", "presentLoop720",
         "trivialFrame720"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    made.presenter.reset();
    made.flat.reset();
    made.dither.reset();
    made.copy.reset();
    made.copyHalves.reset();
    made.copySrgb.reset();
    made.fiveSamples.reset();
    made.device.reset();
    made.window.reset();
    return 0;
}
