// The controls panel's painting: the fallback glyphs without the glyph font, the thumb's widths,
// the faces of the current, hovered and pressed rows and of checked segments, and nothing for a
// zero-size client. Pictures of a full panel in the three themes are kept in
// <build>/tests/platform/artefacts (panel-*.png).

#include "platform/panel/PanelPainting.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <filesystem>

namespace orv::win {
namespace {

using Kind = MenuEntry::Kind;
using T = PanelTargetKind;

// Entries form one flat list in which a submenu stays open until its matching end, so every sub
// added to a model needs an end later on. The last three fields are id, checked and enabled, in
// the order item fills them.
MenuEntry sub(std::string label) { return {Kind::submenu, std::move(label), 0, 0, 1}; }
MenuEntry end() { return {Kind::end, {}, 0, 0, 1}; }
MenuEntry item(std::string text, uint32_t id, bool checked = false, bool enabled = true) {
    return {Kind::item, std::move(text), id, uint8_t(checked), uint8_t(enabled)};
}

// Everything the panel can show: star, cycling rows (a disabled checked segment among them),
// notes, extra rows, leave and exit, and scenes in two volumes, one of them starred.
PanelModel fullModel(int scenes = 12) {
    std::vector<MenuEntry> e = {sub("File"), item("Exit\tAlt+F4", 2400), item("Leave", 2001), end(), sub("Places"),
                                item("Next", 1300), item("Previous", 1301), item("Star", 1200), item("s", 3202, true),
                                sub("Volumes"), sub("Nebulae")};
    // With the default 12 scenes, 3000 to 3005 go into Nebulae; at i = 6 that volume is closed and
    // Oceans opened for 3006 to 3011. The scene at i = 2, id 3002, is the checked one, so a model
    // of two scenes has no current scene.
    for (int i = 0; i < scenes; ++i) {
        if (i == scenes / 2) e.insert(e.end(), {end(), sub("Oceans")});
        e.push_back(item("Scene number " + std::to_string(i), 3000 + uint32_t(i), i == 2));
    }
    // The first two ends close the volume still open and Volumes, and the third closes Places
    // after its note. 2103 is the one entry both checked and disabled, which the segment test
    // relies on.
    e.insert(e.end(), {end(), end(), item("Scenes you star are kept in Favorites.", 1202), end(),
                       item("x", 2140), item("x", 2141, true), item("x", 2142), item("x", 2100),
                       item("x", 2101), item("x", 2102), item("x", 2103, true, false), item("x", 2104), item("x", 2105),
                       item("x", 2106), item("Changes when the interval ends.", 2051),
                       item("Show Scene Names", 2501), item("Open Folder", 2503), item("Shuffle", 2502, true),
                       item("Start with the Desktop", 2505)});
    return buildPanelModel(e);
}

PanelFonts fonts(double scale = 1.0) { return panelFonts(scale); }

// Pixels lie row after row without padding. Nothing is checked against the bounds, so x and y must
// lie inside the image.
uint32_t at(const detail::Image& image, int32_t x, int32_t y) { return image.pixels[size_t(y) * image.width + size_t(x)]; }

// How many pixels of `colour` lie on row `y` between x0 and x1.
int runOf(const detail::Image& image, int32_t y, int32_t x0, int32_t x1, uint32_t colour) {
    int n = 0;
    // x1 itself is left out. Matches need not be adjacent, and only the exact colour counts, so
    // pixels blended at an edge add nothing.
    for (int32_t x = x0; x < x1; ++x) n += at(image, x, y) == colour;
    return n;
}

void keep(const detail::Image& image, const std::string& name) {
    std::filesystem::create_directories(MOLLO_ARTEFACTS);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(image.width), int(image.height));
    // Cairo asks for a flush before its memory is written directly and a dirty mark afterwards.
    cairo_surface_flush(s);
    // Copied row by row because cairo's stride may be longer than the image's own width * 4 bytes.
    for (uint32_t y = 0; y < image.height; ++y)
        std::memcpy(cairo_image_surface_get_data(s) + size_t(y) * size_t(cairo_image_surface_get_stride(s)),
                    image.pixels.data() + size_t(y) * image.width, image.width * 4);
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, (std::string(MOLLO_ARTEFACTS) + "/" + name).c_str());
    cairo_surface_destroy(s);
}

