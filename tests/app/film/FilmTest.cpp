// The film without graphics: the cover-fit block, the reader thread's queue and its seamless loop
// over a scripted clip, which queued frames each `add` takes and uploads, the film pass it adds,
// and leaving a film that was never chosen.

#include "tests/app/PlaceFakes.h"
#include "app/MolloFilm.h"
#include "app/RunState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace zq::win {
namespace {

using test::PlaceDevice;
using test::PlaceFrame;

// A clip of scripted frames: each has a time, a duration and a colour (its first byte); a frame
// whose pixels "fail" cannot be copied. `loops` rewinds are allowed before it refuses.
struct ScriptedFrame {
    double time;
    double duration;
    uint8_t colour;
    bool fails = false;
    uint32_t width = 4, height = 2;
};

struct ClipJournal {
    std::mutex mutex;
    int nextCalls = 0;
    int rewinds = 0;
};

class ScriptedClip final : public orv::VideoClipReader {
public:
    ScriptedClip(std::vector<ScriptedFrame> frames, int loops, ClipJournal& journal)
        : frames(std::move(frames)), loops(loops), journal(journal) {}

    std::unique_ptr<orv::DecodedVideoFrame> nextFrame() override {
        std::lock_guard lock(journal.mutex);
        ++journal.nextCalls;
        if (at >= frames.size())
            return nullptr;
        return std::make_unique<Decoded>(frames[at++]);
    }
    bool rewind() override {
        std::lock_guard lock(journal.mutex);
        if (journal.rewinds >= loops)
            return false;
        ++journal.rewinds;
        at = 0;
        return true;
    }

private:
    struct Decoded final : orv::DecodedVideoFrame {
        explicit Decoded(ScriptedFrame f) : f(f) {}
        double time() const override { return f.time; }
        double duration() const override { return f.duration; }
        bool copyPixels(orv::FramePixels& out) override {
            if (f.fails)
                return false;
            out.width = f.width;
            out.height = f.height;
            out.pixels.assign(size_t(f.width) * f.height * 4, f.colour);
            return true;
        }
        ScriptedFrame f;
    };
    std::vector<ScriptedFrame> frames;
    size_t at = 0;
    int loops;
    ClipJournal& journal;
};

// A texture the film device hands out: it remembers the first byte it was made from.
class KeptTexture final : public orv::Texture, public orv::TextureReadView {
public:
    KeptTexture(const orv::TextureDescription& d, uint8_t colour) : d(d), colour(colour) {}
    const orv::TextureDescription& size() const override { return d; }
    const orv::TextureReadView& readView() const override { return *this; }
    const orv::TextureDescription& description() const override { return d; }
    orv::TextureDescription d;
    uint8_t colour;
};

class FilmDevice final : public mollo::test::NullRenderDevice<> {
public:
    std::vector<uint8_t> uploads; // first byte of each texture made
    std::vector<orv::TextureDescription> uploadSizes;
    std::vector<uint64_t> rowBytes;
    std::vector<orv::TextureDescription> targets;
    bool refuseTextures = false;

