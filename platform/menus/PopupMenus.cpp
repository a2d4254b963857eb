// Menus as popup windows: each open level is a window the window manager leaves alone, painted
// with cairo and pango, with a modal loop over the display's events. The menu holds the pointer
// and the keyboard while it is open, so keys reach it wherever the focus is and a click anywhere
// else, on another program's window or the desktop too, cancels it. Up and Down move the
// highlight, Right or Return opens a nested menu, Left or Escape closes one, Return or a click
// chooses; a nested menu also opens when the pointer rests on its row. A menu opened from the bar
// gives way to a neighbour's when the pointer moves onto another name, or at Left and Right.

#include "platform/companions/Painting.h"
#include "platform/menus/MenuTracker.h"
#include "platform/text/Utf.h"
#include "platform/window/SessionEndSignals.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace orv::win {
namespace {

using detail::DisplayEvent;
using detail::EventKind;
using detail::WindowId;

constexpr int kRowHeight = 24;
constexpr int kSeparatorHeight = 9;
constexpr int kCheckColumn = 28;
constexpr int kShortcutGap = 32;
constexpr int kRightPad = 24;
constexpr int kFontPixels = 15;
// How long the pointer rests on a nested menu's row before the menu opens.
constexpr uint32_t kRestMs = 400;

// Keysyms the loop answers.
constexpr uint32_t kUp = 0xFF52, kDown = 0xFF54, kLeft = 0xFF51, kRight = 0xFF53, kReturn = 0xFF0D,
                   kEnter = 0xFF8D, kEscape = 0xFF1B;

struct LabelParts {
    std::string markup;   // the name with its access key underlined
    std::string shortcut; // after the tab
};

// The label as shown: "&&" is one ampersand, '&' before a character underlines it.
LabelParts splitLabel(const std::u16string& label) {
    const std::string text = toUtf8(label);
    LabelParts parts;
    std::string name;
    std::string* into = &name;
    bool underlineNext = false;
    std::string plain;
    auto flush = [&] {
        if (plain.empty()) return;
        gchar* escaped = g_markup_escape_text(plain.data(), gssize(plain.size()));
        name += escaped;
        g_free(escaped);
        plain.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (into == &name && c == '\t') {
            flush();
            into = &parts.shortcut;
            continue;
        }
        if (into == &parts.shortcut) {
            parts.shortcut += c;
            continue;
        }
        if (c == '&' && i + 1 < text.size() && text[i + 1] == '&') {
            plain += '&';
            ++i;
        } else if (c == '&') {
            underlineNext = true;
        } else if (underlineNext) {
            flush();
            name += "<u>";
            plain += c;
            flush();
            name += "</u>";
            underlineNext = false;
        } else {
            plain += c;
        }
    }
    flush();
    parts.markup = name;
    return parts;
}

PangoLayout* layoutFor(cairo_t* cr, const std::string& text, bool markup) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font, kFontPixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    if (markup)
        pango_layout_set_markup(layout, text.c_str(), -1);
    else
        pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

int textWidth(cairo_t* cr, const std::string& text, bool markup) {
    PangoLayout* layout = layoutFor(cr, text, markup);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return w;
}

struct Level {
    const Menu* menu = nullptr;
    WindowId window = 0;
    ScreenRect rect;
    int hot = -1;
    std::vector<int> tops; // each item's top, and the menu's inner height last
};

bool selectable(const Menu::Item& item) { return item.type != Menu::Item::Type::separator && !item.grayed; }

class PopupTracker final : public MenuTracker {
public:
    explicit PopupTracker(detail::DisplayServer& display) : display_(display) {}

