#pragma once
// The controls panel's colours in its three themes, and the desktop's choice between them. The
// desktop's word is its colour-scheme setting as the desktop portal gives it on the session bus
// (org.freedesktop.appearance "color-scheme", and "contrast" for high contrast); where the portal
// has no word, the XSETTINGS manager's "Net/ThemeName" (a name holding "HighContrast" is high
// contrast, one holding "dark" is dark); with neither the panel is light. Colours are 0xRRGGBB.
// Main thread, like the panel.

#include "platform/window/DisplayServer.h"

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

// The desktop portal's word (DBUS_SESSION_BUS_ADDRESS names the bus); none without a portal or a
// preference. Waits at most a quarter of a second for each answer.
std::optional<PanelTheme> portalTheme();

// The desktop's theme: the portal's word, else the display's XSETTINGS manager's, else light.
PanelTheme desktopTheme(detail::DisplayServer& display);

} // namespace orv::win
