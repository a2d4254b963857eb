#pragma once
// A scene shown as a film instead of being drawn: the scene's video file played in a loop without a
// seam and scaled to cover the picture. A reader thread of the film's own decodes up to three
// frames ahead; each frame of the program, `add` turns the film frame that is due into the frame's
// picture through one pass ("Mollo's film"). `showFilm` and `leaveFilm` put a film in the place of
// the current scene and take it away again; while one is shown the main loop hands the presenter
// the film's picture instead of the place's.
//
// Threads: `make`, `add`, the destructor, `showFilm` and `leaveFilm` on the main thread (`add` from
// the film's picture callback inside the presenter's present); `readFrames` is the reader thread's
// body. They share only the queue and the stop flag, under the state's mutex.

#include "render/PixelSize.h"
#include "render/VideoClipReader.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv {
class Pipeline;
class RenderDevice;
class RenderTarget;
class Texture;
namespace vulkan {
class Frame;
}
} // namespace orv

namespace zq::win {

struct RunState;

// The film pass's uniform block: the asked size and, per axis, the share of the film frame the
// picture shows and where that share starts (centred), so that the film covers the picture.
struct FilmUniforms {
    float outputWidth = 1.0f;
    float outputHeight = 1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};
static_assert(sizeof(FilmUniforms) == 24);

// The block for a picture of `asked` showing a film frame of `filmWidth` x `filmHeight` (either 0:
// the whole frame).
FilmUniforms filmUniforms(orv::PixelSize asked, uint32_t filmWidth, uint32_t filmHeight);

class MolloFilm {
public:
    struct QueuedFrame {
        double time = 0.0; // seconds since the film started, counting every loop
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<uint8_t> pixels; // width x height x 4 bytes of 8-bit RGBA, rows top-down
    };

    struct State {
        orv::RenderDevice* device = nullptr;
        std::unique_ptr<orv::VideoClipReader> reader; // the reader thread's alone once it runs
        std::shared_ptr<orv::Pipeline> pipeline;
        std::shared_ptr<orv::RenderTarget> picture;
        orv::PixelSize size{};
        std::shared_ptr<orv::Texture> shown;
        std::mutex mutex; // guards queue and stop
        std::condition_variable wake;
        std::deque<QueuedFrame> queue; // oldest first, at most kQueued
        bool stop = false;
        std::thread thread;
    };

    // Frames the reader decodes ahead at most.
    static constexpr size_t kQueued = 3;

    // Opens the film at `path` with pictures at most `height` lines high. Null with the reason in
    // `error` when it cannot be shown.
    static std::unique_ptr<MolloFilm> make(orv::RenderDevice& device, const std::string& path, uint32_t height,
                                           std::string& error);
    // The same over a reader opened already (how tests hand in films of their own).
    static std::unique_ptr<MolloFilm> makeWithReader(orv::RenderDevice& device,
                                                     std::unique_ptr<orv::VideoClipReader> reader, std::string& error);
    ~MolloFilm();

    MolloFilm(const MolloFilm&) = delete;
    MolloFilm& operator=(const MolloFilm&) = delete;

    // Adds the film pass for the frame due at `now` (seconds since the film was chosen) to `frame`
    // and gives its picture; empty when there is nothing to show yet or `size` has a zero side
    // (the due frames are taken all the same).
    std::shared_ptr<orv::RenderTarget> add(orv::vulkan::Frame& frame, orv::PixelSize size, double now);

    // Frames decoded and waiting. Any thread.
    size_t queuedFrames();

private:
    MolloFilm() = default;
    State state;
};

// The reader thread's body: decodes ahead, loops the clip seamlessly, ends on `stop`, on a clip
// that gives nothing since its start, or when it cannot be rewound.
void readFrames(MolloFilm::State& state);

// Puts the film of scene `sceneIndex` in the place of the current scene (its curtain says so when
// the film cannot be opened), and takes it away again; `leaveFilm` without a film does nothing.
void showFilm(RunState& state, uint64_t sceneIndex);
void leaveFilm(RunState& state);

} // namespace zq::win
