#pragma once
// The menu bar: a strip along the top of the main window's client area with the names of the
// top-level menus, their access keys underlined. A click on a name opens that menu below it, and
// the name stays highlighted while its menu is open. The
// strip shows while the window is not full screen and has menus, by the same rules as the
// companions (not while minimised, ending, out of sight or behind the desktop's icons). Main thread.
//
// The strip is a child window of the main window, so it stacks, moves, hides and goes with it: a
// window of another program over the main window covers the bar too. It takes no keys; they go on
// to the main window that holds the keyboard.

#include "platform/companions/Companions.h"
#include "platform/window/DisplayServer.h"

#include <string>
#include <vector>

namespace orv::win::detail {

class MenuBarStrip {
public:
    explicit MenuBarStrip(DisplayServer& display) : display_(display) {}
    ~MenuBarStrip() { release(); }
    MenuBarStrip(const MenuBarStrip&) = delete;
    MenuBarStrip& operator=(const MenuBarStrip&) = delete;

    // Makes the strip's window (hidden) inside `owner`, the main window, with the bar's labels ('&'
    // marks a key, "&&" an ampersand).
    void make(WindowId owner, std::vector<std::u16string> labels);
    void release();
    // Places and shows the strip, or hides it when `wanted` is false or it may not show.
    void layout(const CompanionPlace& place, bool wanted);
    // Paints it again (it was exposed); false when `window` is not the strip.
    bool paint(WindowId window);
    // Marks the name of the menu that is open (-1: none) and paints the strip again when that changes.
    void setOpenMenu(int index);
    // The menu under x (strip pixels), or -1.
    int menuAt(int x) const;
    // Where the menu at `index` opens: below its name, in screen pixels.
    std::array<int32_t, 2> openingPoint(size_t index) const;

    WindowId window = 0;
    bool shown = false;
    ScreenRect rect; // where it was placed last, in screen pixels

private:
    DisplayServer& display_;
    std::vector<std::u16string> labels_;
    std::vector<int> lefts_; // each name's left edge, and the last one's right edge
    int open_ = -1;          // the name whose menu is open, or -1
    uint32_t dpi_ = 0;
};

} // namespace orv::win::detail
