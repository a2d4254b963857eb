// The program's whole frame on lavapipe, beside the scene's own pass: each of the five full-screen
// scenes shown through the place and the presenter as the main loop shows it (a step, the scene
// pass, the dither, the output pass into a screen image and the present), on a window of an X
// server the benchmark starts, at 1280x720 and 1920x1080, as a window (the picture below the menu
// bar, fitted into that area) and full screen (pixel for pixel).
//
// The whole frame is the time from one picture shown to the next in a loop that does nothing
// else, unpaced (MAILBOX or IMMEDIATE), two frames in flight; the scene's own pass is its
// timestamps in the same kind of frames. The whole frame's row also splits its time by the
// frame's piece timestamps: the scene pass, the dither, the output pass, any other pieces, and the
// rest (the present, the processor's part, waits); and it says where the loop's time went on the
// processor: waiting for a screen image (after the frame two turns before) and from the image
// to the present's return (the passes added, the frame submitted and presented).

#include "bench/RatioReporter.h"
#include "bench/WindowedDevice.h"
#include "platform/pictures/PictureDecoding.h"
#include "platform/pictures/ShellBundle.h"
#include "render/RenderTarget.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/present/PresentCalls.h"
#include "render/vulkan/present/VulkanPresenter.h"
#include "scenes/framework/SceneCatalogue.h"
#include "app/DeviceParts.h"
#include "app/MolloPlace.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace orv::vulkan;

namespace {

const char* const kScenes[] = {"juliajellies", "nautilus", "mandala", "flower", "ink"};

// The window's menu bar at 96 DPI: in a window the picture fills the client area below it.
constexpr uint32_t kMenuBar = 24;

// The present call's time (the window system's share, and the software graphics' wait for the
// frame it shows) and the processor time the calling thread spends in it, summed since the last
// look.
struct InPresent {
    double wall = 0;
    double processor = 0;
} inPresent;

// The presenter's calls straight to Vulkan, the present call timed.
void timePresentCalls() {
    detail::presentCallsMaker() = [](detail::VulkanContext& context) {
        detail::PresentCalls calls = detail::defaultPresentCalls(context);
        calls.present = [present = calls.present](VkQueue queue, const VkPresentInfoKHR& info) {
            const auto begin = std::chrono::steady_clock::now();
            const double processor = mollo::bench::threadSeconds();
            const VkResult result = present(queue, info);
            inPresent.processor += mollo::bench::threadSeconds() - processor;
            inPresent.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            return result;
        };
        return calls;
    };
}

struct Rig : mollo::bench::WindowedDevice {
    zq::win::DeviceParts parts;
    std::unique_ptr<VulkanPresenter> presenter;
    std::map<std::string, std::unique_ptr<zq::win::MolloPlace>> places; // by scene and size
    std::string why;

    bool start() {
        if (!WindowedDevice::start({1280, 720}, MOLLO_BENCH_SHADERS, why))
            return false;
        zq::win::attachDeviceParts(*device, parts, MOLLO_BENCH_SHADERS);
        // As the program's, but unpaced, so that the frames measure the work and not the display.
        PresenterOptions presenterOptions;
        presenterOptions.unpaced = true;
        presenterOptions.framesInFlight = 2;
        presenterOptions.presentWait = true;
        timePresentCalls();
        presenter = VulkanPresenter::make(*device, *window, presenterOptions, why);
        detail::presentCallsMaker() = nullptr;
        return presenter != nullptr;
    }

