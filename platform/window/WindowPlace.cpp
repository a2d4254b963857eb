#include "platform/window/WindowPlace.h"

#include "platform/window/Monitors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace orv::win {
namespace {

PixelSize sizeOf(const ScreenRect& r) {
    return {uint32_t(std::max<int64_t>(r.width(), 0)), uint32_t(std::max<int64_t>(r.height(), 0))};
}

} // namespace

bool frameCanBelong(const FrameInsets& frame, const ScreenRect& kept, uint32_t dpi, std::span<const Monitor> monitors) {
    // The widest frame at the highest DPI there is: a frame kept on one monitor may be drawn on another.
    uint32_t highest = dpi ? dpi : 96;
    for (const Monitor& m : monitors) highest = std::max(highest, m.dpi);
    const int32_t widest = scaleToDpi(kWidestFrameSide, highest);
    for (const int32_t side : {frame.left, frame.top, frame.right, frame.bottom})
        if (side < 0 || side > widest) return false;
    if (kept.empty()) return true;
    // An area inside the kept rectangle, and on the monitor the rectangle is on (when it is on one).
    const ScreenRect area = clientRectOf(kept, frame);
    if (area.empty()) return false;
    const Monitor* on = mostOverlapped(kept, monitors);
    return !on || overlapArea(kept, on->monitorRect) == 0 || overlapArea(area, on->monitorRect) > 0;
}

WindowPlace::Start WindowPlace::begin(const WindowPlacement& kept, std::span<const Monitor> monitors) {
    const ScreenRect remembered{kept.left, kept.top, kept.right, kept.bottom};
    // The frame the same manager drew last time stands in for a guess, should it not tell its frame;
    // one that cannot be the frame of the kept window counts for nothing, and the drawn one replaces it.
    managedAtStart_ = display_.windowManaged();
    managerName_ = managedAtStart_ ? display_.windowManagerName() : std::string();
    keptFrame_ = kept.frame;
    if (keptFrame_ && !frameCanBelong(keptFrame_->insets, remembered, kept.dpi, monitors)) keptFrame_.reset();
    const bool frameKnown = managedAtStart_ && keptFrame_ && keptFrame_->manager == managerName_;
    if (frameKnown) display_.assumeFrame(keptFrame_->insets);
    Start s;
    s.start = chooseStartRect(remembered, kept.dpi, monitors, [&](uint32_t dpi) { return display_.frameInsets(dpi); });
    logicalSize_ = s.start.logical;
    // The window's own area is the rectangle less the frame; without monitors it takes the default
    // size at the screen's corner.
    s.area = s.start.rect.empty() ? ScreenRect{0, 0, kDefaultClientWidth, kDefaultClientHeight}
                                  : clientRectOf(s.start.rect, display_.frameInsets(s.start.dpi));
    // A manager that puts its frame where the window is asked to be is asked for the frame's place.
    if (frameKnown && keptFrame_->placesFrame && !s.start.rect.empty()) {
        const FrameInsets frame = display_.frameInsets(s.start.dpi);
        s.area = {s.area.left - frame.left, s.area.top - frame.top, s.area.right - frame.left,
                  s.area.bottom - frame.top};
    }
    ownSize_ = sizeOf(s.area);
    return s;
}

void WindowPlace::shown(const WindowPlacement& kept, const Start& s, uint32_t shown) {
    // The frame was a guess until the manager draws it: a kept place is then made exact (a first
    // start keeps its default area and takes the frame as drawn).
    const ScreenRect remembered{kept.left, kept.top, kept.right, kept.bottom};
    if (!kept.fullScreen && !remembered.empty()) {
        ask(s.start.rect, s.area, shown);
        askedByShowing_ = placing();
    }
    if (managedAtStart_ && !kept.fullScreen && !s.start.rect.empty()) {
        learnAsked_ = s.area;
        learnMark_ = shown;
        learnAnswered_ = learnShown_ = false;
        learnUntil_ = std::chrono::steady_clock::now() + kPlaceSettleTime;
    }
}

void WindowPlace::noteAnswer(const detail::DisplayEvent& event) {
    using detail::EventKind;
    if (event.kind != EventKind::Configured && event.kind != EventKind::Mapped && event.kind != EventKind::Reparented &&
        (event.kind != EventKind::PropertyChanged ||
         (event.name != "_NET_FRAME_EXTENTS" && event.name != "_NET_WM_STATE" && event.name != "WM_STATE")))
        return;
    if (learnAsked_ && detail::madeAfter(event.mark, learnMark_)) learnAnswered_ = true;
    if (!wanted_ || !detail::madeAfter(event.mark, mark_)) return;
    if (event.kind == EventKind::Configured) configured_ = true;
    answered_ = true;
}

std::optional<ScreenRect> WindowPlace::settle(const State& state) {
    // How the manager showed the window first, before a move of the program's own may follow.
    learnHowPlaced(state);
    return settlePlace(state);
}

