/*
 * Converts between UTF-8 and UTF-16 one code point at a time, putting U+FFFD in place of malformed
 * input instead of failing. `toWide` decodes scalars and splits those above U+FFFF into surrogate
 * pairs; `toUtf8` joins pairs and encodes the result. Both give an empty string for empty input
 * and for input over the length limit, so a caller cannot tell the two apart from the result.
 */
#include "platform/text/Utf.h"

#include <cstdint>
#include <limits>

namespace orv::win {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar at `at`, advancing past it; an ill-formed sequence yields U+FFFD and is
// consumed up to its longest well-formed prefix (never past a byte that could start a new one).
char32_t decodeOne(std::string_view s, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t lead = byte(at++);
    if (lead < 0x80)
        return lead;
    int extra;
    char32_t cp;
    uint8_t lo = 0x80, hi = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
        // A narrower second byte bars forms longer than needed: E0 9F BF would spell U+07FF, which
        // fits in two bytes. The F0 limit below does the same for values under U+10000, and the F4
        // limit stops values past U+10FFFF.
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        if (at >= s.size())
            return kReplacement;
        const uint8_t b = byte(at);
        const uint8_t low = k == 0 ? lo : 0x80;
        const uint8_t high = k == 0 ? hi : 0xBF;
        // The offending byte is not consumed, so the next call starts on it: E2 82 41 gives U+FFFD
        // and then the letter A.
        if (b < low || b > high)
            return kReplacement;
        cp = (cp << 6) | (b & 0x3F);
        ++at;
    }
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

constexpr size_t kLongest = size_t(std::numeric_limits<int32_t>::max());

} // namespace

std::u16string toWide(std::string_view utf8) {
    std::u16string out;
    if (utf8.empty() || utf8.size() > kLongest)
        return out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const char32_t cp = decodeOne(utf8, at);
        if (cp >= 0x10000) {
            // For U+1F600 the difference is 0xF600: its upper bits, 0x3D, make D83D and its lower
            // ten, 0x200, make DE00.
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16) {
    std::string out;
    if (utf16.empty() || utf16.size() > kLongest)
        return out;
    // Three bytes a unit is the most this can need, as a surrogate pair takes four bytes for its
    // two units.
    out.reserve(utf16.size() * 3);
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement; // a lone surrogate
        }
        appendUtf8(out, cp);
    }
    // The system's converter answers with an int: a longer result is a failure there too.
    if (out.size() > kLongest)
        return {};
    return out;
}

} // namespace orv::win
