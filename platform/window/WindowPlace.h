#pragma once
// The normal window's place step: the rectangle it is wished at, the requests that ask it there and
// the window manager's answers to them, how the manager places a window it is asked to show (its
// area or its frame's corner where asked), the frame the manager draws (and the one kept from the
// last run, trusted only when it can belong to the kept window), and the window's logical size.
// The window owns one and calls it: when it is made, as events of the main window come, once the
// events received are taken, and when the program moves the window itself. Main thread.

#include "platform/window/DisplayServer.h"
#include "platform/window/WindowFitting.h"
#include "platform/window/WindowPlacement.h"
#include "render/PixelSize.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orv::win {

// Moves of the normal window onto the place it was given, after the manager framed it, and the time
// the manager has to answer the last one (a bound for a manager that never does, not a wait).
inline constexpr uint32_t kPlaceTries = 6;
inline constexpr std::chrono::seconds kPlaceSettleTime{30};
// The widest side of a frame any window manager draws, in logical pixels (96 DPI): a kept frame
// with a wider side was never drawn, and counts for nothing.
inline constexpr int32_t kWidestFrameSide = 160;

// Whether a kept frame can belong to the kept window rectangle `kept` taken at `dpi` (empty: none
// kept) on these monitors: no side negative or wider than any frame drawn, and an area left inside
// the rectangle that lies on the monitor the rectangle is on.
bool frameCanBelong(const FrameInsets& frame, const ScreenRect& kept, uint32_t dpi, std::span<const Monitor> monitors);

class WindowPlace {
public:
    using DisplayServer = detail::DisplayServer;
    using WindowId = detail::WindowId;

    // `window`: the window's main window as it stands (0 once lost, another once made again).
    WindowPlace(DisplayServer& display, const WindowId& window) : display_(display), window_(window) {}

    // Where a window made now goes, as `begin` chooses it: the outer rectangle (empty without
    // monitors), its DPI and logical size, and the area the window is made with.
    struct Start {
        StartRect start;
        ScreenRect area;
    };
    // Before the window is made: the manager's name, the kept frame judged (one that cannot belong
    // to the kept window is dropped) and, when it is the manager's, assumed; the start rectangle
    // and the area to make the window with.
    Start begin(const WindowPlacement& kept, std::span<const Monitor> monitors);
    // The window made with `start.area` was shown; `shown` the mark of that request. A kept place
    // is then made exact once the manager has framed it, and how the manager placed it is learnt.
    void shown(const WindowPlacement& kept, const Start& start, uint32_t shown);

    // What the window is doing, as the place step needs it: whether it is the normal window (made,
    // neither full screen nor behind the icons nor out of sight), and minimised.
    struct State {
        bool normal = false;
        bool minimised = false;
    };

    // Notes an event of the main window's that may be the manager's answer to the last request.
    void noteAnswer(const detail::DisplayEvent& event);
    // Once the events received are taken: what the manager's answers tell. Gives the window's area
    // when the window came to rest at its place now.
    std::optional<ScreenRect> settle(const State& state);

    // The normal window was put where its outer rectangle is `outer`, its area asked as `area` with
    // a frame not yet drawn (none: the manager puts it back itself, leaving its full screen): once
    // the manager has framed it, the window is moved until the drawn frame lies exactly there, each
    // move made from the manager's answer to the last (a few tries, while the manager moves it).
    // `asked` is the mark of the request the manager answers, taken as it was sent: a busy program
    // may send others before it gets here, and the manager may have answered in between.
    void ask(const ScreenRect& outer, const std::optional<ScreenRect>& area, uint32_t asked);
    // Moves the normal window onto `outer` (frame included), made exact once the manager answers.
    void askOwn(const ScreenRect& outer, const FrameInsets& insets);
    // The program moved the window itself (full screen, the wallpaper, a default place): where the
    // window comes now tells nothing of how the manager shows windows, and its size is its own.
    void movedByProgram(PixelSize size);

    // Whether the window is still on its way to the place it was given (the wish lapses in time).
    bool placing();
    // The outer rectangle wished while placing; none otherwise.
    std::optional<ScreenRect> wanted();
    // Whether the window is on its way to a place or size it was given, or waits for the manager's
    // first showing of it: what it shows meanwhile is not where it stays.
    bool settling();

    // The frame the window manager really draws around the normal window: from _NET_FRAME_EXTENTS,
    // else from the frame window that holds it; none before the manager has framed and shown it,
    // and while it is maximised or full screen (its frame is not a normal window's then).
    std::optional<FrameInsets> drawnFrame(bool normal);
    // The frame the window's outer rectangle is worked out with: the drawn one (kept), else the one
    // the manager says an ordinary window gets (or a guess, before anything is known), at `dpi`.
    FrameInsets frameForPlace(bool normal, uint32_t dpi);
    // The frame to keep for the next start, under the manager's name.
    const std::optional<KeptFrame>& keptFrame() const { return keptFrame_; }
    const std::string& managerName() const { return managerName_; }

    // The normal window's client area at 96 DPI, as the user last sized it: what it keeps on a
    // monitor of another DPI, however the monitor it is on made it smaller meanwhile.
    const LogicalSize& logicalSize() const { return logicalSize_; }
    void resetLogicalSize() { logicalSize_ = LogicalSize{}; }
    // A size the window took, at `dpi`, that the program did not ask becomes its logical size;
    // `free`: the window is its normal self (not full screen, maximised or minimised).
    void noteSize(PixelSize size, uint32_t dpi, bool free);

private:
    void awaitAnswer(uint32_t asked);
    // Keeps a frame the manager drew, and how it places windows when that was seen (else as kept of it).
    void noteDrawnFrame(const FrameInsets& drawn, std::optional<bool> placesFrame);
    // Whether the manager showed the window with its own area, or its frame's corner, where asked.
    void learnHowPlaced(const State& state);
    std::optional<ScreenRect> settlePlace(const State& state);

    DisplayServer& display_;
    const WindowId& window_;
    bool managedAtStart_ = false; // a window manager ran when the window was made
    // The outer rectangle wanted; the area last asked for (none: where the manager put it of its
    // own); the area it had then (none before the first answer); the requests sent until then;
    // whether the manager has answered since (`configured_`: configured it); whether the last request
    // was the one before sent again; the tries, and the time the wish lapses without an answer.
    std::optional<ScreenRect> wanted_;
    std::optional<ScreenRect> asked_;
    std::optional<ScreenRect> before_;
    uint32_t mark_ = 0;
    bool answered_ = false, configured_ = false, repeated_ = false;
    bool askedByShowing_ = false; // the area was asked by showing the window, not by a move
    uint32_t tries_ = 0;
    std::chrono::steady_clock::time_point until_;
    // The window manager's name, and the frame it drew around the normal window (as the settings
    // kept it, until one is seen): what the placement keeps for the next start.
    std::string managerName_;
    std::optional<KeptFrame> keptFrame_;
    // How the manager placed the window it was first asked to show, `learnAsked_` its area then (none
    // once known, or once the program moves it); the requests sent until then; whether it has
    // answered since; whether it has framed and shown the window since; and the time the question
    // lapses.
    std::optional<ScreenRect> learnAsked_;
    uint32_t learnMark_ = 0;
    bool learnAnswered_ = false, learnShown_ = false;
    std::chrono::steady_clock::time_point learnUntil_;
    LogicalSize logicalSize_;
    // The size the program last asked of the window itself, which leaves the logical size as it is.
    std::optional<PixelSize> ownSize_;
};

} // namespace orv::win
