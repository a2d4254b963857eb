#pragma once
// The program's one menu list: the menu bar's four menus, the tray's and the right-click menu and
// the controls panel are all made from it. The window asks the provider `run` gives it each time
// it shows a menu; the provider takes a snapshot of the state (`menuModel`) and `buildMenus` turns
// it into entries. Main thread only.

#include "platform/menus/Menus.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zq::win {

struct RunState;

struct MenuModel {
    std::vector<std::string> titles; // the catalogue's titles, in order
    uint64_t checkedScene = 0;
    bool hasCheckedScene = false;
    bool fullScreen = false;
    bool liveWallpaper = false;
    bool paused = false;
    bool span = false;
    bool repeat = false; // only while `span`
};

// The snapshot the provider takes of the state and the window.
MenuModel menuModel(const RunState& state);
std::vector<orv::win::MenuEntry> buildMenus(const MenuModel& model);

void addSubmenu(std::vector<orv::win::MenuEntry>& entries, std::string_view name);
void addItem(std::vector<orv::win::MenuEntry>& entries, std::string label, uint32_t command, bool checked,
             bool enabled);

} // namespace zq::win
