/*
 * Plays a scene's video file as the program's picture, over and over. A reader thread decodes
 * frames into a short queue and stamps them with a time that keeps rising across loops. On the
 * main thread `add` takes the frames that are due, uploads the latest as a texture and draws it,
 * cropped to cover, into a picture of the asked size. The queue and the stop flag are shared under
 * the mutex, and the condition variable wakes the reader when there is room or it has to end.
 * `showFilm` and `leaveFilm` wait for the presenter to be idle before they drop a film.
 */
#include "app/MolloFilm.h"

#include "platform/text/Utf.h"
#include "platform/video/VideoClip.h"
#include "render/EncodeScope.h"
#include "render/Pipeline.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/Texture.h"
#include "render/TextureDescription.h"
#include "render/vulkan/frames/Frame.h"
#include "app/Clock.h"
#include "app/Commands.h"
#include "app/Files.h"
#include "app/LiveWallpaper.h"
#include "app/RunState.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>

namespace zq::win {

namespace {

// A frame of the film lasts at least this long when its clip says less (or nothing).
constexpr double kShortestFrame = 1.0 / 60.0;

// Whether `bytes` covers the whole picture at 4 bytes a pixel. Dividing instead of multiplying the
// sides avoids overflow: 1920 x 1080 needs 8294400 bytes, and 8294400 / 4 / 1920 gives 1080; one
// byte less gives 1079 and is refused.
bool holdsPicture(uint32_t width, uint32_t height, size_t bytes) {
    return width > 0 && height > 0 && bytes / 4 / width >= height;
}

} // namespace

FilmUniforms filmUniforms(orv::PixelSize asked, uint32_t filmWidth, uint32_t filmHeight) {
    // Worked out in double and rounded once, so that each field is the float nearest its value
    // (an offset taken from a rounded scale would lose most of its digits).
    const double width = std::max(1.0, double(asked.width));
    const double height = std::max(1.0, double(asked.height));
    double scaleX = 1.0, scaleY = 1.0;
    if (filmWidth > 0 && filmHeight > 0) {
        const double film = double(filmWidth) / double(filmHeight);
        const double picture = width / height;
        // The axis on which the film is too long is cropped, the other is shown whole. A 1920 x
        // 1080 film on a 1080 x 1080 picture: 1.778 > 1, so `scaleX` is 0.5625 and `offsetX`
        // 0.21875, which cuts the same share off the left and the right.
        if (film > picture)
            scaleX = picture / film;
        else
            scaleY = film / picture;
    }
    FilmUniforms u;
    u.outputWidth = float(width);
    u.outputHeight = float(height);
    u.scaleX = float(scaleX);
    u.scaleY = float(scaleY);
    u.offsetX = float((1.0 - scaleX) * 0.5);
    u.offsetY = float((1.0 - scaleY) * 0.5);
    return u;
}

std::unique_ptr<MolloFilm> MolloFilm::make(orv::RenderDevice& device, const std::string& path, uint32_t height,
                                           std::string& error) {
    if (!orv::win::startMediaFoundation(&error))
        return nullptr;
    std::unique_ptr<orv::VideoClipReader> reader = orv::win::openVideoClip(path, height, error);
    if (!reader)
        return nullptr;
    return makeWithReader(device, std::move(reader), error);
}

std::unique_ptr<MolloFilm> MolloFilm::makeWithReader(orv::RenderDevice& device,
                                                     std::unique_ptr<orv::VideoClipReader> reader, std::string& error) {
    if (!reader) {
        error = "the film could not be opened";
        return nullptr;
    }
    std::unique_ptr<MolloFilm> film(new MolloFilm());
    State& state = film->state;
    state.device = &device;
    state.reader = std::move(reader);
    state.pipeline = device.createPipeline("zqScreenDitherVertex", "zqFilmFragment", orv::PixelFormat::RGBA16Float,
                                           false, false, false, false, 1);
    if (!state.pipeline) {
        error = "the graphics would not make the film's drawing (the log says why)";
        return nullptr;
    }
    // Started last, once the reader and the pipeline are in place, so the failures above have no
    // thread to end. The thread refers to the state inside the film on the heap, which stays where
    // it is when the `unique_ptr` is handed on.
    try {
        state.thread = std::thread([&state] { readFrames(state); });
    } catch (const std::system_error&) {
        error = "Windows would not start the film's reading";
        return nullptr;
    }
    return film;
}

// The thread has to be joined before the members it uses go. The flag is set under the mutex so
// that the reader cannot miss it between its test and its sleep; a frame being decoded is finished
// first.
MolloFilm::~MolloFilm() {
    if (state.thread.joinable()) {
        {
            std::lock_guard lock(state.mutex);
            state.stop = true;
        }
        state.wake.notify_all();
        state.thread.join();
    }
}

size_t MolloFilm::queuedFrames() {
    std::lock_guard lock(state.mutex);
    return state.queue.size();
}

void readFrames(MolloFilm::State& state) {
    double loopStart = 0.0;
    double clipEnd = 0.0;
    for (;;) {
        {
            std::unique_lock lock(state.mutex);
            // Only this thread adds to the queue, so the room found here is still there at the
            // push below, and decoding can run without the lock and not hold up `add`.
            state.wake.wait(lock, [&] { return state.stop || state.queue.size() < MolloFilm::kQueued; });
            if (state.stop)
                return;
        }
        std::unique_ptr<orv::DecodedVideoFrame> decoded = state.reader->nextFrame();
        if (decoded) {
            const double own = decoded->time();
            orv::FramePixels pixels;
            // A frame whose pixels cannot be had is left out, but its time still counts towards
            // the clip's end, so the later frames keep their places.
            if (decoded->copyPixels(pixels) && holdsPicture(pixels.width, pixels.height, pixels.pixels.size())) {
                MolloFilm::QueuedFrame frame;
                frame.time = loopStart + own;
                frame.width = pixels.width;
                frame.height = pixels.height;
                frame.pixels = std::move(pixels.pixels);
                std::lock_guard lock(state.mutex);
                state.queue.push_back(std::move(frame));
            }
            clipEnd = own + std::max(decoded->duration(), kShortestFrame);
            continue;
        }
        // The clip's end, or a frame that would not decode: from the start again, unless nothing
        // has come since the last start (a clip without frames would loop for ever).
        if (clipEnd <= 0.0 || !state.reader->rewind())
            return;
        // The next round starts where the last frame ended: if that came at 9.96 s and lasted 0.04
        // s, `loopStart` becomes 10.0 and a frame at 0.04 s is queued for 10.04. `clipEnd` at 0
        // then marks a round that has given nothing yet.
        loopStart += clipEnd;
        clipEnd = 0.0;
    }
}

std::shared_ptr<orv::RenderTarget> MolloFilm::add(orv::vulkan::Frame& frame, orv::PixelSize size, double now) {
    std::optional<QueuedFrame> taken;
    {
        std::lock_guard lock(state.mutex);
        // Frames that are overdue are skipped and the latest due one is kept: with 0.04, 0.08 and
        // 0.12 queued and `now` at 0.10, 0.08 is taken and 0.12 stays. Until a first texture
        // exists the times are not looked at, and the newest queued frame is taken.
        while (!state.queue.empty() && (!state.shown || state.queue.front().time <= now)) {
            taken = std::move(state.queue.front());
            state.queue.pop_front();
        }
    }
    state.wake.notify_one();

    // When no texture can be made, the frame shown before stays.
    if (taken && holdsPicture(taken->width, taken->height, taken->pixels.size())) {
        orv::TextureDescription description;
        description.width = taken->width;
        description.height = taken->height;
        description.format = orv::PixelFormat::RGBA8sRGB;
        description.read = true;
        if (std::shared_ptr<orv::Texture> texture =
                state.device->createTexture(description, taken->pixels.data(), uint64_t(taken->width) * 4))
            state.shown = std::move(texture);
    }
    if (!state.shown || size.width == 0 || size.height == 0)
        return nullptr;

    // The picture is kept from call to call and made again only for a new size. After a refusal it
    // is empty, so the next call tries again.
    if (!state.picture || size.width != state.size.width || size.height != state.size.height) {
        orv::TextureDescription description;
        description.width = size.width;
        description.height = size.height;
        description.format = orv::PixelFormat::RGBA16Float;
        state.picture = state.device->createRenderTarget(description);
        state.size = size;
        if (!state.picture)
            return nullptr;
    }

    const orv::TextureDescription& filmSize = state.shown->size();
    const FilmUniforms uniforms = filmUniforms(size, filmSize.width, filmSize.height);

    orv::vulkan::PassDescription pass;
    pass.name = "Mollo's film";
    orv::vulkan::PassColorTarget colour;
    colour.target = state.picture.get();
    // The old contents are not loaded, so the draw has to cover the whole picture.
    colour.load = orv::LoadAction::dontCare;
    colour.store = orv::StoreAction::store;
    colour.clearColor = {0.0f, 0.0f, 0.0f, 1.0f};
    pass.colorAttachments.push_back(colour);
    // The pipeline and the texture are captured as shares and the uniforms by value, so a later
    // change of `shown` does not touch a pass already added.
    frame.addPass(std::move(pass), [pipeline = state.pipeline, shown = state.shown, uniforms](orv::EncodeScope& encoder) {
        encoder.setPipeline(pipeline);
        encoder.setTexture(shown->readView(), 0);
        encoder.setUniforms(&uniforms, sizeof uniforms);
        encoder.drawTriangles(3, 0);
    });
    return state.picture;
}

void showFilm(RunState& state, uint64_t sceneIndex) {
    if (isLiveWallpaper(state))
        switchLiveWallpaper(state, false);
    // Frames still in work may use the old film's picture and texture, so the wait has to come
    // before the reset.
    if (state.presenter)
        state.presenter->waitIdle();
    state.film.reset();
    const std::string& id = state.sceneIds.at(sceneIndex);
    // Set before the film is opened and kept when that fails: the scene then still counts as the
    // chosen one, and `leaveFilm` has a curtain to take away.
    state.filmScene = id;
    const std::string path = exeFolder() + "Resources/films/" + id + ".mp4";
    std::string error;
    state.film = state.device ? MolloFilm::make(*state.device, path, 1080, error) : nullptr;
    if (!state.device)
        error = "there is no graphics device";
    // Read after the opening, so the time spent there does not fall into the film's running time.
    state.filmStartedAt = secondsSinceStart();
    if (state.film) {
        if (state.window)
            state.window->setCurtain(u"", u"");
        return;
    }
    std::printf("film: %s's not shown: %s\n", id.c_str(), error.c_str());
    if (state.window)
        state.window->setCurtain(orv::win::toWide(state.sceneTitles.at(sceneIndex) + ": its film is on the way"), u"");
}

// Goes by `filmScene` and not by `film`, which is empty when the opening failed.
void leaveFilm(RunState& state) {
    if (state.filmScene.empty())
        return;
    if (state.presenter)
        state.presenter->waitIdle();
    state.film.reset();
    state.filmScene.clear();
    if (state.window)
        state.window->setCurtain(u"", u"");
    state.repeatLast = true;
}

} // namespace zq::win
