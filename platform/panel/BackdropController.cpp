/*
 * Runs a small window of scene rows and buttons, from placing it to painting and input. Entries
 * from the callback become a model, and the model and client size become a layout; painting and
 * hit testing read both together with the scroll offset, so a new model must be laid out before
 * either runs. Handlers change state and call invalidate, and paint, reached from handleEvent,
 * refresh and show, then draws once for however many requests came before. Maps, unmaps and
 * resizes come back as events, which keep minimised_ and client_ in step with the display.
 */
#include "platform/panel/BackdropController.h"

#include "platform/companions/Painting.h"
#include "platform/window/KeyTable.h"
#include "render/Texts.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace orv::win {
namespace {

using detail::DisplayEvent;
using detail::EventKind;

// Virtual keys the panel answers itself.
constexpr uint32_t kVkEscape = 0x1B, kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkUp = 0x26,
                   kVkDown = 0x28;
constexpr uint32_t kWheelScrollLines = 3; // the desktop's usual lines a wheel notch scrolls

// The monitor a rectangle lies on most; none when it touches no monitor.
const Monitor* monitorUnder(const std::vector<Monitor>& monitors, const ScreenRect& r) {
    const Monitor* best = nullptr;
    // Starting at zero with a strict comparison leaves out monitors that share no area with the
    // rectangle; on a tie the earlier monitor stays.
    int64_t bestArea = 0;
    for (const Monitor& m : monitors)
        if (const int64_t area = overlapArea(m.monitorRect, r); area > bestArea) best = &m, bestArea = area;
    return best;
}

// Prefers the monitor holding the desktop's origin (0, 0) to the one flagged primary, then falls
// back to the first listed; null only for an empty list. The pointer leads into the caller's
// vector, which must outlive it.
const Monitor* primaryMonitor(const std::vector<Monitor>& monitors) {
    for (const Monitor& m : monitors)
        if (m.monitorRect.left <= 0 && 0 < m.monitorRect.right && m.monitorRect.top <= 0 && 0 < m.monitorRect.bottom)
            return &m;
    for (const Monitor& m : monitors)
        if (m.primary) return &m;
    return monitors.empty() ? nullptr : &monitors.front();
}

} // namespace

BackdropController::BackdropController(detail::DisplayServer& display, EntriesCallback entries,
                                       CommandCallback command, KeyCallback key, std::string title,
                                       std::string appName)
    : display_(display), entries_(std::move(entries)), command_(std::move(command)), key_(std::move(key)),
      title_(std::move(title)), appName_(std::move(appName)), palette_(panelPalette(PanelTheme::light)) {
    // The scale that layOut derives from the starting DPI, 96 / 96, for readers of layout() before
    // a window exists.
    layout_.scale = 1.0;
}

BackdropController::~BackdropController() { close(); }

