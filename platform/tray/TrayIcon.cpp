#include "platform/tray/TrayIcon.h"

#include "platform/companions/Painting.h"

#include <algorithm>
#include <cstring>

namespace orv::win::detail {
namespace {

constexpr uint32_t kRequestDock = 0;
constexpr uint32_t kXembedMapped = 1;
constexpr uint32_t kIconSide = 22;      // when the tray names no size of its own
constexpr uint32_t kLeastIconSide = 16;  // below this the emblem cannot be made out
constexpr uint32_t kLargestIconSide = 128;

} // namespace

std::string trayWindowTitle(std::string_view appName) { return appName.empty() ? "Orvane" : std::string(appName); }

TrayIcon::TrayIcon(DisplayServer& display, std::string title) : display_(display), title_(std::move(title)) {}

TrayIcon::~TrayIcon() { remove(); }

uint32_t trayIconSide(DisplayServer& display) {
    const WindowId tray = display.selectionOwner(kTraySelection);
    if (!tray) return kIconSide;
    // The size the tray asks of its icons, where it says one.
    if (const std::optional<Property> size = display.property(tray, "_NET_SYSTEM_TRAY_ICON_SIZE");
        size && size->format == 32 && size->bytes.size() >= 4) {
        uint32_t side = 0;
        std::memcpy(&side, size->bytes.data(), 4);
        if (side > 0) return std::clamp(side, kLeastIconSide, kLargestIconSide);
    }
    // Else the height of the tray's bar, where the window that owns the tray is that bar; a tray that
    // owns the selection with a hidden window of its own gets the usual size.
    if (const std::optional<ScreenRect> r = display.geometry(tray); r && r->height() >= int32_t(kLeastIconSide))
        return std::min(uint32_t(r->height()), kLargestIconSide);
    return kIconSide;
}

bool TrayIcon::show() {
    if (window_) return true;
    const uint32_t side = trayIconSide(display_);
    WindowSpec spec;
    spec.className = kTrayClass;
    spec.title = title_;
    spec.rect = {0, 0, int32_t(side), int32_t(side)};
    uint32_t error = 0;
    window_ = display_.createWindow(spec, error);
    if (!window_) return false;
    // Mapped by the tray once it is docked.
    Property info{"_XEMBED_INFO", 32, std::vector<uint8_t>(8, 0)};
    const uint32_t words[2] = {0, kXembedMapped};
    std::memcpy(info.bytes.data(), words, sizeof words);
    display_.setProperty(window_, "_XEMBED_INFO", info);
    add();
    return true;
}

void TrayIcon::add() {
    if (!window_) return;
    const WindowId tray = display_.selectionOwner(kTraySelection);
    if (!tray) return; // no tray now; its MANAGER message will bring the icon in
    // Trays size an embedded icon from its size hints, not from the size it was made with; a tray
    // that starts anew may ask for another size.
    const uint32_t side = trayIconSide(display_);
    display_.setMinimumSize(window_, side, side);
    display_.sendClientMessage(tray, tray, "_NET_SYSTEM_TRAY_OPCODE", {0, kRequestDock, window_, 0, 0}, false);
}

void TrayIcon::remove() {
    if (!window_) return;
    // The tray sees its embedded window go and drops the icon.
    display_.destroyWindow(window_);
    window_ = 0;
}

bool isTrayAnnouncement(DisplayServer& display, const DisplayEvent& event) {
    if (event.kind != EventKind::ClientMessage || event.name != "MANAGER" || event.window != display.root())
        return false;
    const WindowId owner = display.selectionOwner(kTraySelection);
    return owner != 0 && owner == event.data[2];
}

TrayIcon::Action TrayIcon::handleEvent(const DisplayEvent& event) {
    if (!window_ || event.window != window_) return Action::none;
    switch (event.kind) {
    case EventKind::ButtonRelease:
        if (event.button == 1) return Action::openPanel;
        if (event.button == 3) return Action::openMenu;
        return Action::none;
    case EventKind::Exposed:
    case EventKind::Configured: paint(); return Action::none;
    case EventKind::Reparented:
        // A tray that ends hands its icons back to the root; keep it out of sight until the next
        // tray docks it.
        if (event.parentWindow == display_.root()) display_.unmapWindow(window_);
        return Action::none;
    case EventKind::Destroyed: window_ = 0; return Action::none;
    default: return Action::none;
    }
}

void TrayIcon::paint() {
    const std::optional<ScreenRect> r = display_.geometry(window_);
    if (!r || r->empty()) return;
    const uint32_t side = uint32_t(std::min(r->width(), r->height()));
    const Image emblem = paintEmblem(side, rgb(32, 32, 36));
    // Centred in the window the tray gave.
    const uint32_t w = uint32_t(r->width()), h = uint32_t(r->height());
    std::vector<uint32_t> pixels(size_t(w) * h, 0x202024);
    const uint32_t x0 = (w - side) / 2, y0 = (h - side) / 2;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) pixels[size_t(y0 + y) * w + x0 + x] = emblem.pixels[size_t(y) * side + x];
    display_.putImage(window_, w, h, pixels);
}

} // namespace orv::win::detail