void WindowPlace::ask(const ScreenRect& outer, const std::optional<ScreenRect>& area, uint32_t asked) {
    wanted_.reset();
    if (outer.empty() || !window_ || !display_.windowManaged()) return;
    wanted_ = outer;
    asked_ = area;
    askedByShowing_ = false;
    before_.reset();
    tries_ = 0;
    repeated_ = false;
    awaitAnswer(asked);
}

void WindowPlace::askOwn(const ScreenRect& outer, const FrameInsets& insets) {
    const ScreenRect area = clientRectOf(outer, insets);
    ownSize_ = sizeOf(area);
    display_.moveResize(window_, area);
    ask(outer, area, display_.requestMark());
}

void WindowPlace::movedByProgram(PixelSize size) {
    learnAsked_.reset();
    ownSize_ = size;
}

void WindowPlace::awaitAnswer(uint32_t asked) {
    mark_ = asked;
    answered_ = configured_ = false;
    until_ = std::chrono::steady_clock::now() + kPlaceSettleTime;
}

bool WindowPlace::placing() {
    if (wanted_ && std::chrono::steady_clock::now() > until_) wanted_.reset();
    return wanted_.has_value();
}

std::optional<ScreenRect> WindowPlace::wanted() { return placing() ? wanted_ : std::nullopt; }

bool WindowPlace::settling() {
    if (placing()) return true;
    if (learnAsked_ && std::chrono::steady_clock::now() > learnUntil_) learnAsked_.reset();
    return learnAsked_ && !learnShown_;
}

std::optional<FrameInsets> WindowPlace::drawnFrame(bool normal) {
    // Without a manager the display says what frame there is (none, on X).
    if (!window_ || !normal || !display_.windowManaged()) return std::nullopt;
    if (!display_.isMapped(window_)) return std::nullopt;
    for (const std::string& state : display_.atomNames(window_, "_NET_WM_STATE"))
        if (state == "_NET_WM_STATE_MAXIMIZED_VERT" || state == "_NET_WM_STATE_MAXIMIZED_HORZ" ||
            state == "_NET_WM_STATE_FULLSCREEN")
            return std::nullopt;
    const std::optional<ScreenRect> client = display_.geometry(window_);
    if (!client) return std::nullopt;
    // The frame window that holds it: its rectangle as the display has it (without the border the
    // server may draw around it, which the manager counts in what it says).
    WindowId top = window_;
    for (WindowId up = display_.parent(window_); up && up != display_.root(); up = display_.parent(up)) top = up;
    std::optional<FrameInsets> measured;
    if (top != window_) {
        const std::optional<ScreenRect> frame = display_.geometry(top);
        if (!frame) return std::nullopt;
        measured = FrameInsets{client->left - frame->left, client->top - frame->top, frame->right - client->right,
                               frame->bottom - client->bottom};
        if (measured->left < 0 || measured->top < 0 || measured->right < 0 || measured->bottom < 0) return std::nullopt;
    } else if (display_.property(window_, "WM_STATE")) {
        measured = FrameInsets{}; // managed in place, without a frame window: nothing drawn around it
    }
    // Left, right, top, bottom, as the manager says. None at all, around a frame window that
    // holds more than the window, is what it had as the wallpaper or full screen, before the
    // manager framed it again. A manager that says its frames is waited for: the frame window
    // alone leaves out its border.
    const std::optional<detail::Property> extents = display_.property(window_, "_NET_FRAME_EXTENTS");
    if (extents && extents->format == 32 && extents->bytes.size() >= 16) {
        uint32_t v[4] = {};
        std::memcpy(v, extents->bytes.data(), sizeof v);
        const FrameInsets said{int32_t(v[0]), int32_t(v[2]), int32_t(v[1]), int32_t(v[3])};
        if (said != FrameInsets{} || measured == FrameInsets{}) return said;
        return std::nullopt;
    }
    const std::vector<std::string> supported = display_.atomNames(display_.root(), "_NET_SUPPORTED");
    if (std::find(supported.begin(), supported.end(), "_NET_FRAME_EXTENTS") != supported.end()) return std::nullopt;
    return measured;
}

FrameInsets WindowPlace::frameForPlace(bool normal, uint32_t dpi) {
    if (const std::optional<FrameInsets> drawn = drawnFrame(normal)) {
        noteDrawnFrame(*drawn, std::nullopt);
        return *drawn;
    }
    return display_.frameInsets(dpi);
}

void WindowPlace::noteDrawnFrame(const FrameInsets& drawn, std::optional<bool> placesFrame) {
    // How the manager places windows is known from their showing alone; kept while it is the same.
    const bool same = keptFrame_ && keptFrame_->manager == managerName_;
    const bool places = placesFrame.value_or(same && keptFrame_->placesFrame);
    if (same && keptFrame_->insets == drawn && keptFrame_->placesFrame == places) return;
    keptFrame_ = KeptFrame{drawn, places, managerName_};
}

