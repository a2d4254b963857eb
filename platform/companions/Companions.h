#pragma once
// The windows that float over the main window's picture and follow it: the notice, a strip along
// the bottom of the client area with one message of the application's, and the curtain, an opaque
// cover over the whole client area with the program's emblem, a title and a text. Both are popups
// the window manager leaves alone, painted with cairo and pango, and transparent to the mouse, so
// clicks reach the main window under them. The notice stays in front of the curtain.
//
// The window owns one Companions and runs its layouts after every move or size, when it is
// minimised or restored, and when it goes behind the desktop's icons or comes back. Main thread.

#include "platform/companions/Painting.h"
#include "platform/window/DisplayServer.h"

#include <optional>
#include <string>

namespace orv::win::detail {

// What the layouts read of the main window.
struct CompanionPlace {
    WindowId owner = 0;              // the main window; 0 when there is none
    std::optional<ScreenRect> client; // its area in screen pixels
    uint32_t dpi = 96;
    bool minimised = false;
    bool ending = false;
    bool outOfSight = false;
    WindowId hostWindow = 0; // set while the picture lies behind the desktop's icons
};

// n scaled from 96 DPI to `dpi`, rounded as the system rounds it.
int scaled(int n, uint32_t dpi, int base = 96);

class Companions {
public:
    Companions(DisplayServer& display, TextMeasure& measure) : display_(display), measure_(&measure) {}
    ~Companions();
    Companions(const Companions&) = delete;
    Companions& operator=(const Companions&) = delete;

    // Makes both windows, hidden; any made before are destroyed first. A window the display will
    // not make stays 0, and everything below does nothing for it.
    void make();
    void release();

    // Shows `text` in the notice, or hides it when empty; unchanged text does nothing.
    void setNotice(const std::u16string& text, const CompanionPlace& place);
    // Covers the client area with the curtain, or removes it when `title` is empty; unchanged
    // texts do nothing.
    void setCurtain(const std::u16string& title, const std::u16string& text, const CompanionPlace& place);

    void layoutNotice(const CompanionPlace& place);
    void layoutCurtain(const CompanionPlace& place);
    // Paints the companion again (it was exposed); false when `window` is not a companion.
    bool paint(WindowId window);

    void setMeasure(TextMeasure& measure) { measure_ = &measure; }

    WindowId noticeWindow = 0;
    FontSpec noticeFont;
    uint32_t noticeFontDpi = 0;
    std::u16string noticeText;

    WindowId curtainWindow = 0;
    FontSpec curtainTitleFont;
    FontSpec curtainTextFont;
    uint32_t curtainDpi = 0;
    std::u16string curtainTitle;
    std::u16string curtainText;

private:
    struct Shown {
        bool mapped = false;
        uint32_t width = 0;
        uint32_t height = 0;
    };
    WindowId makeOne(const char* className, uint8_t alpha);
    void hide(WindowId window, Shown& shown);
    // Places `window` on `rect`, shows it, and paints it when it was hidden or changed size.
    void place(WindowId window, Shown& shown, const ScreenRect& rect);
    static bool mayShow(const CompanionPlace& place, bool needsHeight);

    DisplayServer& display_;
    TextMeasure* measure_;
    Shown noticeShown_;
    Shown curtainShown_;
};

} // namespace orv::win::detail
