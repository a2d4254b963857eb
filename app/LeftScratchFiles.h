#pragma once
// The scratch files that a run ended in the middle of replacing a kept file leaves beside it
// ("settings.txt.new-<process>-<n>", up to 1 GiB for the kept pipelines): nothing else ever
// removes them, so each start clears those of runs that have ended. Main thread, at start-up,
// before this run writes anything.

#include <string>

namespace zq::win {

// Removes the scratch files that earlier runs left beside the kept files ("settings.txt",
// "pipelines.bin") in `folder`, or beside what a kept file that is a symbolic link leads to (where
// its replacements are written), as a run ended in the middle of a replacement leaves them: those
// whose writer no longer runs, or whose process id now belongs to another program. A running
// copy's are left to it. The log line that says what went (and what would not); empty when there
// was none. Main thread, at start-up.
std::string removeLeftScratchFiles(const std::string& folder);

} // namespace zq::win
