#pragma once
// The controls panel's colours in its three themes, and the desktop's choice between them. The
// desktop's word is read from the XSETTINGS manager (the "Net/ThemeName" setting: a name holding
// "HighContrast" is high contrast, one holding "dark" is dark); without a manager the panel is
// light. Colours are 0xRRGGBB. Main thread, like the panel.

#include "platform/windows/window/DisplayServer.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orv::win {

enum class PanelTheme : uint8_t { light, dark, highContrast };

struct PanelPalette {
    uint32_t background, text, secondaryText, disabledText, buttonFace, buttonFaceHover, buttonFacePressed,
        buttonBorder, accent, accentHover, textOnAccent, currentRowFace, hoverFace, scrollThumb, buttonText,
        buttonTextHover, activeText, activeMarker;
    bool operator==(const PanelPalette&) const = default;
};

PanelPalette panelPalette(PanelTheme theme);

// One setting's string value from the bytes of an _XSETTINGS_SETTINGS property; none when it is
// missing, not a string or the bytes are cut short.
std::optional<std::string> xsettingsString(std::span<const uint8_t> bytes, std::string_view name);

// The theme a theme name stands for.
PanelTheme themeOfName(std::string_view themeName);

// The desktop's theme as the display's XSETTINGS manager gives it; light when there is none.
PanelTheme desktopTheme(detail::DisplayServer& display);

} // namespace orv::win
