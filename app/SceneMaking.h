#pragma once
// Scene makings: each scene's place is made on a thread of its own while the scene on the screen
// plays on. The main thread starts makings and looks after them once a turn (a finished making
// becomes the place or a notice, a slow one is reported once, one superseded by a newer choice is
// set aside while its thread runs on); the making thread touches only its own record.

#include "app/MolloPlace.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace zq::win {

struct RunState;

struct SceneMaking {
    uint64_t index = 0;
    std::unique_ptr<MolloPlace> place; // written by the making thread before `done`
    std::string error;                 // likewise
    double startedAt = 0.0;
    bool reported = false;
    std::atomic<bool> done{false};
    std::thread thread;

    SceneMaking() = default;
    SceneMaking(const SceneMaking&) = delete;
    SceneMaking& operator=(const SceneMaking&) = delete;
    // Joins the thread, then lets go of the error and the place.
    ~SceneMaking();
};

// Starts making `scene` (an index below the catalogue's size), or keeps it as the pending choice
// while a making is current. Main thread.
void startMaking(RunState& state, uint64_t scene);
// The turn's supervision of the makings. Main thread.
void lookAfterMakings(RunState& state, double now);
// Reaps a set-aside making that is done; false while it runs.
bool endSetAsideIfDone(RunState& state, SceneMaking& making, double now);
// No making runs: the current one and every set-aside one are done.
bool allMakingsDone(const RunState& state);
// What the running makings wait on, for the log.
std::string describeMakingWait();

std::string cannotShowNotice(std::string_view title, std::string_view why, bool sceneBeforePlaysOn);
std::string slowMakingNotice(std::string_view title, std::string_view currentTitle);
std::string setAsideMakingNotice(std::string_view title);

} // namespace zq::win
