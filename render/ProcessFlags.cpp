/*
 * Defines the process-wide atomics, constant-initialized and so ready before any dynamic
 * initializer runs.
 */
#include "render/ProcessFlags.h"

namespace orv {
std::atomic<int64_t> drawInProgress{0};
std::atomic<uint64_t> drawCounter{0};
std::atomic<int32_t> blockingWork{0};
std::atomic<int32_t> pipelineMakings{0};
std::atomic<bool> frameStuck{false};
} // namespace orv
