/*
 * Shows a message box after checking that its title and text are well-formed UTF-8, each replaced
 * by an empty string on its own if not, and translating the style's icon bits into options.
 */
#include "app/ShowMessage.h"

#include "platform/message/MessageBox.h"

#include <climits>

namespace zq::win {

namespace {

// A text the system's box could not take shows as an empty one: too long, or not well-formed UTF-8.
bool wellFormed(const std::string& text) {
    if (text.size() > INT_MAX)
        return false;
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t least = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            // The smallest code that needs this length; anything below it is an overlong form.
            least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            least = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        // The shift leaves only the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. C3 A9 gives 3, then 0xE9.
        uint32_t code = b & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (c & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace

void showMessage(uint32_t owner, const std::string& title, const std::string& text, uint32_t style) {
    orv::win::MessageOptions options;
    options.owner = owner;
    // Only an exact match of the masked bits sets an icon; other values show none.
    options.errorIcon = (style & 0xF0) == kMessageIconError;
    options.informationIcon = (style & 0xF0) == kMessageIconInformation;
    orv::win::showMessageBox(wellFormed(title) ? title : std::string(), wellFormed(text) ? text : std::string(), options);
}

} // namespace zq::win
