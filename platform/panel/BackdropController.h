#pragma once
// The controls panel: the small top-level window (class "OrvaneControls") through which the user
// reaches the program while its picture is the desktop's live wallpaper. It owns no state of the
// application: everything it shows comes from the application's menu list (PanelModel), a click
// sends the clicked entry's command id back and a key press is handed back as a key. It rebuilds
// its model at most twice a second while shown, and at once after the user's own clicks and keys.
//
// The window made here: bottom-right in the work area of the primary monitor (or where it was
// last closed, while that still lies on a monitor), 340 pixels wide at 96 DPI and as high as the
// work area allows; the window manager moves it and sizes it between the least height and the
// work area's height, the width fixed. Dragging the caption and edges is the window manager's
// work here (`dragWindowRect` holds the rule for windows that drag themselves).
//
// Threads: main thread only, like the window that owns it: the callbacks, `refresh` from the
// window's pump and `handleEvent` for the panel window's events.

#include "platform/menus/Menus.h"
#include "platform/panel/PanelLayout.h"
#include "platform/panel/PanelModel.h"
#include "platform/panel/PanelPainting.h"
#include "platform/panel/PanelPalette.h"
#include "platform/window/DisplayServer.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv::win {

inline constexpr const char* kPanelClass = "OrvaneControls";

class BackdropController {
public:
    using EntriesCallback = std::function<std::vector<MenuEntry>()>;
    using CommandCallback = std::function<void(uint32_t id)>;
    using KeyCallback = std::function<void(uint32_t virtualKey, bool system, bool control)>;

    // Makes no window; the palette starts light, the DPI at 96.
    BackdropController(detail::DisplayServer& display, EntriesCallback entries, CommandCallback command,
                       KeyCallback key, std::string title, std::string appName);
    ~BackdropController();
    BackdropController(const BackdropController&) = delete;
    BackdropController& operator=(const BackdropController&) = delete;

    // Makes the window when there is none, rebuilds the model and brings the window to the front.
    void show();
    // Destroys the window, remembering where it was unless it is minimised.
    void close();
    // Rebuilds the model when it is due (see the header); nothing while hidden or minimised.
    void refresh();
    // Rebuilds the model now and takes it when it changed.
    void update();
    // Runs one of the display's events when it is the panel window's; false otherwise.
    bool handleEvent(const detail::DisplayEvent& event);

    // Seams for tests: the desktop's theme (null: read from the display) and the clock in
    // seconds (null: the steady clock). Set before the window is made.
    std::function<PanelTheme()> themeSource;
    std::function<double()> clock;

    // What the panel holds, for the window and for tests.
    detail::WindowId window() const { return window_; }
    bool visible() const { return window_ && visible_ && !minimised_; }
    const PanelModel& model() const { return model_; }
    const PanelLayout& layout() const { return layout_; }
    const PanelPalette& palette() const { return palette_; }
    const PanelFonts& fonts() const { return fonts_; }
    int32_t scroll() const { return scroll_; }
    PanelHit hover() const { return hover_; }
    PanelHit pressed() const { return pressed_; }
    uint32_t dpi() const { return dpi_; }
    std::optional<ScreenRect> rememberedRect() const { return remembered_; }
    // The window's outer size for a client size at the panel's DPI.
    std::pair<int32_t, int32_t> windowSizeForClient(int32_t width, int32_t height) const;

private:
    bool createWindow();
    void applyTheme();
    void makeFonts();
    void layOut();
    void setScroll(int32_t offset);
    void invalidate() { paintPending_ = true; }
    void paint();
    void hide();
    double now() const;
    PanelHit hitAt(int32_t x, int32_t y) const;
    void hoverAtPointer();
    void onButtonPress(const detail::DisplayEvent& e);
    void onButtonRelease(const detail::DisplayEvent& e);
    void onMotion(const detail::DisplayEvent& e);
    void onWheel(int32_t delta);
    void onKey(const detail::DisplayEvent& e);
    void onConfigured(const ScreenRect& client);
    void mouseLeft();

    detail::DisplayServer& display_;
    detail::WindowId window_ = 0;
    EntriesCallback entries_;
    CommandCallback command_;
    KeyCallback key_;
    std::string title_;
    std::string appName_;
    PanelModel model_;
    PanelLayout layout_;
    PanelPalette palette_;
    int32_t scroll_ = 0;
    PanelHit hover_;
    PanelHit pressed_;
    bool thumbDrag_ = false;
    int32_t thumbStartY_ = 0;
    int32_t thumbStartScroll_ = 0;
    bool tracked_ = false; // the mouse is inside the window
    int32_t pointerX_ = 0, pointerY_ = 0; // its last client position
    bool dirty_ = false;
    double lastBuild_ = 0;
    uint32_t dpi_ = 96;
    std::optional<ScreenRect> remembered_; // the window's outer rectangle when last closed
    PanelFonts fonts_;
    ScreenRect client_;     // the window's area in screen pixels, as last configured
    bool visible_ = false;  // shown, not hidden by the close box or Esc
    bool minimised_ = false;
    bool paintPending_ = false;
    // The client width and the heights the user may drag it between.
    uint32_t width_ = 0, leastHeight_ = 0, greatestHeight_ = 0;
};

} // namespace orv::win
