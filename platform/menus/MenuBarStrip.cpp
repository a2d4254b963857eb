/*
 * Draws a menu bar into a child window and tells which name lies under a point. make() creates the
 * window, layout() places it and shows or hides it, and paint() renders the names in memory with
 * cairo and pango and sends the pixels to the display. Painting also records the names' edges in
 * lefts_, which menuAt() and openingPoint() read, so their answers match what was last painted.
 */
#include "platform/menus/MenuBarStrip.h"

#include "platform/companions/Painting.h"
#include "platform/text/Utf.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>

namespace orv::win::detail {
namespace {

constexpr int kPad = 8; // around each name, 96 DPI pixels

// The label as pango markup: '&' underlines the next character, "&&" is one ampersand.
std::string markupOf(const std::u16string& label) {
    const std::string text = toUtf8(label);
    std::string out, plain;
    // Escapes the text gathered so far, so that '<' or '&' in a name is not read as markup.
    auto flush = [&] {
        gchar* escaped = g_markup_escape_text(plain.data(), gssize(plain.size()));
        out += escaped;
        g_free(escaped);
        plain.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        // Tested before the single '&', which would otherwise underline the second ampersand. A
        // lone '&' at the end reaches the last branch and is shown.
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
            plain += '&';
            ++i;
        } else if (text[i] == '&' && i + 1 < text.size()) {
            flush();
            plain += text[++i];
            out += "<u>";
            flush();
            out += "</u>";
        } else {
            plain += text[i];
        }
    }
    flush();
    return out;
}

// The caller owns the layout and releases it with g_object_unref(). The size is absolute, so font
// resolution does not change it.
PangoLayout* layoutOf(cairo_t* cr, const std::u16string& label, int pixels) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_markup(layout, markupOf(label).c_str(), -1);
    return layout;
}

} // namespace

void MenuBarStrip::make(WindowId owner, std::vector<std::u16string> labels) {
    release();
    labels_ = std::move(labels);
    WindowSpec spec;
    spec.className = "OrvaneMenuBar";
    spec.rect = {0, 0, 1, 1};
    spec.parent = owner;
    uint32_t error = 0;
    window = display_.createWindow(spec, error);
}

void MenuBarStrip::release() {
    if (window) display_.destroyWindow(window);
    window = 0;
    shown = false;
}

void MenuBarStrip::layout(const CompanionPlace& place, bool wanted) {
    if (!window) return;
    const bool may = wanted && place.owner && place.client && !place.minimised && !place.ending && !place.outOfSight &&
                     !place.hostWindow && place.client->width() > 0 && place.client->height() > 0;
    if (!may) {
        if (shown) display_.unmapWindow(window);
        shown = false;
        return;
    }
    dpi_ = place.dpi;
    const ScreenRect& c = *place.client;
    const int height = std::min<int>(scaled(24, dpi_), int(c.height()));
    const ScreenRect now{c.left, c.top, c.right, c.top + height};
    // Compared before `rect` and `shown` change below. A strip that only moved keeps its pixels
    // and is not painted again.
    const bool stale = !shown || now.width() != rect.width() || now.height() != rect.height();
    rect = now;
    // At the main window's top-left corner, in its coordinates.
    display_.moveResize(window, {0, 0, int32_t(now.width()), height});
    if (!shown) display_.mapWindow(window);
    shown = true;
    if (stale) paint(window);
}

bool MenuBarStrip::paint(WindowId w) {
    if (!w || w != window) return false;
    // The strip's own event, but nothing to draw: layout() paints when it shows the strip.
    if (!shown) return true;
    const auto width = static_cast<uint32_t>(rect.width()), height = static_cast<uint32_t>(rect.height());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.976, 0.976, 0.976);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.86, 0.86, 0.86);
    cairo_rectangle(cr, 0, height - 1.0, width, 1);
    cairo_fill(cr);
    const int pad = scaled(kPad, dpi_);
    int x = 0;
    lefts_.clear();
    for (size_t i = 0; i < labels_.size(); ++i) {
        // Each name takes its width plus the padding on both sides: widths 30 and 50 with padding
        // 8 give 0, 46 and, after the loop, 112.
        lefts_.push_back(x);
        PangoLayout* layout = layoutOf(cr, labels_[i], scaled(12, dpi_));
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        // The open menu's name in the menus' highlight, so that it shows which one Left and Right
        // move from.
        const bool open = int(i) == open_;
        if (open) {
            cairo_set_source_rgb(cr, kMenuHighlight.r, kMenuHighlight.g, kMenuHighlight.b);
            cairo_rectangle(cr, x, 0, w + 2 * pad, height - 1.0);
            cairo_fill(cr);
        }
        const Colour ink = open ? kMenuHighlightInk : Colour{0.08, 0.08, 0.08};
        cairo_set_source_rgb(cr, ink.r, ink.g, ink.b);
        cairo_move_to(cr, x + pad, (int(height) - h) / 2);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        x += w + 2 * pad;
    }
    lefts_.push_back(x);
    cairo_surface_flush(surface);
    std::vector<uint32_t> pixels(size_t(width) * height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // cairo may pad its rows, so they are copied one by one into the packed buffer.
    for (uint32_t row = 0; row < height; ++row)
        std::memcpy(pixels.data() + size_t(row) * width, data + size_t(row) * size_t(stride), size_t(width) * 4);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    display_.putImage(window, width, height, pixels);
    return true;
}

void MenuBarStrip::setOpenMenu(int index) {
    if (index == open_) return;
    open_ = index;
    // Draws nothing without a shown window; open_ is kept for the next painting.
    paint(window);
}

int MenuBarStrip::menuAt(int x) const {
    // A name owns its left edge but not its right: with edges 0, 46 and 112, x = 46 gives 1 and x
    // = 112 gives -1. Before the first painting the list is empty, which also gives -1.
    for (size_t i = 0; i + 1 < lefts_.size(); ++i)
        if (x >= lefts_[i] && x < lefts_[i + 1]) return int(i);
    return -1;
}

std::array<int32_t, 2> MenuBarStrip::openingPoint(size_t index) const {
    // An index past the list falls back to the strip's left edge.
    const int left = index < lefts_.size() ? lefts_[index] : 0;
    return {rect.left + left, rect.bottom};
}

} // namespace orv::win::detail