TEST(PanelPainting, WithoutTheGlyphFontTheFallbackCharactersAreDrawn) {
    // The checks below hold only where the glyph font is missing, so a machine that has it is
    // reported here first.
    EXPECT_FALSE(fontInstalled("Segoe MDL2 Assets")) << "this machine has the glyph font after all";
    EXPECT_TRUE(fontInstalled("DejaVu Sans"));
    const PanelFonts f = fonts();
    EXPECT_FALSE(f.glyphFont);
    EXPECT_EQ(f.title, (detail::FontSpec{"Sans", 600, 20}));
    // 21 is 14 times 1.5: the scale goes into the font size itself.
    EXPECT_EQ(panelFonts(1.5).body, (detail::FontSpec{"Sans", 400, 21}));

    // The star (checked: a filled ★ in accent) and the row star mark (★ in accent) show.
    const PanelModel m = fullModel();
    const PanelLayout l = layOutPanel(m, 340, 900, 1.0, panelMeasure(f));
    const PanelPalette p = panelPalette(PanelTheme::light);
    const detail::Image image = paintPanel(m, l, p, f, {}, "Mollo");
    int starPixels = 0;
    for (const PanelTarget& t : l.targets)
        if (t.kind == T::star)
            for (int32_t y = t.rect.top; y < t.rect.bottom; ++y)
                starPixels += runOf(image, y, t.rect.left, t.rect.right, p.accent);
    EXPECT_GT(starPixels, 20) << "a filled star";
}

TEST(PanelPainting, TheThumbIsThreePixelsWideAndSixUnderTheMouseOrWhileDragged) {
    const PanelModel m = fullModel(30);
    const PanelFonts f = fonts();
    const PanelPalette p = panelPalette(PanelTheme::light);
    for (double scale : {1.0, 2.0}) {
        // The client grows with the scale, so both passes lay out the same panel at different
        // pixel densities.
        const PanelLayout l = layOutPanel(m, panelPx(340, scale), panelPx(700, scale), scale, panelMeasure(f));
        // Without overflow there would be no thumb to measure, so the test stops here if 30 scenes
        // ever fit.
        ASSERT_GT(l.contentHeight, l.list.height());
        const int32_t y = l.list.top + panelPx(12, scale); // inside the thumb at offset 0
        // Ten scaled pixels leave room for the wide thumb of six, so neither width is cut off by
        // the count.
        const int32_t x0 = l.list.right - panelPx(10, scale);
        // Paints the whole panel for the view and counts thumb-coloured pixels on one row, which
        // gives the thumb's width there.
        auto width = [&](const PanelView& v) {
            return runOf(paintPanel(m, l, p, f, v, ""), y, x0, l.list.right, p.scrollThumb);
        };
        EXPECT_EQ(width({}), panelPx(3, scale)) << scale;
        EXPECT_EQ(width({{T::scrollBar, 0, 0}, {}, 0, false}), panelPx(6, scale)) << scale;
        // Nothing is hovered here: the drag alone must keep the thumb wide, as when the mouse
        // strays off the strip.
        EXPECT_EQ(width({{}, {}, 0, true}), panelPx(6, scale)) << scale;
    }
    // A list that fits shows no thumb and leaves its strip empty.
    const PanelModel few = fullModel(2);
    const PanelLayout l = layOutPanel(few, 340, 900, 1.0, panelMeasure(f));
    ASSERT_LT(l.contentHeight, l.list.height());
    const detail::Image image = paintPanel(few, l, p, f, {}, "");
    for (int32_t y = l.list.top; y < l.list.bottom; y += 7)
        EXPECT_EQ(runOf(image, y, l.list.right - 10, l.list.right, p.background), 10) << y;
}