    std::shared_ptr<orv::Pipeline> createPipeline(std::string_view vertex, std::string_view fragment, orv::PixelFormat,
                                                  bool, bool, bool, bool, uint32_t) override {
        asked.push_back(std::string(vertex) + " " + std::string(fragment));
        struct Made final : orv::Pipeline {};
        return std::make_shared<Made>();
    }
    std::shared_ptr<orv::Texture> createTexture(const orv::TextureDescription& d, const void* bytes,
                                                uint64_t row) override {
        if (refuseTextures)
            return {};
        const uint8_t first = *static_cast<const uint8_t*>(bytes);
        uploads.push_back(first);
        uploadSizes.push_back(d);
        rowBytes.push_back(row);
        return std::make_shared<KeptTexture>(d, first);
    }
    std::shared_ptr<orv::RenderTarget> createRenderTarget(const orv::TextureDescription& d) override {
        targets.push_back(d);
        return std::make_shared<test::KeptTarget>(d);
    }
    std::vector<std::string> asked;
};

bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<ScriptedFrame> steadyClip(int frames, double step) {
    std::vector<ScriptedFrame> clip;
    for (int i = 0; i < frames; ++i)
        clip.push_back({i * step, step, uint8_t(10 + i)});
    return clip;
}

TEST(FilmUniforms, CoverThePictureWithTheFilmsMiddle) {
    struct Case {
        orv::PixelSize picture;
        uint32_t filmWidth, filmHeight;
        float scaleX, scaleY, offsetX, offsetY;
    };
    const Case cases[] = {
        {{1080, 1080}, 1920, 1080, 0.5625f, 1.0f, 0.21875f, 0.0f},
        {{1920, 1200}, 1920, 1080, 0.9f, 1.0f, 0.05f, 0.0f},
        {{2560, 1080}, 1920, 1080, 1.0f, 0.75f, 0.0f, 0.125f},
        {{1920, 1080}, 1920, 1080, 1.0f, 1.0f, 0.0f, 0.0f},
        {{640, 480}, 0, 1080, 1.0f, 1.0f, 0.0f, 0.0f}, // no film size: the whole frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height));
        const FilmUniforms u = filmUniforms(c.picture, c.filmWidth, c.filmHeight);
        EXPECT_EQ(u.outputWidth, float(c.picture.width));
        EXPECT_EQ(u.outputHeight, float(c.picture.height));
        // Within one unit in the last place.
        for (auto [got, want] : {std::pair{u.scaleX, c.scaleX}, std::pair{u.scaleY, c.scaleY},
                                 std::pair{u.offsetX, c.offsetX}, std::pair{u.offsetY, c.offsetY}})
            EXPECT_LE(std::abs(got - want), std::nextafter(std::abs(want), 2.0f) - std::abs(want)) << got << " " << want;
    }
    // A picture with a zero side still divides by at least 1.
    const FilmUniforms zero = filmUniforms({0, 0}, 16, 9);
    EXPECT_EQ(zero.outputWidth, 1.0f);
    EXPECT_EQ(zero.outputHeight, 1.0f);
    EXPECT_TRUE(std::isfinite(zero.scaleX) && std::isfinite(zero.scaleY));
}

// The reader's loop on its own: times keep rising across rewinds, frames of no duration last 1/60 s
// at the clip's end, undecodable and short frames are dropped, and the queue never passes three.
TEST(FilmReader, LoopsWithoutASeamAndDropsFramesThatWillNotCopy) {
    struct Case {
        const char* name;
        std::vector<ScriptedFrame> clip;
        int loops;
        std::vector<double> times;
        std::vector<uint8_t> colours;
    };
    const double sixtieth = 1.0 / 60.0;
    const Case cases[] = {
        {"steady frames of a twenty-fifth", steadyClip(3, 0.04), 2,
         {0.0, 0.04, 0.08, 0.12, 0.16, 0.20, 0.24, 0.28, 0.32}, {10, 11, 12, 10, 11, 12, 10, 11, 12}},
        {"frames without a duration", {{0.0, 0.0, 1}, {0.01, 0.0, 2}}, 2,
         {0.0, 0.01, 0.01 + sixtieth, 0.02 + sixtieth, 0.02 + 2 * sixtieth, 0.03 + 2 * sixtieth}, {1, 2, 1, 2, 1, 2}},
        {"a frame that will not copy still counts for the clip's end", {{0.0, 0.04, 1}, {0.04, 0.04, 2, true}}, 1,
         {0.0, 0.08}, {1, 1}},
        {"a frame of no size is dropped", {{0.0, 0.04, 1}, {0.04, 0.04, 2, false, 0, 2}}, 0, {0.0}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipJournal journal;
        MolloFilm::State state;
        state.reader = std::make_unique<ScriptedClip>(c.clip, c.loops, journal);
        std::vector<MolloFilm::QueuedFrame> seen;
        std::thread reader([&] { readFrames(state); });
        // Take frames as they come, as `add` would, until the reader has ended.
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(state.mutex);
            EXPECT_LE(state.queue.size(), MolloFilm::kQueued);
            while (!state.queue.empty()) {
                seen.push_back(std::move(state.queue.front()));
                state.queue.pop_front();
            }
            state.wake.notify_one();
            return seen.size() >= c.times.size();
        }));
        reader.join(); // the clip refuses its last rewind, so the reader ends by itself
        ASSERT_EQ(seen.size(), c.times.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_NEAR(seen[i].time, c.times[i], 1e-12) << i;
            EXPECT_EQ(seen[i].pixels.at(0), c.colours[i]) << i;
            EXPECT_EQ(seen[i].pixels.size(), size_t(seen[i].width) * seen[i].height * 4);
        }
        EXPECT_EQ(journal.rewinds, c.loops);
    }
}

TEST(FilmReader, AClipWithoutFramesEndsAtOnceAndAStopEndsAFullQueue) {
    {
        ClipJournal journal;
        MolloFilm::State state;
        state.reader = std::make_unique<ScriptedClip>(std::vector<ScriptedFrame>{}, 5, journal);
        readFrames(state); // returns by itself
        EXPECT_EQ(journal.nextCalls, 1);
        EXPECT_EQ(journal.rewinds, 0) << "nothing was read, so nothing is looped";
    }
    {
        ClipJournal journal;
        MolloFilm::State state;
        state.reader = std::make_unique<ScriptedClip>(steadyClip(10, 0.04), 0, journal);
        std::thread reader([&] { readFrames(state); });
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(state.mutex);
            return state.queue.size() == MolloFilm::kQueued;
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(journal.nextCalls, 3) << "the reader waits while three frames are queued";
        {
            std::lock_guard lock(state.mutex);
            state.stop = true;
        }
        state.wake.notify_all();
        reader.join();
    }
}

class Film : public ::testing::Test {
protected:
    std::unique_ptr<MolloFilm> make(std::vector<ScriptedFrame> clip, int loops = 0) {
        std::string error;
        auto film = MolloFilm::makeWithReader(device, std::make_unique<ScriptedClip>(std::move(clip), loops, journal),
                                              error);
        EXPECT_TRUE(film) << error;
        return film;
    }
    void waitQueued(MolloFilm& film, size_t frames) {
        ASSERT_TRUE(waitFor([&] { return film.queuedFrames() >= frames; }));
    }

