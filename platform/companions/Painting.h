#pragma once
// Painting for the window's small windows (the companions over the picture and the menus): text
// laid out with pango in fontconfig's faces, drawn with cairo into an image that the display
// server then puts on the window. Measuring goes through an interface so that layouts can be
// tested with sizes of their own. Main thread.

#include "platform/window/DisplayServer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoLayout PangoLayout;

namespace orv::win::detail {

// A face as the window names it: the family ("Sans" for the program's interface face,
// "Monospace" for the fixed one), the weight (400 normal, 600 semibold, 700 bold) and the
// character height in pixels.
struct FontSpec {
    std::string family = "Sans";
    int weight = 400;
    int pixelHeight = 15;
    bool operator==(const FontSpec&) const = default;
};

struct TextSize {
    int width = 0;
    int height = 0;
};

class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // The size `text` takes in `font`: word-wrapped within `wrapWidth` pixels, or on one line
    // when `wrapWidth` is 0.
    virtual TextSize measure(std::string_view utf8, const FontSpec& font, int wrapWidth) = 0;
};

// The measure of the text as pango lays it out for painting.
TextMeasure& pangoTextMeasure();

// An image of 0x00RRGGBB pixels, rows top to bottom.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

// A pango layout of `text` in `font`: word-wrapped within `wrapWidth` pixels (centred when asked),
// or on one line when `wrapWidth` is 0. Painters of other windows set further options on it.
struct LayoutDeleter {
    void operator()(PangoLayout* l) const;
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;
Layout makeLayout(cairo_t* cr, std::string_view text, const FontSpec& font, int wrapWidth, bool centred);

// A cairo image of a window's size, handed back as an Image when done.
class Canvas {
public:
    Canvas(uint32_t width, uint32_t height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    cairo_t* cr() { return cr_; }
    Image take();

private:
    uint32_t width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

struct Colour {
    double r, g, b;
};
constexpr Colour rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// The menus' highlight and the ink on it: the row under the pointer or the keys in an open menu,
// and the name on the bar whose menu is open.
inline constexpr Colour kMenuHighlight{0.0, 0.47, 0.84};
inline constexpr Colour kMenuHighlightInk{1.0, 1.0, 1.0};

// The notice's strip: the fill, and the text centred and word-wrapped inside 12 pixels left and
// right and 6 top and bottom.
Image paintNotice(std::string_view text, const FontSpec& font, uint32_t width, uint32_t height);

// The curtain: the program's emblem of `iconSide` pixels (none when 0), the title below it and the
// text below the title, all centred; `gap` is the room between them.
Image paintCurtain(std::string_view title, std::string_view text, const FontSpec& titleFont,
                   const FontSpec& textFont, int iconSide, int gap, uint32_t width, uint32_t height);

// The program's emblem filling a square of `side` pixels over `background` (the tray's icon).
Image paintEmblem(uint32_t side, Colour background);

// The sides, in pixels, of the program's icon as windows carry it: Windows' small and large icons
// and the larger ones task bars and window switchers ask for.
inline constexpr uint32_t kProgramIconSides[] = {16, 24, 32, 48, 64};

// The program's icon for a top-level window's _NET_WM_ICON: for each side, its width, its height
// and its pixels (0xAARRGGBB, rows from the top), the emblem on black.
Property programIcon();

} // namespace orv::win::detail
