#pragma once
// What the controls panel shows, derived from the same flat menu list the window's menus are
// built from: the current scene, the star, Previous and Next, the scenes grouped under headings,
// the automatic-cycling rows, the extra action rows and the bottom row. Entries are recognised by
// command id; every other id is ignored. Pure functions; main thread, like the panel.

#include "platform/menus/Menus.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv::win {

// One button or segment; id 0 means the entry is absent and nothing is shown.
struct PanelAction {
    std::string label; // UTF-8, translated
    uint32_t id = 0;
    bool enabled = false;
    bool checked = false;
    bool operator==(const PanelAction&) const = default;
};

struct PanelSceneItem {
    std::string label; // UTF-8, not translated
    uint32_t id = 0;   // 3000 to 3191
    bool current = false;
    bool starred = false;
    bool operator==(const PanelSceneItem&) const = default;
};

struct PanelSceneGroup {
    std::string name;
    std::vector<PanelSceneItem> items; // in menu order
    bool operator==(const PanelSceneGroup&) const = default;
};

struct PanelModel {
    std::string currentScene;
    PanelAction star;     // 1200
    PanelAction previous; // 1301
    PanelAction next;     // 1300
    std::vector<PanelSceneGroup> groups;
    std::string listNote;                     // 1202
    std::array<PanelAction, 4> cycleScope;    // 2140, 2141, 2142, 2100
    std::array<PanelAction, 6> cycleInterval; // 2101 to 2106
    std::string cycleNote;                    // 2051
    std::string sceneHeading;                 // the second top-level submenu's label, whole
    std::array<PanelAction, 4> extraActions;  // 2501, 2503 or 2504, 2502, 2505 or 2506
    PanelAction leave;                        // 2001
    PanelAction exit;                         // 2400
    bool operator==(const PanelModel&) const = default;
};

// The command ids the panel knows.
namespace panelid {
inline constexpr uint32_t kStar = 1200, kListNote = 1202, kNext = 1300, kPrevious = 1301, kLeave = 2001,
                          kCycleNote = 2051, kCycleOff = 2100, kIntervalFirst = 2101, kIntervalLast = 2106,
                          kScopeVolume = 2140, kScopeFavourites = 2141, kScopeAll = 2142, kExit = 2400,
                          kSceneFirst = 3000, kSceneLast = 3191, kStarFirst = 3200, kStarLast = 3391;
} // namespace panelid

PanelModel buildPanelModel(std::span<const MenuEntry> entries);
bool samePanelModel(const PanelModel& a, const PanelModel& b);

// The id of the first current scene over all groups in order; 0 when none.
uint32_t currentSceneId(const PanelModel& model);

} // namespace orv::win