    ClipJournal journal;
    FilmDevice device;
    PlaceFrame frame;
};

TEST_F(Film, MakesItsPassFromTheDitherVertexAndTheFilmFragment) {
    auto film = make(steadyClip(3, 0.04));
    ASSERT_EQ(device.asked.size(), 1u);
    EXPECT_EQ(device.asked[0], "zqScreenDitherVertex zqFilmFragment");
    waitQueued(*film, 3);

    const std::shared_ptr<orv::RenderTarget> picture = film->add(frame, {64, 32}, 0.0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size().width, 64u);
    EXPECT_EQ(picture->size().format, orv::PixelFormat::RGBA16Float);
    ASSERT_EQ(frame.passes.size(), 1u);
    const orv::vulkan::PassDescription& pass = frame.passes[0].description;
    EXPECT_EQ(pass.name, "Mollo's film");
    ASSERT_EQ(pass.colorAttachments.size(), 1u);
    EXPECT_EQ(pass.colorAttachments[0].target, picture.get());
    EXPECT_EQ(pass.colorAttachments[0].load, orv::LoadAction::dontCare);
    EXPECT_EQ(pass.colorAttachments[0].store, orv::StoreAction::store);
    EXPECT_EQ(pass.depthTarget, nullptr);
    EXPECT_TRUE(pass.reads.empty());
    ASSERT_EQ(device.uploadSizes.size(), 1u);
    EXPECT_EQ(device.uploadSizes[0].format, orv::PixelFormat::RGBA8sRGB);
    EXPECT_EQ(device.rowBytes[0], 16u);

    // The same size keeps its picture; another size makes it again.
    EXPECT_EQ(film->add(frame, {64, 32}, 0.0), picture);
    EXPECT_NE(film->add(frame, {32, 32}, 0.0), picture);
    EXPECT_EQ(device.targets.size(), 2u);
}

TEST_F(Film, TakesTheNewestDueFrameAndLeavesTheRestWaiting) {
    auto film = make(steadyClip(10, 0.1));
    waitQueued(*film, 3);

    // The first add shows the newest of what is queued, whatever its time.
    ASSERT_TRUE(film->add(frame, {8, 8}, -5.0));
    EXPECT_EQ(device.uploads, (std::vector<uint8_t>{12}));

    // Frames not yet due wait; the previous frame is drawn again.
    waitQueued(*film, 3); // frames 3, 4, 5 at 0.3, 0.4, 0.5
    ASSERT_TRUE(film->add(frame, {8, 8}, 0.25));
    EXPECT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(frame.passes.size(), 2u);

    // Many due frames: all taken, only the newest uploaded.
    ASSERT_TRUE(film->add(frame, {8, 8}, 0.45));
    EXPECT_EQ(device.uploads, (std::vector<uint8_t>{12, 14}));

    // A size with a zero side shows nothing but still takes what is due.
    waitQueued(*film, 3); // 5, 6, 7
    EXPECT_FALSE(film->add(frame, {0, 8}, 0.65));
    EXPECT_EQ(device.uploads, (std::vector<uint8_t>{12, 14, 16}));
    EXPECT_EQ(frame.passes.size(), 3u) << "no pass for a picture of no size";
}

TEST_F(Film, AnUploadThatFailsKeepsTheFrameBefore) {
    auto film = make(steadyClip(9, 0.1));
    waitQueued(*film, 3);
    device.refuseTextures = true;
    EXPECT_FALSE(film->add(frame, {8, 8}, 0.0)) << "nothing shown yet";
    device.refuseTextures = false;
    waitQueued(*film, 3);
    ASSERT_TRUE(film->add(frame, {8, 8}, 0.35));
    device.refuseTextures = true;
    waitQueued(*film, 2);
    EXPECT_TRUE(film->add(frame, {8, 8}, 10.0)) << "the earlier frame is drawn again";
}

TEST_F(Film, AClipWithNoFramesShowsNothing) {
    auto film = make({}, 3);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(journal.mutex);
        return journal.nextCalls >= 1;
    }));
    for (double now : {0.0, 1.0, 100.0})
        EXPECT_FALSE(film->add(frame, {8, 8}, now));
    EXPECT_TRUE(frame.passes.empty());
    film.reset(); // the reader has ended: nothing to wait for
    EXPECT_EQ(journal.rewinds, 0);
}

TEST(FilmChoice, LeavingWithoutAFilmChangesNothing) {
    RunState state;
    state.repeatLast = false;
    leaveFilm(state);
    EXPECT_FALSE(state.repeatLast);
    EXPECT_TRUE(state.filmScene.empty());

    state.filmScene = "ink";
    leaveFilm(state);
    EXPECT_TRUE(state.filmScene.empty());
    EXPECT_TRUE(state.repeatLast);
}

} // namespace
} // namespace zq::win
