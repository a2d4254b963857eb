// The film path at 1080p on lavapipe: the film's reader thread decoding ahead, each due frame
// uploaded and drawn by the film pass into a 1920 by 1080 picture, one submitted and awaited frame
// at a time. Its peer, in the same run, is the least such a path could cost: the film reader
// alone (decode and copy) on the same film, each frame followed by a frame of one flat full-screen
// pass into a 1920 by 1080 picture of the film picture's format, submitted and awaited. All of
// them compare the process's processor time: the work is on the reader's, the decoder's and the
// software graphics' threads.
//
// To say where the film path's time goes beyond its peer, its rows split each frame (the time in
// `add`, which uploads the frame through the device's one-off submission; the frame's submission
// and wait; the film pass's graphics timestamps; the wait for the reader; the pages first touched),
// and the path's pieces are measured alone in the same run: the upload of a 1920 by 1080 frame,
// the film pass over a frame uploaded once, and the flat pass alone.

#include "bench/RatioReporter.h"
#include "platform/video/VideoClip.h"
#include "render/EncodeScope.h"
#include "render/Pipeline.h"
#include "render/RenderTarget.h"
#include "render/Texture.h"
#include "render/TextureDescription.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/frames/Frame.h"
#include "app/MolloFilm.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

const std::string kFilm = FILM_BENCH_FILM;
constexpr int kFrames = 300; // the film's frames
constexpr orv::PixelSize kPicture{1920, 1080};
constexpr const char* kFlatPass = "a flat full-screen pass";
constexpr const char* kFilmPass = "Mollo's film";

struct Rig {
    std::unique_ptr<orv::vulkan::VulkanDevice> device;
    std::shared_ptr<orv::Pipeline> flat;
    std::shared_ptr<orv::RenderTarget> flatTarget;
};

