#pragma once
// Painting the controls panel: the geometry of a PanelLayout drawn with cairo and pango into an
// image the panel then puts on its window, in the panel's fonts and one of its palettes. The
// glyph font ("Segoe MDL2 Assets") is used when fontconfig has it; otherwise each glyph is drawn
// with its fallback character (★ ☆ ‹ ›). Main thread, like the panel.

#include "platform/companions/Painting.h"
#include "platform/panel/PanelLayout.h"
#include "platform/panel/PanelPalette.h"

#include <string_view>

namespace orv::win {

// The panel's faces at a scale: "Segoe UI" is the interface face ("Sans"), sizes at 96 DPI.
struct PanelFonts {
    detail::FontSpec body, strong, title, smallStrong, small, glyph, smallGlyph;
    bool glyphFont = false; // the glyph face is installed
};
PanelFonts panelFonts(double scale);

// Whether fontconfig has a face of exactly this family, rather than a substitute.
bool fontInstalled(std::string_view family);

// Widths of texts in the body font, as the layout measures them.
PanelMeasure panelMeasure(const PanelFonts& fonts);

// What the mouse is doing to the panel, as painting shows it.
struct PanelView {
    PanelHit hover;
    PanelHit pressed;
    int32_t scroll = 0;
    bool thumbDrag = false;
};

// The whole client area; an empty image when the layout has no area.
detail::Image paintPanel(const PanelModel& model, const PanelLayout& layout, const PanelPalette& palette,
                         const PanelFonts& fonts, const PanelView& view, std::string_view appName);

} // namespace orv::win
