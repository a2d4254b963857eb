#pragma once
// Showing a menu and waiting for the user's choice: the window builds the menu, hands it to a
// tracker and sends the chosen command on. The popup tracker shows the menu as popup windows of
// the program's own and runs a modal loop over their keys and clicks; tests give the window a
// tracker of their own to script the choice. Main thread.

#include "platform/menus/Menus.h"
#include "platform/window/DisplayServer.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace orv::win {

class MenuTracker {
public:
    virtual ~MenuTracker() = default;
    // Shows `menu` with its top-left corner at (x, y) in screen pixels, over `owner`, and waits
    // for a choice: the chosen item's id, or 0 when the user cancelled.
    virtual uint32_t track(const Menu& menu, int32_t x, int32_t y, detail::WindowId owner) = 0;
    // The events of other windows that came while the menu was open, in order, for the window to
    // run once the menu is gone.
    virtual std::vector<detail::DisplayEvent> takeDeferred() { return {}; }

    // The bar a menu opens from, for the next `track` only: the pointer onto another of its names,
    // a click there, or Left and Right at the menu's first level leave the menu for that name's
    // menu, which `takeBarMove` then gives.
    struct Bar {
        detail::WindowId strip = 0;          // the bar's window
        size_t index = 0;                    // the open menu's name
        size_t count = 0;                    // names on the bar
        std::function<int(int32_t x)> menuAt; // the name under x (bar pixels), or -1
    };
    virtual void openFromBar(Bar /*bar*/) {}
    virtual std::optional<size_t> takeBarMove() { return std::nullopt; }
};

// Where a level of a menu goes, `wanted` being its size with its top-left corner where it asks to
// open, on the monitor that corner is on. A nested level (`parentLeft` the left edge of the level
// that opened it) that does not fit to the right opens to its parent's left instead, where it fits
// there; a level that still does not fit moves left, and one that does not fit below moves up, as
// far as needed to stay on the monitor.
ScreenRect placeMenuLevel(const ScreenRect& wanted, std::optional<int32_t> parentLeft,
                          std::span<const Monitor> monitors);

// Menus as popup windows on `display`.
std::unique_ptr<MenuTracker> makePopupTracker(detail::DisplayServer& display);

} // namespace orv::win
