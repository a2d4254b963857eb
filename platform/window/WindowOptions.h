#pragma once
// What the application gives the window when it makes it. Main thread.

#include "platform/window/WindowPlacement.h"

#include <string>
#include <vector>

namespace orv::win {

struct WindowOptions {
    std::u16string title;
    WindowPlacement placement;          // where the window starts
    std::vector<std::string> menuNames; // the menu bar's top-level menus, UTF-8
    std::string trayTip;
    std::string controllerTitle;
    std::string appName;                // put in place of the engine's name in the window's messages
};

} // namespace orv::win
