/*
 * Draws the whole panel into an image, from a layout that already holds all rectangles. paintPanel
 * fills the background, draws the headings and notes, then the buttons and segments, and last the
 * scrolling list with its thumb. Painter keeps references to the model, layout, palette, fonts and
 * view for that one pass. A kind and an index tie a laid-out target or row to its action in the
 * model and to the hover and pressed state in the view. The fonts are made beforehand by
 * panelFonts, and panelMeasure measures with the same body font, so layout and painting agree.
 */
#include "platform/panel/PanelPainting.h"

#include "render/Texts.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace orv::win {
namespace {

using detail::Canvas;
using detail::FontSpec;
using detail::makeLayout;

constexpr const char* kGlyphFace = "Segoe MDL2 Assets";

enum class Align : uint8_t { left, centre, right };

void setColour(cairo_t* cr, uint32_t rrggbb) {
    // Bits above the lowest 24 are ignored. For example, 0xFF8000 becomes red 1.0, green 128/255
    // (about 0.5) and blue 0.
    cairo_set_source_rgb(cr, ((rrggbb >> 16) & 0xFF) / 255.0, ((rrggbb >> 8) & 0xFF) / 255.0, (rrggbb & 0xFF) / 255.0);
}

// One line of text in `r`: vertically centred (or on the bottom), cut with an ellipsis at the end
// when it does not fit and `ellipsis` is set.
void drawLine(cairo_t* cr, std::string_view text, const FontSpec& font, uint32_t colour, const ScreenRect& r,
              Align align, bool bottom = false, bool ellipsis = true) {
    if (text.empty() || r.width() <= 0) return;
    detail::Layout layout = makeLayout(cr, text, font, 0, false);
    PangoLayout* l = layout.get();
    pango_layout_set_single_paragraph_mode(l, TRUE);
    // Pango needs a width both to cut text and to align it. Left-aligned text without an ellipsis
    // gets no width, so it stays on one line and may run past `r`.
    if (ellipsis || align != Align::left) pango_layout_set_width(l, int(r.width()) * PANGO_SCALE);
    if (ellipsis) pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(l, align == Align::centre  ? PANGO_ALIGN_CENTER
                                  : align == Align::right ? PANGO_ALIGN_RIGHT
                                                          : PANGO_ALIGN_LEFT);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(l, &w, &h);
    // Rounding puts the text on a whole pixel: with top 10, height 40 and a text 19 high, y is 10
    // + 10.5, drawn at 21. Text taller than `r` sticks out evenly above and below when centred.
    const double y = bottom ? double(r.bottom - h) : r.top + (double(r.height()) - h) / 2;
    setColour(cr, colour);
    cairo_move_to(cr, r.left, std::round(y));
    pango_cairo_show_layout(cr, l);
}

// Measures through the same makeLayout call as drawLine, with no width set, so the result is the
// natural width of the text.
int textWidth(cairo_t* cr, std::string_view text, const FontSpec& font) {
    if (text.empty()) return 0;
    detail::Layout layout = makeLayout(cr, text, font, 0, false);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout.get(), &w, &h);
    return w;
}

