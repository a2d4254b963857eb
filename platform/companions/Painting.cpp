/*
 * Renders text and the emblem into memory images with cairo and pango. Each painter creates a
 * Canvas, fills the background, draws through its cairo context and ends with take, which copies
 * the pixels out. Measuring and drawing both go through makeLayout, so a size measured beforehand
 * agrees with what is painted. Callers that reserve room for text must use the same margins as the
 * painters here.
 */
#include "platform/companions/Painting.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace orv::win::detail {

void LayoutDeleter::operator()(PangoLayout* l) const { g_object_unref(l); }

Layout makeLayout(cairo_t* cr, std::string_view text, const FontSpec& font, int wrapWidth, bool centred) {
    Layout layout(pango_cairo_create_layout(cr));
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.family.c_str());
    pango_font_description_set_weight(description, static_cast<PangoWeight>(font.weight));
    // An absolute size is in device units, so pango applies no DPI scaling of its own; callers
    // pass pixels already scaled. The floor of 1 keeps a zero or negative height usable.
    pango_font_description_set_absolute_size(description, double(std::max(font.pixelHeight, 1)) * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), description);
    pango_font_description_free(description);
    if (wrapWidth > 0) {
        pango_layout_set_width(layout.get(), wrapWidth * PANGO_SCALE);
        // Breaks between words where possible, and inside a word that is too long for the line.
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        if (centred) pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
    }
    // The length is passed because a string_view need not end in a zero byte.
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
}

// The surface is at least 1 by 1, while width_ and height_ keep the requested values, so a zero
// size still gives an empty image from take.
Canvas::Canvas(uint32_t width, uint32_t height)
    : width_(width), height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(std::max(width, 1u)), int(std::max(height, 1u)))),
      cr_(cairo_create(surface_)) {}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

Image Canvas::take() {
    // Pending drawing must reach the memory before it is read directly.
    cairo_surface_flush(surface_);
    Image image;
    image.width = width_;
    image.height = height_;
    image.pixels.resize(size_t(width_) * height_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    // Copied row by row because cairo's stride may be longer than width * 4 bytes.
    for (uint32_t y = 0; y < height_; ++y)
        std::memcpy(image.pixels.data() + size_t(y) * width_, data + size_t(y) * size_t(stride), size_t(width_) * 4);
    // RGB24 leaves the top byte unused and undefined; clearing it gives the 0x00RRGGBB form that
    // Image promises.
    for (uint32_t& p : image.pixels) p &= 0x00FFFFFF;
    return image;
}

namespace {

void fill(cairo_t* cr, Colour c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_paint(cr);
}

// Draws `text` centred and word-wrapped in the box from (x, y) `width` wide; gives its height.
int drawText(cairo_t* cr, std::string_view text, const FontSpec& font, Colour colour, int x, int y, int width) {
    // makeLayout would take a width of 0 as one unwrapped line, so a box without room is refused
    // here.
    if (width <= 0) return 0;
    Layout layout = makeLayout(cr, text, font, width, true);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout.get(), &w, &h);
    return h;
}

// The program's emblem: a disc with a ring and a bright core, drawn for want of an icon file.
void drawEmblem(cairo_t* cr, double x, double y, double side) {
    const double r = side / 2, cx = x + r, cy = y + r;
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy - r * 0.3, r * 0.1, cx, cy, r);
    cairo_pattern_add_color_stop_rgb(glow, 0, 0.47, 0.78, 0.98);
    cairo_pattern_add_color_stop_rgb(glow, 1, 0.10, 0.22, 0.52);
    cairo_set_source(cr, glow);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so this only gives up ours.
    cairo_pattern_destroy(glow);
    cairo_set_source_rgb(cr, 0.93, 0.95, 1.0);
    cairo_set_line_width(cr, std::max(side / 24, 1.0));
    cairo_arc(cr, cx, cy, r * 0.62, 0, 2 * M_PI);
    // Stroking also clears the path; otherwise the next arc would be joined to the ring by a line.
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, r * 0.2, 0, 2 * M_PI);
    cairo_fill(cr);
}

// Measures on a 1 by 1 surface that is never drawn on; it exists only to give makeLayout a
// context. A negative wrap width is treated as 0, meaning no wrapping.
class PangoMeasure final : public TextMeasure {
public:
    PangoMeasure() : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)), cr_(cairo_create(surface_)) {}
    TextSize measure(std::string_view utf8, const FontSpec& font, int wrapWidth) override {
        Layout layout = makeLayout(cr_, utf8, font, std::max(wrapWidth, 0), true);
        TextSize size;
        pango_layout_get_pixel_size(layout.get(), &size.width, &size.height);
        return size;
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

} // namespace

TextMeasure& pangoTextMeasure() {
    static PangoMeasure measure; // lives to the end of the process
    return measure;
}

Image paintEmblem(uint32_t side, Colour background) {
    Canvas canvas(side, side);
    fill(canvas.cr(), background);
    // Leaves one pixel of background on every side: a side of 16 gets a 14 pixel disc. At 2 or
    // less only the background remains.
    if (side > 2) drawEmblem(canvas.cr(), 1, 1, side - 2.0);
    return canvas.take();
}

Property programIcon() {
    std::vector<uint32_t> items;
    for (const uint32_t side : kProgramIconSides) {
        const Image icon = paintEmblem(side, rgb(0, 0, 0));
        items.push_back(icon.width);
        items.push_back(icon.height);
        // take clears the top byte, so full alpha is put back for the icon format.
        for (const uint32_t p : icon.pixels) items.push_back(0xFF000000u | p);
    }
    Property property{"CARDINAL", 32, {}};
    property.bytes.resize(items.size() * 4);
    std::memcpy(property.bytes.data(), items.data(), property.bytes.size());
    return property;
}

Image paintNotice(std::string_view text, const FontSpec& font, uint32_t width, uint32_t height) {
    Canvas canvas(width, height);
    cairo_t* cr = canvas.cr();
    fill(cr, rgb(18, 18, 22));
    // These margins pair with layoutNotice, which subtracts 24 from the width and adds 12 to the
    // height.
    drawText(cr, text, font, rgb(236, 236, 236), 12, 6, int(width) - 24);
    return canvas.take();
}

Image paintCurtain(std::string_view title, std::string_view text, const FontSpec& titleFont,
                   const FontSpec& textFont, int iconSide, int gap, uint32_t width, uint32_t height) {
    Canvas canvas(width, height);
    cairo_t* cr = canvas.cr();
    fill(cr, rgb(18, 18, 22));
    const int w = int(width), h = int(height);
    const int s = iconSide;
    // Raises the emblem above the middle to leave room for the texts. With height 1080, emblem 128
    // and gap 24 it starts at 540 - 64 - 48 = 428 and the title at 580. In a low window this goes
    // negative and the emblem's top is cut off.
    const int y0 = h / 2 - s / 2 - 2 * gap;
    if (s > 0) drawEmblem(cr, w / 2 - s / 2, y0, s);
    const int titleTop = y0 + s + gap;
    const int titleHeight = drawText(cr, title, titleFont, rgb(236, 236, 236), gap, titleTop, w - 2 * gap);
    // Starts from the title's measured height, so a title that wraps pushes the text down.
    if (!text.empty()) drawText(cr, text, textFont, rgb(150, 150, 158), gap, titleTop + titleHeight + gap / 2, w - 2 * gap);
    return canvas.take();
}

} // namespace orv::win::detail
