/*
 * Keeps two click-through popups aligned with a main window's client area. The setters store new
 * text and run a layout, which either hides its window or picks fonts and a rectangle and passes
 * the rectangle to place for moving, mapping and painting. The Shown records carry mapped state
 * and size between these steps, and paint draws from them. Nothing appears until make has produced
 * the windows.
 */
#include "platform/companions/Companions.h"

#include "platform/text/Utf.h"

#include <algorithm>
#include <cstring>

namespace orv::win::detail {

int scaled(int n, uint32_t dpi, int base) {
    // The product is taken in 64 bits, and half the base is added so that division rounds to
    // nearest: 11 at 96 DPI over base 72 gives (1056 + 36) / 72 = 15.
    const int64_t product = int64_t(n) * dpi;
    return static_cast<int>((product + base / 2) / base);
}

Companions::~Companions() { release(); }

WindowId Companions::makeOne(const char* className, uint8_t alpha) {
    WindowSpec spec;
    spec.className = className;
    spec.rect = {0, 0, 1, 1};
    spec.overrideRedirect = true;
    uint32_t error = 0;
    const WindowId window = display_.createWindow(spec, error);
    if (!window) return 0;
    display_.setClickThrough(window, true);
    // Full opacity needs no property. An alpha of 215 becomes 0xD7D7D7D7, and the product is
    // formed in 64 bits because it exceeds 32.
    if (alpha < 255) {
        // The whole window's opacity, for a compositing manager to honour (0xFFFFFFFF is opaque).
        const uint32_t opacity = static_cast<uint32_t>(uint64_t(alpha) * 0xFFFFFFFFu / 255u);
        Property value{"CARDINAL", 32, std::vector<uint8_t>(4)};
        std::memcpy(value.bytes.data(), &opacity, 4);
        display_.setProperty(window, "_NET_WM_WINDOW_OPACITY", value);
    }
    return window;
}

void Companions::make() {
    // Texts and fonts survive this, so setting the same text again does nothing; a layout call is
    // what brings it back on the new windows.
    release();
    noticeWindow = makeOne("OrvaneNotice", 215);
    curtainWindow = makeOne("OrvaneCurtain", 255);
}

void Companions::release() {
    if (noticeWindow) display_.destroyWindow(noticeWindow);
    if (curtainWindow) display_.destroyWindow(curtainWindow);
    noticeWindow = curtainWindow = 0;
    // Clearing the records makes the next place call map and paint the new window.
    noticeShown_ = curtainShown_ = {};
}

bool Companions::mayShow(const CompanionPlace& place, bool needsHeight) {
    return place.owner && place.client && !place.minimised && !place.ending && !place.outOfSight &&
           !place.hostWindow && place.client->width() > 0 && (!needsHeight || place.client->height() > 0);
}

void Companions::hide(WindowId window, Shown& shown) {
    if (shown.mapped) display_.unmapWindow(window);
    shown.mapped = false;
}

void Companions::place(WindowId window, Shown& shown, const ScreenRect& rect) {
    display_.moveResize(window, rect);
    const auto width = static_cast<uint32_t>(rect.width()), height = static_cast<uint32_t>(rect.height());
    const bool stale = !shown.mapped || shown.width != width || shown.height != height;
    if (!shown.mapped) display_.mapWindow(window);
    // Recorded before painting, because paint skips an unmapped window and takes the image size
    // from here. A plain move leaves stale false and paints nothing.
    shown = {true, width, height};
    if (stale) paint(window);
}

void Companions::setNotice(const std::u16string& text, const CompanionPlace& where) {
    if (!noticeWindow || text == noticeText) return;
    noticeText = text;
    noticeShown_.width = 0; // painted anew by the layout when it shows
    layoutNotice(where);
}

void Companions::setCurtain(const std::u16string& title, const std::u16string& text, const CompanionPlace& where) {
    if (!curtainWindow || (title == curtainTitle && text == curtainText)) return;
    curtainTitle = title;
    curtainText = text;
    // A shown client is wider than 0, so this width cannot match and place must repaint even at an
    // unchanged size.
    curtainShown_.width = 0;
    layoutCurtain(where);
}

void Companions::layoutNotice(const CompanionPlace& where) {
    if (!noticeWindow) return;
    if (noticeText.empty() || !mayShow(where, false)) {
        hide(noticeWindow, noticeShown_);
        return;
    }
    if (noticeFontDpi != where.dpi) {
        noticeFont = {"Sans", 400, scaled(11, where.dpi, 72)};
        noticeFontDpi = where.dpi;
    }
    const ScreenRect& client = *where.client;
    const int clientHeight = static_cast<int>(client.height());
    // The 24 pixels are the side margins paintNotice leaves, so the text wraps here exactly as it
    // will when painted.
    const TextSize measured = measure_->measure(toUtf8(noticeText), noticeFont, static_cast<int>(std::max<int64_t>(client.width() - 24, 0)));
    const int height = std::min(measured.height + 12, clientHeight);
    // Anchored to the bottom edge: with client top 100, client height 600 and text 20 high, the
    // strip is 32 high and starts at 668.
    place(noticeWindow, noticeShown_, {client.left, client.top + clientHeight - height, client.right, client.bottom});
}

void Companions::layoutCurtain(const CompanionPlace& where) {
    if (!curtainWindow) return;
    if (curtainTitle.empty() || !mayShow(where, true)) {
        hide(curtainWindow, curtainShown_);
        return;
    }
    if (curtainDpi != where.dpi) {
        curtainTitleFont = {"Sans", 400, scaled(18, where.dpi, 72)};
        curtainTextFont = {"Sans", 400, scaled(11, where.dpi, 72)};
        curtainDpi = where.dpi;
    }
    place(curtainWindow, curtainShown_, *where.client);
    // Behind the notice, so that a notice stays readable over it.
    if (noticeWindow)
        display_.restack(curtainWindow, noticeWindow, StackMode::Below);
    else
        display_.restack(curtainWindow, 0, StackMode::Top);
}

bool Companions::paint(WindowId window) {
    // An unmade companion also holds 0, so 0 would otherwise match one of the tests below.
    if (!window) return false;
    if (window == noticeWindow) {
        // Still reported as a companion; place paints it when it is next mapped.
        if (!noticeShown_.mapped) return true;
        const Image image = paintNotice(toUtf8(noticeText), noticeFont, noticeShown_.width, noticeShown_.height);
        display_.putImage(window, image.width, image.height, image.pixels);
        return true;
    }
    if (window == curtainWindow) {
        if (!curtainShown_.mapped) return true;
        const uint32_t dpi = curtainDpi ? curtainDpi : 96;
        const Image image = paintCurtain(toUtf8(curtainTitle), toUtf8(curtainText), curtainTitleFont, curtainTextFont,
                                         scaled(128, dpi), scaled(24, dpi), curtainShown_.width, curtainShown_.height);
        display_.putImage(window, image.width, image.height, image.pixels);
        return true;
    }
    return false;
}

} // namespace orv::win::detail