// A rounded rectangle over `r` with corners of `diameter`, filled with `face` and outlined one
// pixel wide inside it with `border`.
void roundRect(cairo_t* cr, const ScreenRect& r, double diameter, uint32_t face, uint32_t border) {
    if (r.empty()) return;
    // Insetting by half a pixel centres the one-pixel stroke on the outermost pixels of `r`, so
    // the outline stays sharp and inside. The radius is capped at half the shorter side, which
    // turns a small or thin rectangle into a pill instead of letting the arcs overlap.
    // cairo_new_sub_path keeps the first arc from being joined to an earlier point, and cairo
    // draws the straight sides between the arcs itself.
    auto path = [&](double inset) {
        const double x0 = r.left + inset, y0 = r.top + inset, x1 = r.right - inset, y1 = r.bottom - inset;
        const double rad = std::max(0.0, std::min({diameter / 2, (x1 - x0) / 2, (y1 - y0) / 2}));
        cairo_new_sub_path(cr);
        cairo_arc(cr, x1 - rad, y0 + rad, rad, -M_PI / 2, 0);
        cairo_arc(cr, x1 - rad, y1 - rad, rad, 0, M_PI / 2);
        cairo_arc(cr, x0 + rad, y1 - rad, rad, M_PI / 2, M_PI);
        cairo_arc(cr, x0 + rad, y0 + rad, rad, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    };
    path(0);
    setColour(cr, face);
    cairo_fill(cr);
    path(0.5);
    setColour(cr, border);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

class Painter {
public:
    Painter(cairo_t* cr, const PanelModel& m, const PanelLayout& l, const PanelPalette& p, const PanelFonts& f,
            const PanelView& v)
        : cr(cr), model(m), layout(l), pal(p), fonts(f), view(v) {}

    int px(double v) const { return panelPx(v, layout.scale); }

    void target(const PanelTarget& t) {
        const PanelAction* a = panelAction(model, t.kind, t.index);
        if (!a || !a->id) return;
        // A disabled action does not react to the mouse. Pressed also requires hot, so the pressed
        // look goes away while the pointer is off the target and returns when it comes back.
        const bool hot = view.hover.kind == t.kind && view.hover.index == t.index && a->enabled;
        const bool pressed = hot && view.pressed.kind == t.kind && view.pressed.index == t.index;
        // roundRect takes a diameter, hence the doubling: at scale 1.25, px(4) is 5 and the
        // diameter is 10.
        const double corner = 2.0 * px(4);
        // The star has no box of its own; a face appears only under the pointer. The checked state
        // chooses between the filled and the hollow glyph, and also the colour while the star is
        // enabled.
        if (t.kind == PanelTargetKind::star) {
            uint32_t glyphColour;
            if (hot) {
                const uint32_t face = pressed ? pal.buttonFacePressed : pal.hoverFace;
                roundRect(cr, t.rect, corner, face, face);
                glyphColour = a->checked ? pal.activeMarker : pal.activeText;
            } else {
                glyphColour = !a->enabled ? pal.disabledText : a->checked ? pal.accent : pal.text;
            }
            const char* glyph = fonts.glyphFont ? (a->checked ? "\uE735" : "\uE734") : (a->checked ? "★" : "☆");
            drawLine(cr, glyph, fonts.glyphFont ? fonts.glyph : fonts.title, glyphColour, t.rect, Align::centre,
                     false, false);
            return;
        }
        uint32_t face, border, label;
        const bool segment = t.kind == PanelTargetKind::scope || t.kind == PanelTargetKind::interval;
        // A checked segment that is disabled keeps the accent as its border over the plain button
        // face, so the choice in force can still be seen. This case must come before the general
        // disabled one, which would hide it.
        if (segment && a->checked) {
            face = a->enabled ? (hot ? pal.accentHover : pal.accent) : pal.buttonFace;
            border = a->enabled ? face : pal.accent;
            label = a->enabled ? pal.textOnAccent : pal.disabledText;
        } else if (!a->enabled) {
            face = pal.buttonFace, border = pal.buttonBorder, label = pal.disabledText;
        } else if (hot) {
            face = pressed ? pal.buttonFacePressed : pal.buttonFaceHover, border = pal.buttonBorder,
            label = pal.buttonTextHover;
        } else {
            face = pal.buttonFace, border = pal.buttonBorder, label = pal.buttonText;
        }
        roundRect(cr, t.rect, corner, face, border);
        if (t.kind != PanelTargetKind::previous && t.kind != PanelTargetKind::next) {
            drawLine(cr, a->label, fonts.body, label, t.rect, Align::centre);
            return;
        }
        // The chevron and the label as one centred group.
        const bool previous = t.kind == PanelTargetKind::previous;
        const char* chevron = fonts.glyphFont ? (previous ? "\uE76B" : "\uE76C") : (previous ? "‹" : "›");
        const FontSpec& chevronFont = fonts.glyphFont ? fonts.smallGlyph : fonts.body;
        const int gw = textWidth(cr, chevron, chevronFont), tw = textWidth(cr, a->label, fonts.body);
        const int spacing = px(8);
        // With a button 120 wide, a chevron of 10, a label of 50 and a spacing of 8, the group is
        // 68 wide and starts 26 from the left. Previous puts the chevron at 26 to 36 and the label
        // at 44 to 94; Next puts the label at 26 to 76 and the chevron at 84 to 94. A group wider
        // than the button starts at its left edge.
        const int x0 = t.rect.left + std::max<int>(0, int(t.rect.width() - gw - spacing - tw) / 2);
        const ScreenRect first{x0, t.rect.top, x0 + (previous ? gw : tw), t.rect.bottom};
        const ScreenRect second{first.right + spacing, t.rect.top, first.right + spacing + (previous ? tw : gw),
                                t.rect.bottom};
        drawLine(cr, chevron, chevronFont, label, previous ? first : second, Align::left, false, false);
        drawLine(cr, a->label, fonts.body, label, previous ? second : first, Align::left, false, false);
    }

    void list() {
        const ScreenRect& area = layout.list;
        if (area.empty()) return;
        cairo_save(cr);
        // Rows that are partly scrolled out are still drawn whole, so the clip is what cuts them
        // at the edges of the list.
        cairo_rectangle(cr, area.left, area.top, double(area.width()), double(area.height()));
        cairo_clip(cr);
        // The view's offset may come from a longer list or a smaller window, so it is limited to
        // what this layout allows.
        const int32_t scroll = std::clamp(view.scroll, 0, panelMaxScroll(layout));
        // The strip of px(10) on the right is kept free for the thumb, which at scale 1 takes up
        // at most the pixels from 8 to 2 left of the list's edge.
        const int32_t left = area.left, right = area.right - px(10);
        for (size_t i = 0; i < layout.rows.size(); ++i) {
            const PanelRow& row = layout.rows[i];
            // Turns list coordinates into client coordinates: a row top of 100 with scroll 30 and
            // a list top of 200 is drawn at 270. Rows wholly outside the list are skipped.
            const int32_t top = row.top - scroll + area.top, bottom = row.bottom - scroll + area.top;
            if (bottom <= area.top || top >= area.bottom) continue;
            if (row.kind == PanelRow::Kind::heading) {
                if (size_t(row.group) < model.groups.size())
                    drawLine(cr, model.groups[size_t(row.group)].name, fonts.smallStrong, pal.secondaryText,
                             {left + px(4), top, right, bottom - px(4)}, Align::left, true);
            } else if (row.kind == PanelRow::Kind::note) {
                note({left + px(4), top + px(6), right, bottom});
            } else {
                sceneRow(i, row, {left, top + px(2), right, bottom - px(2)});
            }
        }
        // Removes the clip before the thumb is drawn; the thumb comes after the rows so that it
        // lies on top of them.
        cairo_restore(cr);
        thumb();
    }

    void note(const ScreenRect& r) {
        if (r.empty()) return;
        detail::Layout text = makeLayout(cr, model.listNote, fonts.small, int(r.width()), false);
        pango_layout_set_wrap(text.get(), PANGO_WRAP_WORD);
        // A positive height is a limit in Pango units and takes effect only together with
        // ellipsizing, so a note too long for its row ends in an ellipsis on the last line that
        // fits.
        pango_layout_set_height(text.get(), int(r.height()) * PANGO_SCALE);
        pango_layout_set_ellipsize(text.get(), PANGO_ELLIPSIZE_END);
        setColour(cr, pal.secondaryText);
        cairo_move_to(cr, r.left, r.top);
        pango_cairo_show_layout(cr, text.get());
    }

    void sceneRow(size_t index, const PanelRow& row, const ScreenRect& r) {
        // The cast turns a negative index into a huge one, so a single comparison rejects both
        // ends of the range. The same holds for the item below.
        if (size_t(row.group) >= model.groups.size()) return;
        const auto& items = model.groups[size_t(row.group)].items;
        if (size_t(row.item) >= items.size()) return;
        const PanelSceneItem& item = items[size_t(row.item)];
        // The hit's index counts rows, headings included, not items of a group: the first scene
        // under a heading in row 0 has index 1.
        const bool hot = view.hover.kind == PanelTargetKind::sceneRow && view.hover.index == int64_t(index);
        const bool pressed =
            hot && view.pressed.kind == PanelTargetKind::sceneRow && view.pressed.index == int64_t(index);
        const bool hasFace = pressed || item.current || hot;
        if (hasFace) {
            // Pressed wins over current, and current over hover, so hovering the current row does
            // not change its face. Any face also switches the label and marker to the active
            // colours.
            const uint32_t face = pressed ? pal.buttonFacePressed : item.current ? pal.currentRowFace : pal.hoverFace;
            roundRect(cr, r, 2.0 * px(4), face, face);
        }
        const uint32_t label = hasFace ? pal.activeText : pal.text;
        const uint32_t marker = hasFace ? pal.activeMarker : pal.accent;
        if (item.current) {
            const int32_t centre = r.top + int32_t(r.height() / 2), h = px(16);
            const int32_t barLeft = r.left + px(2);
            // The bar is centred in the row: at scale 1, a row 32 high gets it from 8 to 24.
            // Taking h - h / 2 below the centre keeps an odd height whole, such as 25 split into
            // 12 and 13. The minimum width keeps the bar visible at small scales.
            const ScreenRect bar{barLeft, centre - h / 2, barLeft + std::max(2, px(3)), centre + (h - h / 2)};
            roundRect(cr, bar, 2.0 * std::max(1, px(1.5)), marker, marker);
        }
        // The label leaves room for the bar and the star whether or not they are drawn, so labels
        // line up and are cut at the same place in every row.
        drawLine(cr, item.label, item.current ? fonts.strong : fonts.body, label,
                 {r.left + px(14), r.top, r.right - px(26), r.bottom}, Align::left);
        if (item.starred)
            drawLine(cr, fonts.glyphFont ? "\uE735" : "★", fonts.glyphFont ? fonts.smallGlyph : fonts.body, marker,
                     {r.right - px(26), r.top, r.right - px(6), r.bottom}, Align::right, false, false);
    }

    void thumb() {
        const int32_t h = int32_t(layout.list.height()), content = layout.contentHeight;
        const int64_t length = panelThumbLength(h, content, layout.scale);
        // A length of 0 means the content fits, and returning here also keeps the division by `m`
        // below from meeting a zero.
        if (length <= 0 || px(10) <= 0) return;
        const int64_t m = int64_t(content) - h;
        // Maps the scroll range 0 to m onto the free track. With h 300, content 900 and length
        // 100, m is 600, so scroll 150 gives 200 * 150 / 600 = 50, and scroll 600 gives 200, where
        // the thumb reaches the end. The 64-bit product cannot overflow for 32-bit sizes.
        const int64_t offset = (h - length) * std::clamp<int64_t>(view.scroll, 0, m) / m;
        // The drag flag keeps the thumb wide even when the pointer leaves the scroll bar during a
        // drag. The right edge is fixed, so the extra width grows to the left.
        const bool wide = view.thumbDrag || view.hover.kind == PanelTargetKind::scrollBar;
        const int32_t w = wide ? std::max(2, px(6)) : std::max(2, px(3));
        const int32_t right = layout.list.right - px(2);
        const ScreenRect r{right - w, int32_t(layout.list.top + offset + px(2)), right,
                           int32_t(layout.list.top + offset + length - px(2))};
        // Clearing the lowest bit makes the diameter even and the radius a whole number of pixels:
        // a width of 3 gives a diameter of 2.
        roundRect(cr, r, double(w & ~1), pal.scrollThumb, pal.scrollThumb);
    }

    cairo_t* cr;
    const PanelModel& model;
    const PanelLayout& layout;
    const PanelPalette& pal;
    const PanelFonts& fonts;
    const PanelView& view;
};

} // namespace

PanelFonts panelFonts(double scale) {
    auto font = [&](const char* family, double size, int weight) {
        // Sizes go through panelPx like the layout's lengths, so text and geometry scale together:
        // 14 at scale 1.5 becomes 21. Fonts must be made again when the scale changes.
        return FontSpec{family, weight, panelPx(size, scale)};
    };
    PanelFonts f;
    f.body = font("Sans", 14, 400);
    f.strong = font("Sans", 14, 600);
    f.title = font("Sans", 20, 600);
    f.smallStrong = font("Sans", 12, 600);
    f.small = font("Sans", 12, 400);
    f.glyph = font(kGlyphFace, 16, 400);
    f.smallGlyph = font(kGlyphFace, 12, 400);
    // Both glyph fonts are filled in regardless; painters must check this flag before using them
    // or the private-use characters.
    f.glyphFont = fontInstalled(kGlyphFace);
    return f;
}

bool fontInstalled(std::string_view family) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* wanted = pango_font_description_new();
    const std::string name(family);
    pango_font_description_set_family(wanted, name.c_str());
    bool found = false;
    // Loading normally succeeds with a substitute when the family is absent, so success alone
    // proves nothing. The family of the font actually loaded is compared instead, exactly and with
    // case.
    if (PangoFont* font = pango_font_map_load_font(map, context, wanted)) {
        PangoFontDescription* got = pango_font_describe(font);
        const char* gotFamily = pango_font_description_get_family(got);
        found = gotFamily && name == gotFamily;
        // `gotFamily` points into `got`, so the comparison has to come before this call. The font,
        // the context and both descriptions are released here, while the default font map belongs
        // to Pango and is left alone.
        pango_font_description_free(got);
        g_object_unref(font);
    }
    pango_font_description_free(wanted);
    g_object_unref(context);
    return found;
}

