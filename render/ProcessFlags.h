#pragma once
// The few process-wide atomics that cross subsystems: the presenter and the pipeline makers write
// them, the watchdog thread and the main loop read them. All may be touched from any thread.

#include <atomic>
#include <cstdint>

namespace orv {

// Id of the draw now under way, 0 when none. Written only by the presenter.
extern std::atomic<int64_t> drawInProgress;
// The source of draw ids: each stamp is its incremented value, so ids start at 1 and never repeat.
extern std::atomic<uint64_t> drawCounter;
// Long work inside a draw (the picture callback, a driver compile on the drawing thread).
extern std::atomic<int32_t> blockingWork;
// Driver pipeline makings under way, on any thread.
extern std::atomic<int32_t> pipelineMakings;
// A frame's wait gave up after ten one-second waits.
extern std::atomic<bool> frameStuck;

} // namespace orv