    ~Rig() {
        if (presenter)
            presenter->waitIdle();
        places.clear();
        presenter.reset();
        if (device)
            zq::win::detachDeviceParts(*device, parts);
        device.reset();
        window.reset();
    }
};

Rig* rig = nullptr;


orv::AppBundle* benchBundle() {
    static orv::win::ShellBundle bundle(MOLLO_RESOURCES_FOLDER,
                                        (std::filesystem::temp_directory_path() / "mollo-bench-caches").string(),
                                        orv::win::decodePictureFile);
    return &bundle;
}

// The place of the scene at `size`, made on first use and kept for the run (making compiles the
// scene's code).
zq::win::MolloPlace* placeOf(const std::string& id, orv::PixelSize size, std::string& error) {
    const std::string key = id + "@" + std::to_string(size.width) + "x" + std::to_string(size.height);
    auto found = rig->places.find(key);
    if (found != rig->places.end())
        return found->second.get();
    for (const zq::SceneEntry* row : zq::allScenes()) {
        if (!row->info || id != row->info->id)
            continue;
        std::unique_ptr<zq::win::MolloPlace> place =
            zq::win::MolloPlace::make(*row, *rig->device, benchBundle(), size, error);
        if (!place)
            return nullptr;
        return (rig->places[key] = std::move(place)).get();
    }
    error = "no scene " + id;
    return nullptr;
}

struct Shown {
    std::string scene;
    bool fullScreen = false;
    orv::PixelSize screen;
    bool wholeFrame = false; // else the scene pass alone
};

// The pieces of one frame, by what they are.
struct Split {
    double scene = 0, dither = 0, output = 0, other = 0;
    double span = 0; // from the frame's first timestamp to its last
    double total() const { return scene + dither + output + other; }
};

Split splitOf(const std::vector<PieceTime>& pieces) {
    Split split;
    for (const PieceTime& piece : pieces) {
        if (piece.name.rfind("Mollo's scene", 0) == 0)
            split.scene += piece.seconds;
        else if (piece.name == "Mollo's dither")
            split.dither += piece.seconds;
        else if (piece.name == "the output pass")
            split.output += piece.seconds;
        else
            split.other += piece.seconds;
    }
    return split;
}

void showFrames(benchmark::State& state, Shown shown) {
    const orv::PixelSize screen = shown.screen;
    // In a window the picture lies below the menu bar; full screen it is the whole screen image.
    const orv::PixelSize size{screen.width, shown.fullScreen ? screen.height : screen.height - kMenuBar};
    std::string error;
    zq::win::MolloPlace* place = placeOf(shown.scene, size, error);
    if (!place) {
        state.SkipWithError(("no place: " + error).c_str());
        return;
    }
    rig->window->resize(screen.width, screen.height);
    std::vector<orv::PixelRect> areas;
    if (!shown.fullScreen)
        areas.push_back({0, int32_t(kMenuBar), size.width, size.height});
    rig->presenter->setOutputAreas(areas);

    // Frames completed and not yet counted; a frame still in flight when the benchmark ends holds it.
    auto timed = std::make_shared<std::deque<Split>>();
    double now = 0;
    PresentResult result;
    const auto turn = [&] {
        now += 1.0 / 60.0;
        place->step(now, 1.0 / 60.0);
        bool added = false;
        result = rig->presenter->present(
            [&](Frame& frame, orv::PixelSize) -> std::shared_ptr<orv::RenderTarget> {
                // The frame's own time comes first, then its pieces', which complete the record.
                auto span = std::make_shared<double>(0.0);
                frame.whenTimed([span](double seconds) { *span = seconds; });
                frame.whenPiecesTimed([timed, span](const std::vector<PieceTime>& pieces) {
                    Split split = splitOf(pieces);
                    split.span = *span;
                    timed->push_back(split);
                });
                added = place->add(frame, size, error);
                return added ? place->finalPicture : nullptr;
            },
            false);
        return added && result.status == PresentResult::shown;
    };
    // The swap chain is remade for the size first, and the frames in flight fill up.
    for (int i = 0; i < 4; ++i)
        if (!turn()) {
            state.SkipWithError(("no frame shown: " + error).c_str());
            return;
        }
    timed->clear();
    inPresent = {};

    Split sum;
    double wall = 0, toImage = 0, presenting = 0;
    int64_t counted = 0;
    double lastScene = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        if (!turn()) {
            state.SkipWithError(("no frame shown: " + error).c_str());
            return;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        for (; !timed->empty(); timed->pop_front()) {
            const Split& split = timed->front();
            sum.scene += split.scene;
            sum.dither += split.dither;
            sum.output += split.output;
            sum.other += split.other;
            sum.span += split.span;
            lastScene = split.scene;
            ++counted;
        }
        wall += seconds;
        toImage += result.secondsToImage;
        presenting += result.secondsPresenting;
        state.SetIterationTime(shown.wholeFrame ? seconds : lastScene);
    }
    rig->presenter->waitIdle();
    if (!shown.wholeFrame || counted == 0)
        return;
    // Milliseconds a frame.
    const double each = 1000.0 / double(counted);
    state.counters["scene_ms"] = sum.scene * each;
    state.counters["dither_ms"] = sum.dither * each;
    state.counters["output_ms"] = sum.output * each;
    state.counters["other_ms"] = sum.other * each;
    state.counters["gaps_ms"] = (sum.span - sum.total()) * each;
    const double turns = 1000.0 / double(state.iterations());
    state.counters["beyond_ms"] = wall * turns - sum.span * each;
    state.counters["to_image_ms"] = toImage * turns;
    state.counters["image_to_shown_ms"] = presenting * turns;
    state.counters["in_present_ms"] = inPresent.wall * turns;
    state.counters["in_present_cpu_ms"] = inPresent.processor * turns;
}

} // namespace

int main(int argc, char** argv) {
    setenv("ZQ_SAME_START", "1", 1);
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    Rig made;
    if (!made.start()) {
        std::fprintf(stderr, "frame_bench: %s\n", made.why.c_str());
        return 1;
    }
    rig = &made;
    std::vector<mollo::bench::RatioReporter::Pair> pairs;
    for (const bool fullScreen : {false, true}) {
        for (const orv::PixelSize screen : {orv::PixelSize{1280, 720}, orv::PixelSize{1920, 1080}}) {
            const std::string mode = fullScreen ? "full" : "window";
            const std::string at = std::to_string(screen.width) + "x" + std::to_string(screen.height);
            for (const char* id : kScenes) {
                const std::string name = std::string(id) + "_" + mode + "_" + at;
                for (const bool whole : {true, false})
                    benchmark::RegisterBenchmark(((whole ? "frame_" : "scene_") + name).c_str(), showFrames,
                                                 Shown{id, fullScreen, screen, whole})
                        ->UseManualTime()
                        ->Unit(benchmark::kMillisecond)
                        ->MinTime(0.5);
                pairs.push_back({std::string(id) + (fullScreen ? " full screen at " : " in a window at ") + at +
                                     ": the whole frame (picture to picture) / its scene pass (timestamps)",
                                 "frame_" + name, "scene_" + name});
            }
        }
    }
    mollo::bench::RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