    uint32_t track(const Menu& menu, int32_t x, int32_t y, WindowId owner) override {
        bar_ = std::exchange(nextBar_, {});
        barMove_.reset();
        if (menu.items.empty()) return 0;
        levels_.clear();
        deferred_.clear();
        resting_ = -1;
        open(menu, x, y);
        const bool grabbed = !levels_.empty() && display_.grabInput(levels_.front().window);
        uint32_t chosen = 0;
        bool done = false;
        while (!done && !levels_.empty()) {
            // The session's end cancels the menu; the window hears of it when the menu is gone.
            if (detail::SessionEndSignals::pending()) break;
            std::optional<DisplayEvent> event = display_.nextEvent();
            if (!event) {
                // A menu whose window or display went away has nobody to answer.
                if (owner && !display_.exists(owner)) break;
                const int wake[] = {detail::SessionEndSignals::fd()};
                if (resting_ < 0) {
                    display_.wait(250, wake);
                    continue;
                }
                // The pointer rests on a nested menu's row: it opens unless the pointer moves on.
                display_.wait(kRestMs, wake);
                const int row = std::exchange(resting_, -1);
                if (std::optional<DisplayEvent> next = display_.nextEvent())
                    done = handle(*next, chosen);
                else if (row == levels_.back().hot)
                    done = activate(levels_.back(), chosen);
                continue;
            }
            done = handle(*event, chosen);
        }
        if (grabbed) display_.releaseInput();
        while (!levels_.empty()) close();
        return chosen;
    }

    std::vector<DisplayEvent> takeDeferred() override { return std::exchange(deferred_, {}); }
    void openFromBar(Bar bar) override { nextBar_ = std::move(bar); }
    std::optional<size_t> takeBarMove() override { return std::exchange(barMove_, std::nullopt); }

private:
    bool ours(WindowId window) const {
        return std::any_of(levels_.begin(), levels_.end(), [&](const Level& l) { return l.window == window; });
    }

    void open(const Menu& menu, int32_t x, int32_t y, std::optional<int32_t> parentLeft = std::nullopt) {
        Level level;
        level.menu = &menu;
        // Measure on a scratch surface.
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        cairo_t* cr = cairo_create(scratch);
        int nameWidth = 0, shortcutWidth = 0, top = 2;
        for (const Menu::Item& item : menu.items) {
            level.tops.push_back(top);
            if (item.type == Menu::Item::Type::separator) {
                top += kSeparatorHeight;
                continue;
            }
            const LabelParts parts = splitLabel(item.label);
            nameWidth = std::max(nameWidth, textWidth(cr, parts.markup, true));
            shortcutWidth = std::max(shortcutWidth, textWidth(cr, parts.shortcut, false));
            top += kRowHeight;
        }
        level.tops.push_back(top);
        cairo_destroy(cr);
        cairo_surface_destroy(scratch);
        const int width = kCheckColumn + nameWidth + (shortcutWidth ? kShortcutGap + shortcutWidth : 0) + kRightPad;
        level.rect = placeMenuLevel({x, y, x + std::max(width, 120), y + top + 2}, parentLeft, display_.monitors());
        detail::WindowSpec spec;
        spec.className = "OrvaneMenu";
        spec.rect = level.rect;
        spec.overrideRedirect = true;
        uint32_t error = 0;
        level.window = display_.createWindow(spec, error);
        if (!level.window) return;
        display_.mapWindow(level.window);
        display_.restack(level.window, 0, detail::StackMode::Top);
        levels_.push_back(std::move(level));
        paint(levels_.back());
    }

    void close() {
        display_.destroyWindow(levels_.back().window);
        levels_.pop_back();
    }

