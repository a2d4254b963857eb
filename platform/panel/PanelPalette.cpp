/*
 * Settles which of three themes the desktop uses and supplies the colours for it. desktopTheme
 * takes the portal's answer when there is one; otherwise it fetches the XSETTINGS manager's
 * property, has xsettingsString pick the theme name out of the raw bytes and themeOfName turn that
 * name into a theme. Each step that finds nothing falls back to light. No state is kept between
 * calls, so a changed desktop setting shows only when desktopTheme is called again.
 */
#include "platform/panel/PanelPalette.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace orv::win {
namespace {

// The system colours of a high-contrast scheme (white on black, cyan highlight), standing in for
// the named colours of the desktop's high-contrast mode.
constexpr uint32_t kWindow = 0x000000, kWindowText = 0xFFFFFF, kGrayText = 0x3FF23F, kBtnFace = 0x000000,
                   kBtnText = 0xFFFFFF, kHighlight = 0x1AEBFF, kHighlightText = 0x000000;

bool containsFolded(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               // tolower is undefined for negative values other than EOF, so bytes above 0x7F go
               // through unsigned char first.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

} // namespace

// The values are matched to PanelPalette's members by position, and all have one type, so
// reordering the members would shift colours without a compile error.
PanelPalette panelPalette(PanelTheme theme) {
    switch (theme) {
    case PanelTheme::dark:
        return {0x202020, 0xFFFFFF, 0xC5C5C5, 0x787878, 0x2D2D2D, 0x323232, 0x272727, 0x3D3D3D, 0x60CDFF,
                0x5BBDEA, 0x000000, 0x2D2D2D, 0x292929, 0x9A9A9A, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x60CDFF};
    case PanelTheme::highContrast:
        // Faces that turn kHighlight under the pointer pair with kHighlightText; the button face
        // equals the background, so only the border sets a button apart.
        return {kWindow, kWindowText, kWindowText, kGrayText, kBtnFace, kHighlight, kHighlight, kBtnText, kHighlight,
                kHighlight, kHighlightText, kHighlight, kHighlight, kWindowText, kBtnText, kHighlightText,
                kHighlightText, kHighlightText};
    case PanelTheme::light:
    default:
        return {0xF3F3F3, 0x1A1A1A, 0x5D5D5D, 0xA0A0A0, 0xFBFBFB, 0xF6F6F6, 0xF0F0F0, 0xD5D5D5, 0x005FB8,
                0x1A6FC0, 0xFFFFFF, 0xE6E6E6, 0xEDEDED, 0x8A8A8A, 0x1A1A1A, 0x1A1A1A, 0x1A1A1A, 0x005FB8};
    }
}

std::optional<std::string> xsettingsString(std::span<const uint8_t> bytes, std::string_view name) {
    // Byte order, 3 unused, serial, count; then each setting: type, unused, name length (16 bits),
    // the name padded to 4, the serial of its last change, and its value.
    if (bytes.size() < 12) return std::nullopt;
    const bool bigEndian = bytes[0] != 0;
    size_t at = 0;
    auto read = [&](size_t width, uint32_t& out) {
        // `at` never passes the end, so this subtraction cannot wrap; a failed read leaves `at`
        // where it was.
        if (bytes.size() - at < width) return false;
        out = 0;
        for (size_t i = 0; i < width; ++i) {
            // Takes the most significant byte first in either order: little-endian 0D 00 is read
            // from index 1 down to 0 and gives 13.
            const uint32_t b = bytes[at + (bigEndian ? i : width - 1 - i)];
            out = (out << 8) | b;
        }
        at += width;
        return true;
    };
    // "Net/ThemeName" has 13 characters and so takes 16 bytes; a length of 16 stays 16.
    auto pad4 = [](size_t n) { return (n + 3) & ~size_t(3); };
    uint32_t count = 0, skip = 0;
    at = 8;
    if (!read(4, count)) return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
        // These four bytes cover the type, the unused byte and the name length.
        if (bytes.size() - at < 4) return std::nullopt;
        const uint8_t type = bytes[at];
        at += 2;
        uint32_t nameLength = 0;
        if (!read(2, nameLength) || bytes.size() - at < pad4(nameLength)) return std::nullopt;
        const std::string_view settingName(reinterpret_cast<const char*>(bytes.data() + at), nameLength);
        at += pad4(nameLength);
        if (!read(4, skip)) return std::nullopt;
        if (type == 0) { // integer
            if (!read(4, skip)) return std::nullopt;
        } else if (type == 1) { // string
            uint32_t length = 0;
            if (!read(4, length) || bytes.size() - at < pad4(length)) return std::nullopt;
            // Copied without the padding, so the result does not depend on the property's bytes.
            if (settingName == name) return std::string(reinterpret_cast<const char*>(bytes.data() + at), length);
            at += pad4(length);
        } else if (type == 2) { // colour: four 16-bit channels
            if (bytes.size() - at < 8) return std::nullopt;
            at += 8;
        } else {
            // An unknown type has an unknown size, so the next setting cannot be found.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

PanelTheme themeOfName(std::string_view themeName) {
    // Tested before "dark", so a name holding both is high contrast.
    if (containsFolded(themeName, "highcontrast")) return PanelTheme::highContrast;
    if (containsFolded(themeName, "dark")) return PanelTheme::dark;
    return PanelTheme::light;
}

PanelTheme desktopTheme(detail::DisplayServer& display) {
    if (const std::optional<PanelTheme> portal = portalTheme()) return *portal;
    const detail::WindowId manager = display.selectionOwner("_XSETTINGS_S0");
    if (!manager) return PanelTheme::light;
    const std::optional<detail::Property> settings = display.property(manager, "_XSETTINGS_SETTINGS");
    if (!settings || settings->format != 8) return PanelTheme::light;
    const std::optional<std::string> name = xsettingsString(settings->bytes, "Net/ThemeName");
    return name ? themeOfName(*name) : PanelTheme::light;
}

} // namespace orv::win