Rig* rig() {
    static std::unique_ptr<Rig> made = [] {
        std::string why;
        if (!orv::vulkan::detail::loadVulkan(why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return std::unique_ptr<Rig>();
        }
        orv::vulkan::DeviceOptions options;
        options.allowCpuGraphics = true;
        options.shaderFolder = FILM_BENCH_SHADERS;
        auto rig = std::make_unique<Rig>();
        rig->device = orv::vulkan::VulkanDevice::create(options, why);
        if (!rig->device) {
            std::fprintf(stderr, "no device: %s\n", why.c_str());
            return std::unique_ptr<Rig>();
        }
        // The film pass's own triangle and target format, one colour a pixel.
        rig->flat = rig->device->createPipeline("zqScreenDitherVertex", "pr_flat", orv::PixelFormat::RGBA16Float,
                                                false, false, false, false, 1);
        orv::TextureDescription description;
        description.width = kPicture.width;
        description.height = kPicture.height;
        description.format = orv::PixelFormat::RGBA16Float;
        rig->flatTarget = rig->device->createRenderTarget(description);
        if (!rig->flat || !rig->flatTarget) {
            std::fprintf(stderr, "no flat pass\n");
            return std::unique_ptr<Rig>();
        }
        return rig;
    }();
    return made.get();
}

double since(std::chrono::steady_clock::time_point begin) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// What a row adds up over its frames, reported in milliseconds (faults: pages) a frame.
struct Split {
    double add = 0, addProcessor = 0, frame = 0, pass = 0, waiting = 0, reading = 0;
    long faults = 0;
    int64_t frames = 0;

    void report(benchmark::State& state) const {
        if (frames == 0)
            return;
        const double each = 1000.0 / double(frames);
        if (add > 0) {
            state.counters["add_ms"] = add * each;
            state.counters["add_cpu_ms"] = addProcessor * each;
        }
        if (reading > 0)
            state.counters["read_ms"] = reading * each;
        state.counters["submit_wait_ms"] = frame * each;
        state.counters["pass_gpu_ms"] = pass * each;
        if (waiting > 0)
            state.counters["reader_wait_ms"] = waiting * each;
        state.counters["faults"] = double(faults) / double(frames);
        state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    }
};

// Submits the frame and waits for it, adding its time and the named pass's timestamps to `split`.
bool submitAndWait(orv::vulkan::Frame& frame, const char* pass, Split& split) {
    frame.whenPiecesTimed([&split, pass](const std::vector<orv::vulkan::PieceTime>& pieces) {
        for (const orv::vulkan::PieceTime& piece : pieces)
            if (piece.name == pass)
                split.pass += piece.seconds;
    });
    const auto begin = std::chrono::steady_clock::now();
    const bool ran = frame.submit() && frame.wait();
    split.frame += since(begin);
    return ran;
}

void addFlatPass(orv::vulkan::Frame& frame) {
    orv::vulkan::PassDescription pass;
    pass.name = kFlatPass;
    orv::vulkan::PassColorTarget colour;
    colour.target = rig()->flatTarget.get();
    colour.load = orv::LoadAction::dontCare;
    colour.store = orv::StoreAction::store;
    pass.colorAttachments.push_back(colour);
    frame.addPass(std::move(pass), [](orv::EncodeScope& encoder) {
        encoder.setPipeline(rig()->flat);
        encoder.drawTriangles(3, 0);
    });
}

// Each iteration the film's 300 frames, frame `i` done by `eachFrame(i)` (false: it failed, and so
// does the row); the row's split reported at the end.
template <typename EachFrame>
void framesOfTheFilm(benchmark::State& state, Split& split, EachFrame&& eachFrame) {
    for (auto _ : state) {
        const long faults = minorFaults();
        for (int i = 0; i < kFrames; ++i) {
            if (!eachFrame(i)) {
                state.SkipWithError("a frame failed");
                return;
            }
        }
        split.faults += minorFaults() - faults;
        split.frames += kFrames;
    }
    split.report(state);
}

// One pass of the film (its 300 frames) through the film path: each turn takes the next frame, so
// every frame is taken, uploaded and drawn once.
void filmPath(benchmark::State& state) {
    Rig* rig = ::rig();
    if (!rig) {
        state.SkipWithError("no device");
        return;
    }
    Split split;
    std::unique_ptr<zq::win::MolloFilm> film;
    framesOfTheFilm(state, split, [&](int i) {
        std::string error;
        if (i == 0 && !(film = zq::win::MolloFilm::make(*rig->device, kFilm, 1080, error))) {
            std::fprintf(stderr, "no film: %s\n", error.c_str());
            return false;
        }
        // Each turn shows a new film frame: the next one is waited for when the reader is behind
        // (that wait is the path's, too), then taken as due 1/30 s on. Asleep while it waits, so
        // that the process's processor time is the work's.
        const auto waited = std::chrono::steady_clock::now();
        while (film->queuedFrames() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        split.waiting += since(waited);
        std::unique_ptr<orv::vulkan::Frame> frame = rig->device->createFrame();
        const auto begin = std::chrono::steady_clock::now();
        const double processor = mollo::bench::threadSeconds();
        const bool added = film->add(*frame, kPicture, i / 30.0) != nullptr;
        split.addProcessor += mollo::bench::threadSeconds() - processor;
        split.add += since(begin);
        return added && submitAndWait(*frame, kFilmPass, split);
    });
}

// The peer: the film reader alone plus a flat full-screen pass a frame.
void readerAndFlatPass(benchmark::State& state) {
    Rig* rig = ::rig();
    if (!rig) {
        state.SkipWithError("no device");
        return;
    }
    Split split;
    std::unique_ptr<orv::VideoClipReader> reader;
    orv::FramePixels pixels;
    framesOfTheFilm(state, split, [&](int i) {
        std::string why;
        if (i == 0 && !(reader = orv::win::openVideoClip(kFilm, 1080, why))) {
            std::fprintf(stderr, "the film would not open: %s\n", why.c_str());
            return false;
        }
        const auto begin = std::chrono::steady_clock::now();
        std::unique_ptr<orv::DecodedVideoFrame> decoded = reader->nextFrame();
        if (!decoded || !decoded->copyPixels(pixels))
            return false;
        split.reading += since(begin);
        std::unique_ptr<orv::vulkan::Frame> frame = rig->device->createFrame();
        addFlatPass(*frame);
        return submitAndWait(*frame, kFlatPass, split);
    });
    benchmark::DoNotOptimize(pixels.pixels.data());
}

void readerAlone(benchmark::State& state) {
    int64_t frames = 0;
    for (auto _ : state) {
        std::string why;
        auto reader = orv::win::openVideoClip(kFilm, 1080, why);
        if (!reader) {
            state.SkipWithError(("the film would not open: " + why).c_str());
            return;
        }
        orv::FramePixels pixels;
        while (auto frame = reader->nextFrame()) {
            frame->copyPixels(pixels);
            ++frames;
        }
        benchmark::DoNotOptimize(pixels.pixels.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// The film's first frame, read once for the pieces below.
const orv::FramePixels& firstFrame() {
    static const orv::FramePixels pixels = [] {
        orv::FramePixels out;
        std::string why;
        if (auto reader = orv::win::openVideoClip(kFilm, 1080, why))
            if (auto frame = reader->nextFrame())
                frame->copyPixels(out);
        return out;
    }();
    return pixels;
}

// A film of one frame: the film pass then draws that frame, uploaded once, every frame.
class StillClip final : public orv::VideoClipReader {
public:
    std::unique_ptr<orv::DecodedVideoFrame> nextFrame() override {
        if (given)
            return nullptr;
        given = true;
        return std::make_unique<Still>();
    }
    bool rewind() override { return false; }

private:
    struct Still final : orv::DecodedVideoFrame {
        double time() const override { return 0.0; }
        double duration() const override { return 1.0 / 30.0; }
        bool copyPixels(orv::FramePixels& out) override {
            out = firstFrame();
            return !out.pixels.empty();
        }
    };
    bool given = false;
};

// The upload alone: 300 frames of 1920 by 1080 handed to the device as the film hands them, each
// replacing the one before.
void uploads(benchmark::State& state) {
    Rig* rig = ::rig();
    const orv::FramePixels& pixels = firstFrame();
    if (!rig || pixels.pixels.empty()) {
        state.SkipWithError("no device or no frame");
        return;
    }
    orv::TextureDescription description;
    description.width = pixels.width;
    description.height = pixels.height;
    description.format = orv::PixelFormat::RGBA8sRGB;
    description.read = true;
    Split split;
    std::shared_ptr<orv::Texture> shown;
    framesOfTheFilm(state, split, [&](int) {
        const auto begin = std::chrono::steady_clock::now();
        std::shared_ptr<orv::Texture> texture =
            rig->device->createTexture(description, pixels.pixels.data(), uint64_t(pixels.width) * 4);
        split.add += since(begin);
        if (!texture)
            return false;
        shown = std::move(texture);
        return true;
    });
}

// The film pass alone, 300 frames over one frame uploaded once.
void filmPassAlone(benchmark::State& state) {
    Rig* rig = ::rig();
    if (!rig) {
        state.SkipWithError("no device");
        return;
    }
    std::string error;
    std::unique_ptr<zq::win::MolloFilm> film =
        zq::win::MolloFilm::makeWithReader(*rig->device, std::make_unique<StillClip>(), error);
    if (!film) {
        state.SkipWithError(("no film: " + error).c_str());
        return;
    }
    while (film->queuedFrames() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Split split;
    framesOfTheFilm(state, split, [&](int i) {
        std::unique_ptr<orv::vulkan::Frame> frame = rig->device->createFrame();
        return film->add(*frame, kPicture, i / 30.0) && submitAndWait(*frame, kFilmPass, split);
    });
}

// The flat pass alone, 300 frames.
void flatPassAlone(benchmark::State& state) {
    Rig* rig = ::rig();
    if (!rig) {
        state.SkipWithError("no device");
        return;
    }
    Split split;
    framesOfTheFilm(state, split, [&](int) {
        std::unique_ptr<orv::vulkan::Frame> frame = rig->device->createFrame();
        addFlatPass(*frame);
        return submitAndWait(*frame, kFlatPass, split);
    });
}

BENCHMARK(filmPath)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(readerAndFlatPass)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(readerAlone)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(uploads)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(filmPassAlone)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(flatPassAlone)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    std::printf("Film: 1920 by 1080, H.264, 300 frames at 30 a second, shown in a 1920 by 1080 picture\n");
    mollo::bench::RatioReporter reporter({
        {"film path / the film reader alone plus a flat full-screen pass a frame (the same frames)", "filmPath",
         "readerAndFlatPass"},
        {"film path / the film reader alone (the same frames)", "filmPath", "readerAlone"},
        {"300 uploads of a 1920x1080 frame / 300 flat full-screen passes", "uploads", "flatPassAlone"},
        {"300 film passes over one uploaded frame / 300 flat full-screen passes", "filmPassAlone", "flatPassAlone"},
        {"the film reader alone plus a flat pass a frame / the film reader alone", "readerAndFlatPass",
         "readerAlone"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