    void paint(const Level& level) {
        const auto width = static_cast<uint32_t>(level.rect.width()), height = static_cast<uint32_t>(level.rect.height());
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height));
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.976, 0.976, 0.976);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.62, 0.62, 0.62);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
        cairo_stroke(cr);
        for (size_t i = 0; i < level.menu->items.size(); ++i) {
            const Menu::Item& item = level.menu->items[i];
            const int top = level.tops[i];
            if (item.type == Menu::Item::Type::separator) {
                cairo_set_source_rgb(cr, 0.84, 0.84, 0.84);
                cairo_rectangle(cr, kCheckColumn, top + kSeparatorHeight / 2, width - kCheckColumn - 4, 1);
                cairo_fill(cr);
                continue;
            }
            const bool hot = int(i) == level.hot;
            if (hot) {
                const detail::Colour fill = item.grayed ? detail::Colour{0.88, 0.88, 0.88} : detail::kMenuHighlight;
                cairo_set_source_rgb(cr, fill.r, fill.g, fill.b);
                cairo_rectangle(cr, 2, top, width - 4, kRowHeight);
                cairo_fill(cr);
            }
            const detail::Colour ink = item.grayed ? detail::rgb(160, 160, 160)
                                       : hot       ? detail::kMenuHighlightInk
                                                   : detail::rgb(20, 20, 20);
            cairo_set_source_rgb(cr, ink.r, ink.g, ink.b);
            if (item.checked) {
                cairo_set_line_width(cr, 2);
                cairo_move_to(cr, 8, top + 12);
                cairo_line_to(cr, 12, top + 16);
                cairo_line_to(cr, 19, top + 7);
                cairo_stroke(cr);
            }
            const LabelParts parts = splitLabel(item.label);
            PangoLayout* name = layoutFor(cr, parts.markup, true);
            int w = 0, h = 0;
            pango_layout_get_pixel_size(name, &w, &h);
            cairo_move_to(cr, kCheckColumn, top + (kRowHeight - h) / 2);
            pango_cairo_show_layout(cr, name);
            g_object_unref(name);
            if (!parts.shortcut.empty()) {
                PangoLayout* shortcut = layoutFor(cr, parts.shortcut, false);
                pango_layout_get_pixel_size(shortcut, &w, &h);
                cairo_move_to(cr, double(width) - kRightPad - w, top + (kRowHeight - h) / 2);
                pango_cairo_show_layout(cr, shortcut);
                g_object_unref(shortcut);
            }
            if (item.type == Menu::Item::Type::popup) { // the arrow of a nested menu
                const double ax = width - 14, ay = top + kRowHeight / 2.0;
                cairo_move_to(cr, ax, ay - 4);
                cairo_line_to(cr, ax + 4, ay);
                cairo_line_to(cr, ax, ay + 4);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
        }
        cairo_surface_flush(surface);
        std::vector<uint32_t> pixels(size_t(width) * height);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(pixels.data() + size_t(row) * width, data + size_t(row) * size_t(stride), size_t(width) * 4);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        display_.putImage(level.window, width, height, pixels);
    }

    int rowAt(const Level& level, int y) const {
        for (size_t i = 0; i < level.menu->items.size(); ++i)
            if (y >= level.tops[i] && y < level.tops[i + 1]) return int(i);
        return -1;
    }

    void moveHot(int step) {
        Level& level = levels_.back();
        const int count = int(level.menu->items.size());
        int at = level.hot;
        for (int tries = 0; tries < count; ++tries) {
            at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
            if (level.menu->items[size_t(at)].type != Menu::Item::Type::separator) break;
        }
        level.hot = at;
        paint(level);
    }

    // Opens the nested menu or chooses the item at the deepest level's highlight; true when done.
    bool activate(Level& level, uint32_t& chosen) {
        if (level.hot < 0) return false;
        const Menu::Item& item = level.menu->items[size_t(level.hot)];
        if (!selectable(item)) return false;
        if (item.type == Menu::Item::Type::popup) {
            if (item.popup && !item.popup->items.empty())
                open(*item.popup, level.rect.right - 2, level.rect.top + level.tops[size_t(level.hot)], level.rect.left);
            return false;
        }
        chosen = item.id;
        return true;
    }

    bool handle(const DisplayEvent& event, uint32_t& chosen) {
        switch (event.kind) {
        case EventKind::KeyPress:
            switch (event.keysym) {
            case kUp: moveHot(-1); return false;
            case kDown: moveHot(1); return false;
            case kRight: {
                Level& level = levels_.back();
                if (level.hot >= 0 && level.menu->items[size_t(level.hot)].type == Menu::Item::Type::popup)
                    return activate(level, chosen);
                return moveAlongBar(1);
            }
            case kReturn:
            case kEnter: return activate(levels_.back(), chosen);
            case kLeft:
                if (levels_.size() > 1) {
                    close();
                    return false;
                }
                return moveAlongBar(-1);
            case kEscape:
                close();
                return levels_.empty();
            default: return false;
            }
        case EventKind::PointerMotion:
        case EventKind::ButtonPress: {
            const bool press = event.kind == EventKind::ButtonPress;
            if (bar_.strip && event.window == bar_.strip && bar_.menuAt) {
                // Another name on the bar opens its menu; a click on the open menu's name closes it.
                const int at = bar_.menuAt(event.x);
                if (at >= 0 && size_t(at) != bar_.index) {
                    barMove_ = size_t(at);
                    return true;
                }
                return press;
            }
            for (size_t k = 0; k < levels_.size(); ++k) {
                Level& level = levels_[k];
                if (level.window != event.window) continue;
                // Held input reports the pointer outside every menu relative to the first level.
                if (event.x < 0 || event.y < 0 || event.x >= level.rect.width() || event.y >= level.rect.height()) break;
                const int row = rowAt(level, event.y);
                if (row != level.hot) {
                    while (levels_.size() > k + 1) close(); // another row of an outer level closes the inner ones
                    level.hot = row;
                    paint(level);
                }
                const bool deepest = levels_.size() == k + 1;
                if (press) return deepest && activate(level, chosen);
                resting_ = deepest && row >= 0 && level.menu->items[size_t(row)].type == Menu::Item::Type::popup &&
                                   selectable(level.menu->items[size_t(row)])
                               ? row
                               : -1;
                return false;
            }
            return press; // a click elsewhere cancels
        }
        case EventKind::Exposed:
            for (const Level& level : levels_)
                if (level.window == event.window) paint(level);
            if (!ours(event.window)) deferred_.push_back(event);
            return false;
        case EventKind::KeyRelease: return false;
        default:
            // Moves, sizes, posted messages and the like are the window's, after the menu.
            if (!ours(event.window)) deferred_.push_back(event);
            return false;
        }
    }

    // Leaves the menu for the bar's next name (`step` 1) or the one before (-1); false off the bar.
    bool moveAlongBar(int step) {
        if (!bar_.strip || bar_.count < 2) return false;
        barMove_ = (bar_.index + size_t(int(bar_.count) + step)) % bar_.count;
        return true;
    }

    detail::DisplayServer& display_;
    std::vector<Level> levels_;
    std::vector<DisplayEvent> deferred_;
    Bar nextBar_, bar_;
    std::optional<size_t> barMove_;
    int resting_ = -1; // the deepest level's nested-menu row the pointer rests on, or -1
};

} // namespace

ScreenRect placeMenuLevel(const ScreenRect& wanted, std::optional<int32_t> parentLeft,
                          std::span<const Monitor> monitors) {
    for (const Monitor& m : monitors) {
        const ScreenRect& a = m.monitorRect;
        if (wanted.left < a.left || wanted.left >= a.right || wanted.top < a.top || wanted.top >= a.bottom) continue;
        const int32_t width = wanted.width(), height = wanted.height();
        int32_t x = wanted.left;
        if (x + width > a.right) {
            // Over its parent it would hide the items it came from: open on the other side.
            const int32_t leftOfParent = parentLeft ? *parentLeft + 2 - width : a.left - 1;
            x = leftOfParent >= a.left ? leftOfParent : std::max(a.left, a.right - width);
        }
        const int32_t y = std::max(a.top, wanted.top - std::max<int32_t>(0, wanted.bottom - a.bottom));
        return {x, y, x + width, y + height};
    }
    return wanted;
}

std::unique_ptr<MenuTracker> makePopupTracker(detail::DisplayServer& display) {
    return std::make_unique<PopupTracker>(display);
}

} // namespace orv::win