TEST(PanelPainting, FacesOfRowsAndSegments) {
    const PanelModel m = fullModel();
    const PanelFonts f = fonts();
    const PanelPalette p = panelPalette(PanelTheme::dark);
    const PanelLayout l = layOutPanel(m, 340, 900, 1.0, panelMeasure(f));
    // Turns a scene's id into its index in the layout's rows, passing over rows of other kinds. An
    // unknown id gives 0, the same as the first row, so ask only for ids the model holds.
    auto rowIndexOf = [&](uint32_t id) {
        for (size_t i = 0; i < l.rows.size(); ++i)
            if (l.rows[i].kind == PanelRow::Kind::scene &&
                m.groups[size_t(l.rows[i].group)].items[size_t(l.rows[i].item)].id == id)
                return i;
        return size_t(0);
    };
    // Row tops count from the top of the list's content, so adding the list's top gives client
    // coordinates only while the list is unscrolled, as in every view painted here.
    auto rowPoint = [&](size_t row, int32_t x) { return std::pair{l.list.left + x, l.list.top + l.rows[row].top + 5}; };
    const size_t current = rowIndexOf(3002), other = rowIndexOf(3000);
    const detail::Image idle = paintPanel(m, l, p, f, {}, "");
    auto [cx, cy] = rowPoint(current, 200);
    EXPECT_EQ(at(idle, cx, cy), p.currentRowFace) << "the current row has its face";
    EXPECT_EQ(at(idle, l.list.left + 3, l.list.top + l.rows[current].top + 16), p.activeMarker) << "and its bar";
    auto [ox, oy] = rowPoint(other, 200);
    EXPECT_EQ(at(idle, ox, oy), p.background);
    // The index is the row's place in the layout, not the scene's place in its volume.
    const PanelHit hit{T::sceneRow, int64_t(other), 3000};
    EXPECT_EQ(at(paintPanel(m, l, p, f, {hit, {}, 0, false}, ""), ox, oy), p.hoverFace);
    // The same row is both hovered and pressed, and the pressed face must win.
    EXPECT_EQ(at(paintPanel(m, l, p, f, {hit, hit, 0, false}, ""), ox, oy), p.buttonFacePressed);

    for (const PanelTarget& t : l.targets) {
        if (t.kind != T::interval && t.kind != T::scope) continue;
        const PanelAction& a = *panelAction(m, t.kind, t.index);
        // The face is sampled near the bottom left corner, inside the border, and the border
        // halfway along the top edge, away from the corners.
        const uint32_t face = at(idle, t.rect.left + 3, t.rect.bottom - 3);
        const uint32_t border = at(idle, int32_t(t.rect.left + t.rect.width() / 2), t.rect.top);
        if (a.checked && a.enabled) {
            EXPECT_EQ(face, p.accent) << a.id;
        } else if (a.checked) {
            EXPECT_EQ(face, p.buttonFace) << "a disabled checked segment keeps its accent border only";
            EXPECT_EQ(border, p.accent);
        } else {
            EXPECT_EQ(face, p.buttonFace) << a.id;
            EXPECT_EQ(border, p.buttonBorder) << a.id;
        }
    }
}

TEST(PanelPainting, AZeroSizeClientPaintsNothing) {
    const PanelModel m = fullModel();
    // Either side alone being zero is enough, and negative sides must not wrap: -5 by -5 carried
    // into unsigned sides would multiply to 25, not 0.
    for (auto [w, h] : {std::pair{0, 400}, std::pair{340, 0}, std::pair{-5, -5}}) {
        const detail::Image image =
            paintPanel(m, layOutPanel(m, w, h, 1.0, {}), panelPalette(PanelTheme::light), fonts(), {}, "");
        EXPECT_EQ(image.width * image.height, 0u);
        EXPECT_TRUE(image.pixels.empty());
    }
}

TEST(PanelPainting, PicturesInTheThreeThemes) {
    const PanelModel m = fullModel();
    const PanelFonts f = fonts();
    // One layout serves all three pictures, since the theme changes colours and not positions.
    const PanelLayout l = layOutPanel(m, 340, 860, 1.0, panelMeasure(f));
    const PanelHit hover{T::next, 0, 1300};
    const struct {
        PanelTheme theme;
        const char* name;
    } themes[] = {{PanelTheme::light, "panel-full-light.png"},
                  {PanelTheme::dark, "panel-full-dark.png"},
                  {PanelTheme::highContrast, "panel-full-high-contrast.png"}};
    for (const auto& t : themes) {
        const PanelPalette p = panelPalette(t.theme);
        const detail::Image image = paintPanel(m, l, p, f, {hover, {}, 0, false}, "Mollo");
        // A wrong width ends the test before a pixel is read or a file written; a wrong background
        // is reported, but the picture is still kept for a look.
        ASSERT_EQ(image.width, 340u);
        EXPECT_EQ(at(image, 2, 2), p.background);
        keep(image, t.name);
    }
}

} // namespace
} // namespace orv::win