PanelMeasure panelMeasure(const PanelFonts& fonts) {
    // The body font is captured by copy, so the returned function stays valid after `fonts` is
    // gone.
    return [body = fonts.body](std::string_view text) {
        return text.empty() ? 0 : detail::pangoTextMeasure().measure(text, body, 0).width;
    };
}

detail::Image paintPanel(const PanelModel& model, const PanelLayout& layout, const PanelPalette& palette,
                         const PanelFonts& fonts, const PanelView& view, std::string_view appName) {
    // Must come before the canvas is made: the casts to unsigned would turn a negative size into a
    // huge one.
    if (layout.width <= 0 || layout.height <= 0) return {};
    Canvas canvas(uint32_t(layout.width), uint32_t(layout.height));
    cairo_t* cr = canvas.cr();
    setColour(cr, palette.background);
    cairo_paint(cr);
    Painter p(cr, model, layout, palette, fonts, view);

    // The title falls back from the current scene to the application's name, and then to a fixed
    // text, so the line is not left blank.
    const std::string_view title = !model.currentScene.empty() ? std::string_view(model.currentScene)
                                   : !appName.empty()          ? appName
                                                               : std::string_view("Orvane");
    drawLine(cr, title, fonts.title, palette.text, layout.title, Align::left);
    drawLine(cr, translate(model.sceneHeading.empty() ? std::string_view("Places") : std::string_view(model.sceneHeading)),
             fonts.strong, palette.text, layout.sectionLabel, Align::left);
    if (!layout.cycleHeading.empty())
        drawLine(cr, translate(std::string_view("Automatic Cycling")), fonts.strong, palette.text, layout.cycleHeading,
                 Align::left);
    // One rectangle is enough to enter, because a translation may put all its text on one side of
    // the number; drawLine skips the part that is empty.
    if (!layout.intervalPrefix.empty() || !layout.intervalSuffix.empty()) {
        const IntervalTexts texts = intervalTexts();
        drawLine(cr, texts.prefix, fonts.body, palette.text, layout.intervalPrefix, Align::left);
        drawLine(cr, texts.suffix, fonts.body, palette.text, layout.intervalSuffix, Align::right);
    }
    if (!layout.cycleNote.empty())
        drawLine(cr, model.cycleNote, fonts.small, palette.secondaryText, layout.cycleNote, Align::left);
    // Targets without an action, or whose action has id 0, draw nothing. The list follows, so its
    // rows and thumb cover whatever lies beneath them.
    for (const PanelTarget& t : layout.targets) p.target(t);
    p.list();
    return canvas.take();
}

} // namespace orv::win
