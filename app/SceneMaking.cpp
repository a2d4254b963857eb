/*
 * Builds scenes on worker threads and swaps each finished one in on the main thread, so a slow
 * scene does not hold up the one playing. A making's thread fills its own record and raises a
 * flag; the per-turn supervision polls that flag, joins the thread, and installs the place or
 * shows why it failed. One making is current at a time, a newer choice waits in a single pending
 * slot, and at most four overtaken makings run on in a set-aside list. The text builders at the
 * end word the notices for these outcomes.
 */
#include "app/SceneMaking.h"

#include "host/Processes.h"
#include "platform/text/Utf.h"
#include "render/vulkan/driver/ActivitySlots.h"
#include "scenes/framework/SceneCatalogue.h"
#include "app/Clock.h"
#include "app/RunState.h"
#include "app/Run.h"
#include "app/TestHooks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace zq::win {

namespace {

// What a making thread is handed; the thread owns it.
struct MakingOrder {
    // The pointers here are borrowed: the record, the catalogue row, the device and the bundle
    // must all outlive the thread. The record does, because its destructor joins.
    SceneMaking* making;
    const zq::SceneEntry* row;
    orv::RenderDevice* device;
    orv::AppBundle* bundle;
    orv::PixelSize size;
};

void makeScene(MakingOrder order) {
#ifdef MOLLO_TEST_HOOKS
    if (testHook("ZQ_TEST_MAKING_NEVER_ENDS"))
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    // A slow making: it waits this many seconds before it begins.
    if (const auto wait = orv::host::readEnvironment("ZQ_TEST_MAKING_WAITS", 16))
        std::this_thread::sleep_for(std::chrono::duration<double>(std::strtod(wait->c_str(), nullptr)));
#endif
    // Results are built in locals and moved into the record before the flag is raised. The release
    // store pairs with the acquire loads on the main thread, so whoever sees `done` true also sees
    // the finished place and error; raising it earlier would let both sides touch them at once.
    std::string error;
    std::unique_ptr<MolloPlace> place = MolloPlace::make(*order.row, *order.device, order.bundle, order.size, error);
    order.making->error = std::move(error);
    order.making->place = std::move(place);
    order.making->done.store(true, std::memory_order_release);
}

const std::string& titleOf(const RunState& state, uint64_t index) {
    return state.sceneTitles[index];
}

// The window's notice over the picture; an empty text hides it.
void showNotice(RunState& state, const std::string& text) {
    if (state.window)
        state.window->setNotice(orv::win::toWide(text));
}

} // namespace

// Blocks until the making ends, however long that takes, so destroying an unfinished record stalls
// the caller. Without the join, destroying a joinable std::thread would terminate the process, and
// the thread could write into freed memory.
SceneMaking::~SceneMaking() {
    if (thread.joinable())
        thread.join();
    error.clear();
    place.reset();
}

// The pending slot holds one scene and the latest choice wins: while scene 2 is being made,
// choosing 5 and then 7 leaves 7 pending, and 5 is not made.
void startMaking(RunState& state, uint64_t scene) {
    if (state.making) {
        state.pendingScene = scene;
        state.pendingWaiting = true;
        return;
    }
    auto making = std::make_unique<SceneMaking>();
    making->index = scene;
    making->startedAt = secondsSinceStart();
    std::printf("scene: making %s\n", state.sceneIds[scene].c_str());
    // The order points at the heap record, so moving the unique_ptr into `state.making` later
    // leaves the address valid. The picture size is read here, on the main thread, so the making
    // thread need not touch the run state.
    MakingOrder order{making.get(), state.catalogue[scene], state.device.get(),
                      state.bundle ? &*state.bundle : nullptr, pictureSize(state)};
    try {
#ifdef MOLLO_TEST_HOOKS
        if (testHook("ZQ_TEST_MAKING_THREAD_REFUSED"))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
#endif
        making->thread = std::thread(makeScene, order);
    } catch (const std::system_error& refused) {
        // No thread, no making: the failure is told as a making's failure, the scene on the screen
        // (if any) plays on, and nothing is current.
        std::printf("scene: %s could not be made (0.00 s): the system would not start a thread for its making (%s)\n",
                    state.sceneIds[scene].c_str(), refused.what());
        showNotice(state, cannotShowNotice(titleOf(state, scene), "the system would not start a thread to make it",
                                           state.place != nullptr));
        return;
    }
    state.making = std::move(making);
}

// True tells the caller to erase the record, which also destroys the place it built without
// showing it. The join is short, since raising the flag is the thread's last step.
bool endSetAsideIfDone(RunState& state, SceneMaking& making, double now) {
    if (!making.done.load(std::memory_order_acquire))
        return false;
    if (making.thread.joinable())
        making.thread.join();
    std::printf("scene: %s, set aside, ended after %.1f s\n", state.sceneIds[making.index].c_str(),
                now - making.startedAt);
    return true;
}