void WindowPlace::noteSize(PixelSize size, uint32_t dpi, bool free) {
    // Not what full screen, the live wallpaper, a maximised window or the program's own moves give
    // it, nor what the manager says while the window is on its way to its place.
    if (!free || placing()) return;
    if (ownSize_ && ownSize_->width == size.width && ownSize_->height == size.height) return;
    if (size.width == 0 || size.height == 0) return;
    logicalSize_ = {toLogical(size.width, dpi), toLogical(size.height, dpi)};
    ownSize_.reset();
}

void WindowPlace::learnHowPlaced(const State& state) {
    if (!learnAsked_ || !learnAnswered_) return;
    learnAnswered_ = false;
    if (!state.normal || std::chrono::steady_clock::now() > learnUntil_) {
        learnAsked_.reset();
        return;
    }
    if (state.minimised) return;
    // Shown: what it shows now is where the manager put it (a manager that draws no frame it tells of,
    // a tiling one, leaves the question open, not the window).
    if (display_.isMapped(window_)) learnShown_ = true;
    const std::optional<FrameInsets> frame = drawnFrame(true);
    const std::optional<ScreenRect> client = display_.geometry(window_);
    if (!frame || !client) return; // not framed and shown yet
    // Its own area where it was asked, or its frame's corner there; elsewhere, the manager placed it
    // of its own accord or has not settled it yet.
    const ScreenRect& asked = *learnAsked_;
    const bool areaThere = client->left == asked.left && client->top == asked.top;
    const bool frameThere = client->left == asked.left + frame->left && client->top == asked.top + frame->top;
    if (!areaThere && !frameThere) return;
    learnAsked_.reset();
    noteDrawnFrame(*frame, !areaThere);
}

std::optional<ScreenRect> WindowPlace::settlePlace(const State& state) {
    if (!placing() || !answered_) return std::nullopt;
    if (!state.normal) {
        wanted_.reset();
        return std::nullopt;
    }
    // What the manager has done by now, the frame as it draws it now.
    const std::optional<FrameInsets> frame = drawnFrame(true);
    const std::optional<ScreenRect> client = display_.geometry(window_);
    // Not framed and shown yet, or still at full screen's area (the manager has taken the state
    // off, and not yet given the window its place): a later answer is waited for.
    bool halfway = !frame || !client || state.minimised;
    if (!halfway && !configured_) {
        const std::vector<Monitor> monitors = listMonitors(display_);
        halfway = *client == monitorsUnion(monitors) ||
                  std::any_of(monitors.begin(), monitors.end(), [&](const Monitor& m) { return m.monitorRect == *client; });
    }
    if (halfway) {
        answered_ = configured_ = false;
        return std::nullopt;
    }
    const ScreenRect outer = windowRectOf(*client, *frame);
    const ScreenRect want = *wanted_;
    const bool unmoved = before_ == client; // since the last request
    bool done = outer == want || tries_ >= kPlaceTries;
    if (!done && unmoved) {
        // Not moved, though the manager has configured it since: the manager keeps it there once
        // the same request, sent again after that, leaves it there too (what came first may have
        // told of what it did before the request).
        if (!configured_) {
            answered_ = false;
            return std::nullopt;
        }
        done = repeated_;
    }
    if (done) {
        wanted_.reset();
        return client;
    }
    // Moved by what is still off, from what was asked (or from where the manager put it of its
    // own): managers that place the frame, not the window, where they are asked come there as well
    // as those that keep the window's own place. The size asked is the area the wanted rectangle
    // holds inside the frame drawn, whatever the window was made or held at meanwhile. A manager
    // may place a window it shows otherwise than one it is asked to move: the first move after the
    // showing asks for the area itself, as the program's own moves do; but a manager that put the
    // frame's corner where the window was shown (Window Maker) puts the frame, less its top, where
    // a window is asked to move, its side's border left out: the area comes that border's width
    // right of and below where it was asked.
    const ScreenRect from = asked_.value_or(*client);
    const ScreenRect area = clientRectOf(want, *frame);
    ScreenRect ask = from;
    if (!unmoved && askedByShowing_) {
        const int32_t border =
            keptFrame_ && keptFrame_->manager == managerName_ && keptFrame_->placesFrame ? frame->left : 0;
        ask = {area.left - border, area.top - border, area.right - border, area.bottom - border};
    } else if (!unmoved) {
        ask.left = from.left + want.left - outer.left;
        ask.top = from.top + want.top - outer.top;
        ask.right = int32_t(ask.left + area.width());
        ask.bottom = int32_t(ask.top + area.height());
    }
    if (ask.empty()) {
        wanted_.reset();
        return std::nullopt;
    }
    repeated_ = unmoved;
    askedByShowing_ = false;
    asked_ = ask;
    before_ = client;
    ++tries_;
    learnAsked_.reset(); // where it comes now tells of the move, not of its showing
    display_.moveResize(window_, ask);
    awaitAnswer(display_.requestMark());
    return std::nullopt;
}

} // namespace orv::win
