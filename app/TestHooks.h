#pragma once
// Behaviour that only the tests' builds have (MOLLO_TEST_HOOKS, set with MOLLO_TESTS): named by
// environment variables, it makes the rare failures of the main loop and the makings happen on
// demand in end-to-end runs. Any thread.

#ifdef MOLLO_TEST_HOOKS
#include "host/Environment.h"

namespace zq::win {

// The variable is set and not empty.
inline bool testHook(const char* name) {
    const auto value = orv::host::readEnvironment(name, 64);
    return value && !value->empty();
}

// ZQ_TEST_PICTURE_HANGS, called in a picture callback: the callback never returns, as a driver
// call on the drawing path that hangs. Main thread.
[[noreturn]] void hangThisPicture();

// ZQ_TEST_HELD_BEFORE_WINDOW, before the start connects to its display: the start never goes on,
// as a start held by something it waits on; the log says so first. Main thread.
[[noreturn]] void holdBeforeTheWindow();

// ZQ_TEST_HOLD_AT names a step of the program's life ("window", "device", "presenter", "bundle",
// "wallpaper", "scene saved", "first frame", "session end", "shutdown"): at that step the main
// thread says "test: held at <step>" and waits until the file ZQ_TEST_HOLD_UNTIL names exists, so
// that a test can stall the display just before the step asks anything of it; once. Main thread.
void holdAt(const char* step);

// ZQ_TEST_FRAME_STUCK, called in a picture callback: from now on every frame's wait gives up, as
// with graphics that stopped finishing frames. Main thread, while no making runs.
void makeFramesStuck();

// ZQ_TEST_PRESENT_BLOCKS, before the presenter is made: the fourth present handed to the driver
// never returns, as a driver's present that hangs. Main thread.
void blockTheFourthPresent();

// ZQ_TEST_PRESENTER_REFUSED, before the presenter is made: the window offers no format to draw
// into, so the presenter is refused, and the device's release is written on the standard error,
// where the message box's line goes, so that the two show in the order they came. Main thread.
void refuseThePresenter();

// ZQ_TEST_SWAP_CHAIN_REFUSED_ONCE, before the presenter is made: the first swap chain asked for
// is refused as too large for the device's memory, as graphics refuse a window larger than they
// can draw. Main thread.
void refuseTheFirstSwapChain();

// ZQ_TEST_WINDOW_CHANGE_LATE, after a change of the window's state: the next turn that would draw
// says "test: the picture after the window's change held back 6 s", waits that long and draws
// nothing, so the first picture after the change comes in a later turn. Main thread.
void holdThePictureAfterAChange();
// True for the turn that holds it back (after its wait). Main thread.
bool pictureHeldBack();

struct RunState;

// ZQ_TEST_SCENE_ROUNDS=n, once a turn of the main loop: every scene is made in turn, n times over,
// each once its making has ended and it has shown five pictures (a failed making goes on at once).
// After each making, once its scene has shown those pictures and what is kept only for reuse has
// been handed back, the memory held is told ("test: 34 makings ended, 123456 kB resident, 98765 kB
// of it anonymous, 87654 kB allocated"). ZQ_TEST_LEAK_KB_EACH_ROUND=k plants a leak of k kB at the
// end of each round, for the memory test's check of itself. Main thread.
void turnScenesForTest(RunState& state);

} // namespace zq::win
#endif