void lookAfterMakings(RunState& state, double now) {
    // Reaping comes first, so a place freed in the set-aside list already counts for the limit of
    // four tested further down in the same turn.
    for (auto it = state.setAside.begin(); it != state.setAside.end();) {
        if (endSetAsideIfDone(state, **it, now))
            it = state.setAside.erase(it);
        else
            ++it;
    }
    if (!state.making)
        return;
    SceneMaking& making = *state.making;
    const std::string& id = state.sceneIds[making.index];
    if (making.done.load(std::memory_order_acquire)) {
        if (making.thread.joinable())
            making.thread.join();
        const double elapsed = now - making.startedAt;
        // The move below destroys the place shown until now, so the presenter is made idle before
        // its resources go.
        if (making.place) {
            if (state.presenter) // none only where the makings are tried without a window
                state.presenter->waitIdle();
            state.place = std::move(making.place);
            // The scene left, its making's scratch and the making thread's pool were freed: the
            // allocator keeps their pages unless asked, and the process would grow with each
            // switch by what its pools hold free.
            orv::host::returnFreeMemory();
            state.sceneIndex.store(making.index, std::memory_order_relaxed);
            // Shows the text left by an earlier set-aside, or hides a notice still standing when
            // that text is empty.
            showNotice(state, state.notice);
            state.notice.clear();
            std::printf("scene: %s made in %.2f s\n", id.c_str(), elapsed);
            // Settings are written only for a scene that was made; after a failure the saved place
            // stays as it was.
            if (state.settingsInUse) {
                // The window's placement is taken with every save, so that an end that comes
                // before the main loop can save again (the session's end on a busy machine)
                // keeps where the window stood.
                state.settings.place = id;
                knowSettings(state); // before the display is asked, in case it does not answer
#ifdef MOLLO_TEST_HOOKS
                holdAt("scene saved");
#endif
                if (state.window)
                    state.settings.placement = state.window->placement();
                saveSettings(state.settings, state.settingsPath);
            }
        } else {
            std::printf("scene: %s could not be made (%.2f s): %s\n", id.c_str(), elapsed, making.error.c_str());
            showNotice(state, cannotShowNotice(titleOf(state, making.index), making.error, state.place != nullptr));
        }
        // The record must go before the pending scene starts: with a current making still in
        // place, `startMaking` would just put the choice back into the pending slot.
        state.making.reset();
        if (state.pendingWaiting) {
            state.pendingWaiting = false;
            startMaking(state, state.pendingScene);
        }
        return;
    }
    const double elapsed = now - making.startedAt;
    // The three seconds count from the making's start, not from the newer choice. A making begun
    // at 10.0 with a choice at 11.0 is set aside on the first turn from 13.0 on; a choice at 20.0
    // takes effect on the next turn. With four already set aside, the choice stays pending.
    if (state.pendingWaiting && elapsed >= 3.0 && state.setAside.size() < 4) {
        std::printf("scene: %s set aside after %.1f s for %s; %s\n", id.c_str(), elapsed,
                    state.sceneIds[state.pendingScene].c_str(), describeMakingWait().c_str());
        state.notice = setAsideMakingNotice(titleOf(state, making.index));
        // Moving the record out empties `state.making`, which lets `startMaking` begin the pending
        // scene at once.
        state.setAside.push_back(std::move(state.making));
        state.pendingWaiting = false;
        startMaking(state, state.pendingScene);
    } else if (elapsed >= 15.0 && !making.reported) {
        making.reported = true;
        std::printf("scene: %s still being made after %.1f s; %s\n", id.c_str(), elapsed,
                    describeMakingWait().c_str());
        showNotice(state, slowMakingNotice(titleOf(state, making.index),
                                           state.place ? titleOf(state, state.sceneIndex.load()) : std::string()));
    }
}

// True also when there are no makings. A pending choice is not counted, and finished threads are
// not joined here.
bool allMakingsDone(const RunState& state) {
    if (state.making && !state.making->done.load(std::memory_order_acquire))
        return false;
    for (const auto& making : state.setAside)
        if (!making->done.load(std::memory_order_acquire))
            return false;
    return true;
}

std::string describeMakingWait() {
    // Zeroed so that it reads as empty if nothing is written, which selects the second sentence.
    char buffer[512] = {};
    orv::vulkan::detail::describeActivities(buffer, sizeof buffer);
    if (buffer[0] != '\0')
        return std::string("the graphics are making ") + buffer;
    return "no pipeline is being made: the scene's own work";
}

// `why` is given without a final full stop, since one is added: "Harbour" and "out of memory"
// begin "Harbour could not be shown: out of memory."
std::string cannotShowNotice(std::string_view title, std::string_view why, bool sceneBeforePlaysOn) {
    std::string text(title);
    text += " could not be shown: ";
    text += why;
    text += ".";
    text += sceneBeforePlaysOn ? "  The scene before it plays on; choose another from Scenes."
                               : "  Choose another scene from Scenes.";
    text += "  If it keeps happening, install the newest driver from your graphics card maker's web site.";
    return text;
}

// An empty `currentTitle` means no scene is playing, and the "plays on" clause is left out.
std::string slowMakingNotice(std::string_view title, std::string_view currentTitle) {
    std::string text(title);
    text += " is taking far longer than it should to get ready";
    if (!currentTitle.empty()) {
        text += ", so ";
        text += currentTitle;
        text += " plays on.";
    } else {
        text += ".";
    }
    text += "  Choose any scene from Scenes to leave it.  If ";
    text += title;
    text += " never starts, quit Mollo and start it again.";
    return text;
}

std::string setAsideMakingNotice(std::string_view title) {
    std::string text(title);
    text += " did not get ready, so it was set aside for the scene you chose.  If ";
    text += title;
    text += " will not start when you choose it again, quit Mollo and start it again.";
    return text;
}

} // namespace zq::win
