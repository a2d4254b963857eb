#pragma once
// The settings file: key=value lines in UTF-8 under a comment header. The reader never fails (a
// line that breaks its key's rule counts for nothing), unknown keys are kept and written back,
// and the file is only ever replaced whole.

#include "platform/window/WindowPlacement.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zq::win {

enum class CycleWithin : uint8_t { volume = 0, favorites = 1, all = 2 };

struct Settings {
    std::string place; // the scene last shown
    orv::win::WindowPlacement placement;
    bool cycle = false;
    CycleWithin within = CycleWithin::volume;
    int32_t minutes = 5;
    bool frametimes = false;
    bool wallpaper = false;
    std::vector<std::string> favorites;
    bool reducedtold = false;
    bool passspeed = false; // true for "gently", false for "fast"
    std::string card;
    std::vector<std::pair<std::string, std::string>> otherPairs; // unknown keys, in file order

    bool operator==(const Settings&) const = default;
};

inline constexpr uint64_t kSettingsFileCap = 1048576;

Settings parseSettings(std::string_view text);
// The text of `settings`, which parseSettings always reads back into the record it writes: what
// would not read back is left out (an unknown pair with an empty key, and unknown pairs from the
// last when the text would pass the reader's 65,536 bytes).
std::string writeSettings(const Settings& settings);
// The settings in the file at `path`; the defaults when there is no such file. A file that stands
// there but cannot be used (over the reader's 65,536 bytes, unreadable, not a file) is moved aside
// to "<path>.bad", replacing an older one (which the note then says), so that the first save
// destroys nothing the user had; a symbolic link to a regular file stays, and that file is moved
// aside beside itself. When it cannot be moved, it is left where it is and no save of this session writes over
// it. `note` then holds the log line that says which, and is empty otherwise. Main thread, at start.
Settings readSettingsFile(const std::string& path, std::string& note);
// Writes the settings over `path` unless a self-restart is under way or the file read there could
// not be set aside; a symbolic link at `path` is written through and stays. A file the user made
// read-only is left as it is; when the settings are not written, the log says why (and where a
// link leads), once a session for each reason, and the file keeps the last saved.
// Any thread; one save at a time.
void saveSettings(const Settings& settings, const std::string& path);

// One value each; true when it obeys its key's rule, and the outputs are written only then.
bool parseWindowValue(std::string_view value, std::array<int32_t, 4>& rectangle, uint32_t& dpi);
// The frame's line: its four widths, left, top, right and bottom (0 to 1,000 each), and where the
// manager puts a window asked at a point ("window": its own area there, "frame": its frame's
// corner), joined by ",", then "@" and the manager's name (at most 64 printable ASCII characters,
// no blank at either end; none for a manager that names itself nowhere).
bool parseFrameValue(std::string_view value, orv::win::KeptFrame& frame);
bool parseWithin(std::string_view value, CycleWithin& within);
bool parseFavorites(std::string_view value, std::vector<std::string>& favorites);
bool parseBoundedInt(std::string_view value, int32_t lowest, int32_t highest, int32_t& number);
bool parseCard(std::string_view value, std::string& card);
std::string escapeCard(std::string_view card);

} // namespace zq::win