double BackdropController::now() const {
    if (clock) return clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::pair<int32_t, int32_t> BackdropController::windowSizeForClient(int32_t width, int32_t height) const {
    const FrameInsets f = display_.frameInsets(dpi_);
    return {width + f.left + f.right, height + f.top + f.bottom};
}

void BackdropController::show() {
    const bool made = !window_;
    // A failure leaves window_ at zero, so the next call tries again from the start.
    if (made && !createWindow()) return;
    if (!made) applyTheme(); // the desktop may have changed its theme while the panel was away
    dirty_ = true;
    update();
    if (!visible_) {
        // Shown with one size, which the tiling managers that know no window types float it for;
        // once shown, its height is free again.
        const uint32_t height = uint32_t(std::max<int64_t>(client_.height(), 1));
        // Both limits are the present client height, at least 1. The Mapped event in handleEvent
        // puts the least and greatest heights back.
        display_.setMinimumSize(window_, width_, height);
        display_.setMaximumSize(window_, width_, height);
    }
    visible_ = true;
    minimised_ = false;
    display_.mapWindow(window_);
    display_.restack(window_, 0, detail::StackMode::Top);
    // A window manager gives the keyboard to the window it is asked to activate.
    display_.sendClientMessage(display_.root(), window_, "_NET_ACTIVE_WINDOW", {1, 0, 0, 0, 0}, true);
    // update asks for a repaint only when the model changed, and paint does nothing without a
    // request, so showing an unchanged panel needs its own.
    invalidate();
    paint();
}

void BackdropController::close() {
    if (!window_) return;
    if (!minimised_) {
        if (const std::optional<ScreenRect> r = display_.geometry(window_)) {
            const FrameInsets f = display_.frameInsets(dpi_);
            // Widens the client area by the frame to get the outer rectangle, the reverse of what
            // createWindow does with it. If the display gives no geometry, an earlier remembered
            // place stays.
            remembered_ = ScreenRect{r->left - f.left, r->top - f.top, r->right + f.right, r->bottom + f.bottom};
        }
    }
    display_.destroyWindow(window_);
    // With window_ at zero, handleEvent turns away events that still arrive for the old window.
    // model_ and scroll_ are kept, so a reopened panel starts from the old offset.
    window_ = 0;
    hover_ = {};
    pressed_ = {};
    thumbDrag_ = false;
    tracked_ = false;
    visible_ = false;
    minimised_ = false;
}

void BackdropController::refresh() {
    if (!visible()) return;
    if (tracked_) {
        // The display says nothing when the pointer leaves; look where it is.
        const auto at = display_.pointer();
        if (!at || (*at)[0] < client_.left || (*at)[0] >= client_.right || (*at)[1] < client_.top ||
            (*at)[1] >= client_.bottom)
            mouseLeft();
    }
    const double t = now();
    // A clock reading before the last build counts as due, or a clock set back would hold up
    // rebuilding. Built at 10.0 s, the model waits at 10.3 and is rebuilt at 10.5, or at once when
    // dirty_ is set.
    if (dirty_ || t < lastBuild_ || t - lastBuild_ >= 0.5) update();
    paint();
}

void BackdropController::update() {
    PanelModel fresh = buildPanelModel(entries_ ? entries_() : std::vector<MenuEntry>{});
    dirty_ = false;
    // Noted before the early return, so an unchanged model also waits half a second before the
    // entries are asked for again.
    lastBuild_ = now();
    if (samePanelModel(fresh, model_) || !window_) return;
    // Both ids are read before the move, which replaces the model that is on show.
    const uint32_t freshCurrent = currentSceneId(fresh), shownCurrent = currentSceneId(model_);
    model_ = std::move(fresh);
    layOut();
    // Scrolls only when another scene has become current; otherwise each change of the model would
    // undo the user's own scrolling.
    if (freshCurrent != shownCurrent) scroll_ = scrollCurrentIntoView(model_, layout_, scroll_);
    // New rows may lie under a pointer that has not moved. This comes after the layout and scroll
    // are settled, since the hit test reads both.
    if (!thumbDrag_) hoverAtPointer();
    invalidate();
}

bool BackdropController::createWindow() {
    const uint32_t registered = display_.registerClass(kPanelClass);
    // The class outlives a closed window, so finding it already registered is the normal case when
    // the panel is opened again.
    if (registered != 0 && registered != detail::kClassAlreadyExists) return false;

    // Held in a local because monitor points into it until the work area has been read.
    const std::vector<Monitor> monitors = display_.monitors();
    const Monitor* monitor = primaryMonitor(monitors);
    if (remembered_) {
        monitor = monitorUnder(monitors, *remembered_);
        if (!monitor) {
            remembered_.reset();
            monitor = primaryMonitor(monitors);
        }
    }
    dpi_ = monitor && monitor->dpi ? monitor->dpi : 96;
    makeFonts();
    // The model comes before the window because the height needed around the list depends on which
    // buttons it holds.
    model_ = buildPanelModel(entries_ ? entries_() : std::vector<MenuEntry>{});
    dirty_ = false;
    lastBuild_ = now();

    const double s = dpi_ / 96.0;
    const PanelMeasure measure = panelMeasure(fonts_);
    const int32_t chrome = panelChromeHeight(model_, s, measure);
    const int32_t clientWidth = panelPx(340, s);
    const int32_t leastClient = chrome + panelPx(124, s);
    const FrameInsets f = display_.frameInsets(dpi_);
    const ScreenRect work = monitor ? monitor->workRect : ScreenRect{0, 0, 1024, 768};
    ScreenRect outer;
    if (remembered_) {
        outer = *remembered_;
    } else {
        const int32_t margin = panelPx(12, s);
        const auto [w, ideal] = windowSizeForClient(clientWidth, chrome + panelPx(252, s));
        const int32_t least = windowSizeForClient(clientWidth, leastClient).second;
        // Takes the ideal height, cut to the work area less both margins, but not below the least.
        // With no frame, a chrome of 300 and a work area 500 high at 96 DPI, the ideal is 552 and
        // the least 424, so the height is 476 and the top margin 12.
        const int32_t h = std::max(std::min(int32_t(work.height()) - 2 * margin, ideal), least);
        // In a work area too small for the window the left and top edges win, so the title bar
        // stays within reach.
        const int32_t x = std::max(work.left, work.right - margin - w);
        const int32_t y = std::max(work.top, work.bottom - margin - h);
        outer = {x, y, x + w, y + h};
    }
    detail::WindowSpec spec;
    spec.className = kPanelClass;
    spec.title = std::string(translate(title_.empty() ? std::string_view("Orvane Live Wallpaper") : std::string_view(title_)));
    spec.rect = {outer.left + f.left, outer.top + f.top, outer.right - f.right, outer.bottom - f.bottom};
    uint32_t error = 0;
    window_ = display_.createWindow(spec, error);
    if (!window_) return false;
    // Stands in until the first Configured event; layOut below needs a client size already.
    client_ = spec.rect;

    // The width is fixed; the height lies between the least and the work area's.
    width_ = uint32_t(clientWidth);
    leastHeight_ = uint32_t(leastClient);
    // Raised to the least height when the work area is shorter than that, so the limits stay in
    // order.
    greatestHeight_ = uint32_t(std::max<int64_t>(leastClient, work.height() - f.top - f.bottom));
    // A small tool window of the wallpaper's, which tiling window managers float rather than tile
    // over the picture.
    display_.setWindowType(window_, "_NET_WM_WINDOW_TYPE_UTILITY");

    // The program's emblem as the window's icon.
    display_.setProperty(window_, "_NET_WM_ICON", detail::programIcon());

    // Both calls need window_: one sets a property on it, the other returns early without it.
    applyTheme();
    layOut();
    scroll_ = scrollCurrentIntoView(model_, layout_, scroll_);
    invalidate();
    return true;
}

void BackdropController::applyTheme() {
    const PanelTheme theme = themeSource ? themeSource() : desktopTheme(display_);
    palette_ = panelPalette(theme);
    if (!window_) return;
    // The window manager draws a dark title bar for windows that ask for the dark variant.
    if (theme == PanelTheme::dark) {
        const std::string dark = "dark";
        display_.setProperty(window_, "_GTK_THEME_VARIANT", {"UTF8_STRING", 8, {dark.begin(), dark.end()}});
    } else {
        // The window is kept while hidden, so a dark mark from an earlier show has to be taken
        // off.
        display_.deleteProperty(window_, "_GTK_THEME_VARIANT");
    }
    invalidate();
}

// Must follow every change of dpi_ and come before layOut, which measures labels with these fonts.
void BackdropController::makeFonts() { fonts_ = panelFonts(dpi_ / 96.0); }

void BackdropController::layOut() {
    if (!window_) return;
    layout_ = layOutPanel(model_, int32_t(client_.width()), int32_t(client_.height()), dpi_ / 96.0,
                          panelMeasure(fonts_));
    // A taller list or shorter content lowers the limit: with 480 of content and a list grown from
    // 200 to 300, an offset of 280 becomes 180.
    scroll_ = std::clamp(scroll_, 0, panelMaxScroll(layout_));
}

// The one way in for wheel, keys and thumb drag. Offsets out of range are clamped, and an
// unchanged one costs no repaint.
void BackdropController::setScroll(int32_t offset) {
    offset = std::clamp(offset, 0, panelMaxScroll(layout_));
    if (offset == scroll_) return;
    scroll_ = offset;
    if (!thumbDrag_) hoverAtPointer();
    invalidate();
}

void BackdropController::paint() {
    if (!paintPending_ || !window_) return;
    paintPending_ = false;
    const detail::Image image =
        paintPanel(model_, layout_, palette_, fonts_, {hover_, pressed_, scroll_, thumbDrag_}, appName_);
    if (image.width && image.height) display_.putImage(window_, image.width, image.height, image.pixels);
}

void BackdropController::hide() {
    if (!window_) return;
    // Cleared before the unmap, so the Unmapped event that follows is not taken for an iconified
    // window.
    visible_ = false;
    display_.unmapWindow(window_);
}

PanelHit BackdropController::hitAt(int32_t x, int32_t y) const { return hitTestPanel(model_, layout_, scroll_, x, y); }

// Called after rows move without the pointer moving; it reuses the last known position, or clears
// the hover when the pointer is outside.
void BackdropController::hoverAtPointer() { hover_ = tracked_ ? hitAt(pointerX_, pointerY_) : PanelHit{}; }

bool BackdropController::handleEvent(const DisplayEvent& e) {
    if (!window_ || e.window != window_) return false;
    switch (e.kind) {
    case EventKind::CloseRequest: hide(); break;
    case EventKind::Exposed: invalidate(); break;
    case EventKind::Configured: onConfigured(e.rect); break;
    case EventKind::Mapped:
        minimised_ = false;
        display_.setMinimumSize(window_, width_, leastHeight_);
        display_.setMaximumSize(window_, width_, greatestHeight_);
        break;
    case EventKind::Unmapped:
        if (visible_) minimised_ = true; // the window manager iconified it
        break;
    case EventKind::Destroyed:
        // Returns without painting, as there is nothing left to draw on; the next show makes a new
        // window.
        window_ = 0;
        visible_ = false;
        return true;
    case EventKind::ButtonPress:
        if (e.button == 1) onButtonPress(e);
        // X11 reports the wheel as presses of button 4 (up) and 5 (down), one press a notch, here
        // turned into deltas of 120.
        if (e.button == 4 || e.button == 5) onWheel(e.button == 4 ? 120 : -120);
        break;
    case EventKind::ButtonRelease:
        if (e.button == 1) onButtonRelease(e);
        break;
    case EventKind::PointerMotion: onMotion(e); break;
    case EventKind::KeyPress: onKey(e); break;
    case EventKind::FocusOut: break; // losing the focus neither hides nor closes the panel
    default: break;
    }
    paint();
    return true;
}

void BackdropController::onConfigured(const ScreenRect& client) {
    // Compared before client_ is overwritten. A plain move keeps the layout but must still update
    // client_, which refresh tests the pointer against.
    const bool resized = client.width() != client_.width() || client.height() != client_.height();
    client_ = client;
    // On a monitor of another DPI the panel's measures follow it.
    if (const Monitor* m = monitorUnder(display_.monitors(), client); m && m->dpi && m->dpi != dpi_) {
        dpi_ = m->dpi;
        makeFonts();
        layOut();
        invalidate();
        return;
    }
    if (!resized) return;
    layOut();
    invalidate();
}

void BackdropController::onButtonPress(const DisplayEvent& e) {
    pointerX_ = e.x, pointerY_ = e.y;
    const PanelHit hit = hitAt(e.x, e.y);
    // Tested first because a scroll bar hit carries id 0, like a miss.
    if (hit.kind == PanelTargetKind::scrollBar) {
        thumbDrag_ = true;
        thumbStartY_ = e.y;
        thumbStartScroll_ = scroll_;
    } else if (hit.id != 0) {
        pressed_ = hit;
        hover_ = hit;
    }
    invalidate();
}

void BackdropController::onButtonRelease(const DisplayEvent& e) {
    pointerX_ = e.x, pointerY_ = e.y;
    const PanelHit hit = hitAt(e.x, e.y);
    // Emptied before the command runs. The release must give the same hit as the press, so sliding
    // off a button before letting go cancels the click.
    const PanelHit was = std::exchange(pressed_, PanelHit{});
    thumbDrag_ = false;
    if (was.id != 0 && was == hit && command_) {
        command_(was.id);
        dirty_ = true;
    }
    hover_ = hit;
    invalidate();
}

void BackdropController::onMotion(const DisplayEvent& e) {
    tracked_ = true;
    pointerX_ = e.x, pointerY_ = e.y;
    if (thumbDrag_) {
        // Measured from where the drag began, not from the last motion, so rounding does not add
        // up along the way.
        setScroll(scrollForThumbDrag(layout_, thumbStartScroll_, e.y - thumbStartY_));
        return;
    }
    if (const PanelHit hit = hitAt(e.x, e.y); hit != hover_) {
        hover_ = hit;
        invalidate();
    }
}

void BackdropController::mouseLeft() {
    tracked_ = false;
    if (hover_ != PanelHit{}) {
        hover_ = {};
        invalidate();
    }
}

void BackdropController::onWheel(int32_t delta) {
    const int64_t line = std::max(1, panelPx(16, layout_.scale));
    const int64_t page = std::max<int64_t>(1, layout_.list.height());
    // A notch moves three lines but at most the list's height. At scale 1 a delta of -120 gives 16
    // * 3 = 48 pixels down; in a list 40 high it gives 40.
    const int64_t step = kWheelScrollLines > 999 ? page : std::min<int64_t>(line * kWheelScrollLines, page);
    const int64_t change = std::clamp<int64_t>(-(int64_t(delta) * step) / 120, -4 * page, 4 * page);
    setScroll(int32_t(std::clamp<int64_t>(scroll_ + change, INT32_MIN, INT32_MAX)));
}

void BackdropController::onKey(const DisplayEvent& e) {
    const uint32_t vk = virtualKeyOf(e.keysym);
    if (vk == 0) return;
    const bool alt = (e.modifiers & detail::kModAlt) != 0;
    const bool control = (e.modifiers & detail::kModControl) != 0;
    const bool system = alt || vk == 0x79; // F10 comes as a system key, like Alt combinations
    if (!system && vk == kVkEscape) {
        hide();
        return;
    }
    if (!system && !control) {
        const int64_t line = panelPx(32, layout_.scale), page = layout_.list.height();
        std::optional<int64_t> to;
        switch (vk) {
        // Leaves one line of the old page in view: a list 200 high at scale 1 moves by 168. A list
        // too short for that moves by one line.
        case kVkPrior: to = int64_t(scroll_) - std::max(page - line, line); break;
        case kVkNext: to = int64_t(scroll_) + std::max(page - line, line); break;
        case kVkUp: to = int64_t(scroll_) - line; break;
        case kVkDown: to = int64_t(scroll_) + line; break;
        case kVkHome: to = 0; break;
        case kVkEnd: to = layout_.contentHeight; break;
        default: break;
        }
        if (to) {
            setScroll(int32_t(std::clamp<int64_t>(*to, 0, std::max<int64_t>(0, layout_.contentHeight - page))));
            return;
        }
    }
    // Comes after the scrolling keys, so a held arrow goes on scrolling while a held command key
    // is sent once.
    if (e.repeat || !key_) return; // a held key counts once
    key_(vk, system, control);
    dirty_ = true;
}

} // namespace orv::win
