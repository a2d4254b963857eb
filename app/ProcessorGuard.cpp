/*
 * Finds the language for a refusal and carries its text from the table to printable bytes.
 * preferredLanguages turns the environment into a list of names, chooseMessageLanguage tries them
 * in order through rowForName, and the row found selects a title and a body. These are decoded to
 * UTF-16, where putProductName edits them in place, and encodeUtf8 makes bytes of them again.
 * Nothing is kept between calls: results live in the caller's buffers, and the two converters cut
 * a text that is too long, while a list that is too long is given up whole.
 */
#include "app/ProcessorGuard.h"

// Built for baseline x86-64 without the runtime library (app/CMakeLists.txt): plain loops over
// fixed buffers, no library call of any kind.

namespace zq::win {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

char16_t lowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

bool isSeparator(char16_t c) {
    return c == u'-' || c == u'_' || c == u'.' || c == u'@';
}

// Whole, ASCII case-insensitive comparison of a lowered code with a table's code.
bool sameCode(const char* lowered, const char* tableCode) {
    // Only the table's side is lowered here, so the first argument must be lower case already.
    size_t i = 0;
    for (; lowered[i] != 0 && tableCode[i] != 0; ++i) {
        char t = tableCode[i];
        if (t >= 'A' && t <= 'Z')
            t = char(t - 'A' + 'a');
        if (lowered[i] != t)
            return false;
    }
    // Both must end together; otherwise "zh" would match "zh-Hans".
    return lowered[i] == 0 && tableCode[i] == 0;
}

// `subtag` has no terminating zero, so `length` bounds the reading. A mere prefix on either side
// is no match.
bool equals(const char16_t* subtag, size_t length, const char* ascii) {
    size_t i = 0;
    for (; i < length && ascii[i] != 0; ++i)
        if (subtag[i] != char16_t(ascii[i]))
            return false;
    return i == length && ascii[i] == 0;
}

// The caller provides the room: "zh-hant" with its zero exactly fills the eight bytes of `code` in
// rowForName.
void copyCode(char* out, const char* code) {
    size_t i = 0;
    for (; code[i] != 0; ++i)
        out[i] = code[i];
    out[i] = 0;
}

// One past the last row, so it can't be mistaken for a real index.
constexpr size_t kNoRow = kRefusalRowCount;

// The row for one language name of `length` units, or kNoRow.
size_t rowForName(const char16_t* name, size_t length) {
    // The language subtag: up to the first separator.
    size_t end = 0;
    while (end < length && !isSeparator(name[end]))
        ++end;
    // Keeps the copy below within the three units of `language`, and drops names such as "POSIX"
    // early.
    if (end == 0 || end >= 4)
        return kNoRow;
    char16_t language[3];
    for (size_t i = 0; i < end; ++i)
        language[i] = lowerAscii(name[i]);
    const size_t languageLength = end;

    // The later subtags, each seen through its first eight characters.
    bool traditional = false;
    // A '.' or '@' starts a character set or modifier, not a subtag, so "zh.UTF-8" has nothing
    // more to look at. In "zh_TW.UTF-8" the walk reads "tw" and then stops at the dot.
    bool stop = end < length && (name[end] == u'.' || name[end] == u'@');
    size_t at = end;
    while (!stop && at < length) {
        const size_t begin = at + 1; // past the separator
        size_t finish = begin;
        while (finish < length && !isSeparator(name[finish]))
            ++finish;
        // A longer subtag is cut to eight units, which still can't pass for one of two or four.
        char16_t subtag[8];
        size_t count = 0;
        for (size_t i = begin; i < finish && count < 8; ++i)
            subtag[count++] = lowerAscii(name[i]);
        if ((count == 4 && equals(subtag, 4, "hant")) ||
            (count == 2 && (equals(subtag, 2, "tw") || equals(subtag, 2, "hk") || equals(subtag, 2, "mo"))))
            traditional = true;
        // An explicit script outranks the region after it: "zh-Hans-HK" stays simplified, while
        // "zh-HK" is traditional.
        if (count == 4 && equals(subtag, 4, "hans"))
            break;
        if (finish < length && (name[finish] == u'.' || name[finish] == u'@'))
            break;
        at = finish;
    }

    // Zero-filled, so that the at most three letters copied below are already terminated.
    char code[8] = {};
    for (size_t i = 0; i < languageLength; ++i) {
        const char16_t c = language[i];
        // Non-ASCII matches no table code; a byte outside the table's letters keeps it that way.
        code[i] = c < 0x80 ? char(c) : '\x01';
    }
    // Maps a language to the spelling looked up in the table. Regions are ignored except for
    // Chinese: "pt_PT" also becomes "pt-br". "iw" and "in" are the older codes of "he" and "id",
    // and the Norwegian codes share one row.
    if (equals(language, languageLength, "zh"))
        copyCode(code, traditional ? "zh-hant" : "zh-hans");
    else if (equals(language, languageLength, "pt"))
        copyCode(code, "pt-br");
    else if (equals(language, languageLength, "iw"))
        copyCode(code, "he");
    else if (equals(language, languageLength, "in"))
        copyCode(code, "id");
    else if (equals(language, languageLength, "nb") || equals(language, languageLength, "nn") ||
             equals(language, languageLength, "no"))
        copyCode(code, "nb");

    for (size_t row = 0; row < kRefusalRowCount; ++row)
        if (sameCode(code, refusalRows[row].code))
            return row;
    return kNoRow;
}

size_t decodeRow(const char* text, char16_t* out, size_t capacity) {
    return decodeUtf8(text, out, 0, capacity);
}

// The value of `name` in the environment, or null when it is not there.
const char* environmentValue(const char* const* environment, const char* name) {
    if (environment == nullptr)
        return nullptr;
    for (size_t i = 0; environment[i] != nullptr; ++i) {
        const char* entry = environment[i];
        size_t k = 0;
        // A shorter entry stops the comparison at its own zero. The '=' test then keeps LANG from
        // matching "LANGUAGE=...", where the unit after the four letters is 'U'.
        while (name[k] != 0 && entry[k] == name[k])
            ++k;
        if (name[k] == 0 && entry[k] == '=')
            return entry + k + 1;
    }
    return nullptr;
}

} // namespace

size_t chooseMessageLanguage(const char16_t* languages, size_t length) {
    if (languages == nullptr || length == 0)
        return 0;
    size_t at = 0;
    while (at < length) {
        size_t end = at;
        while (end < length && languages[end] != 0)
            ++end;
        if (end == at)
            return 0; // the empty name ends the list
        // A name without a row is passed over, so the user's next choice gets its turn before the
        // fallback.
        const size_t row = rowForName(languages + at, end - at);
        if (row != kNoRow)
            return row;
        at = end + 1;
    }
    return 0;
}

size_t refusalTitle(size_t row, char16_t* out, size_t capacity) {
    return decodeRow(refusalRows[row < kRefusalRowCount ? row : 0].title, out, capacity);
}

size_t refusalBody(size_t row, char16_t* out, size_t capacity) {
    return decodeRow(refusalRows[row < kRefusalRowCount ? row : 0].text, out, capacity);
}

size_t decodeUtf8(const char* text, char16_t* out, size_t start, size_t capacity) {
    if (out == nullptr || capacity == 0)
        return 0;
    // A start beyond the buffer is moved to its last unit, where only the terminating zero fits.
    size_t index = start < capacity ? start : capacity - 1;
    if (text != nullptr) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        while (*p != 0) {
            const unsigned lead = *p;
            uint32_t value;
            int following;
            // The lead byte gives the first bits and the number of bytes to follow. E2 82 AC
            // starts with 2 and two to follow, then grows to 0x82 and to 0x20AC.
            if (lead < 0x80) {
                value = lead;
                following = 0;
            } else if (lead >= 0xC0 && lead <= 0xDF) {
                value = lead & 0x1F;
                following = 1;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                value = lead & 0x0F;
                following = 2;
            } else if (lead >= 0xF0 && lead <= 0xF7) {
                value = lead & 0x07;
                following = 3;
            } else {
                value = kReplacement;
                following = -1; // a lone continuation byte or 0xF8..0xFF
            }
            ++p;
            for (int i = 0; i < following; ++i) {
                // The terminating zero fails this test too, so a text that breaks off inside a
                // character is not read past its end.
                if (*p < 0x80 || *p > 0xBF) {
                    value = kReplacement; // the bad byte starts the next character
                    break;
                }
                value = (value << 6) | (*p & 0x3F);
                ++p;
            }
            const size_t units = value >= 0x10000 ? 2 : 1;
            // Strictly less room than the capacity, to keep a unit for the zero; a surrogate pair
            // goes in whole or not at all.
            if (index + units >= capacity)
                break;
            if (units == 1) {
                out[index++] = char16_t(value);
            } else {
                // For U+1F600, v is 0xF600: the upper ten bits give 0xD83D and the lower ten
                // 0xDE00.
                const uint32_t v = value - 0x10000;
                out[index++] = char16_t(0xD800 + (v >> 10));
                out[index++] = char16_t(0xDC00 + (v & 0x3FF));
            }
        }
    }
    out[index] = 0;
    return index;
}

void putProductName(char16_t* text) {
    if (text == nullptr)
        return;
    static constexpr char16_t engine[] = u"Orvane";
    static constexpr char16_t product[] = u"Mollo";
    // Separate read and write positions allow the work in place. The new name has five units
    // against six, so `write` never overtakes `read`; a longer name would overwrite text not yet
    // read.
    size_t read = 0;
    size_t write = 0;
    while (text[read] != 0) {
        size_t k = 0;
        while (engine[k] != 0 && text[read + k] == engine[k])
            ++k;
        if (engine[k] == 0) {
            for (size_t i = 0; product[i] != 0; ++i)
                text[write++] = product[i];
            read += k;
        } else {
            text[write++] = text[read++];
        }
    }
    text[write] = 0;
}

size_t preferredLanguages(const char* const* environment, char16_t* out, size_t capacity) {
    if (out == nullptr || capacity == 0)
        return 0;
    size_t at = 0;
    // Cleared by the first name that finds no room; the result is then 0, so a half-written name
    // is never used.
    bool fits = true;
    // Empty names are skipped because an empty name ends the list: "de::fr" must still yield both.
    auto addName = [&](const char* begin, const char* end) {
        if (begin == end)
            return;
        for (const char* c = begin; c != end; ++c) {
            if (at + 1 >= capacity) { // room for this unit and the name's zero
                fits = false;
                return;
            }
            // Through unsigned char, so that a byte from 0x80 up is not sign-extended into another
            // unit.
            out[at++] = char16_t(static_cast<unsigned char>(*c));
        }
        out[at++] = 0;
    };

    if (const char* list = environmentValue(environment, "LANGUAGE")) {
        const char* begin = list;
        for (const char* c = list;; ++c) {
            // The zero counts as a separator too, so the last name is added without a ':' after
            // it.
            if (*c == ':' || *c == 0) {
                addName(begin, c);
                begin = c + 1;
            }
            if (*c == 0)
                break;
        }
    }
    static constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* variable : kLocaleVariables) {
        const char* value = environmentValue(environment, variable);
        // A variable set to nothing counts as unset: an empty LC_ALL lets LC_MESSAGES or LANG
        // decide.
        if (value != nullptr && *value != 0) {
            const char* end = value;
            while (*end != 0)
                ++end;
            addName(value, end);
            break;
        }
    }
    // The closing zero needs a unit of its own. "de:fr" with LANG "en_US" takes 3 + 3 + 6 units
    // and this one, 13 in all.
    if (!fits || at == 0 || at >= capacity)
        return 0;
    out[at++] = 0; // the empty name that ends the list
    return at;
}

size_t encodeUtf8(const char16_t* text, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0)
        return 0;
    size_t at = 0;
    if (text != nullptr) {
        for (size_t i = 0; text[i] != 0; ++i) {
            uint32_t value = text[i];
            // Looking one unit ahead stays inside the text, since at worst it finds the
            // terminating zero, which is no low surrogate. 0xD83D 0xDE00 becomes 0x10000 + 0xF400
            // + 0x200, that is U+1F600.
            if (value >= 0xD800 && value <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                value = 0x10000 + ((value - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else if (value >= 0xD800 && value <= 0xDFFF) {
                // A surrogate without its partner has no UTF-8 form.
                value = kReplacement;
            }
            unsigned char bytes[4];
            size_t count;
            // The lead byte tells the length and each later byte carries six bits: U+00E9 becomes
            // C3 A9.
            if (value < 0x80) {
                bytes[0] = static_cast<unsigned char>(value);
                count = 1;
            } else if (value < 0x800) {
                bytes[0] = static_cast<unsigned char>(0xC0 | (value >> 6));
                bytes[1] = static_cast<unsigned char>(0x80 | (value & 0x3F));
                count = 2;
            } else if (value < 0x10000) {
                bytes[0] = static_cast<unsigned char>(0xE0 | (value >> 12));
                bytes[1] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
                bytes[2] = static_cast<unsigned char>(0x80 | (value & 0x3F));
                count = 3;
            } else {
                bytes[0] = static_cast<unsigned char>(0xF0 | (value >> 18));
                bytes[1] = static_cast<unsigned char>(0x80 | ((value >> 12) & 0x3F));
                bytes[2] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
                bytes[3] = static_cast<unsigned char>(0x80 | (value & 0x3F));
                count = 4;
            }
            // Tested for the whole character before its first byte is written, with one byte kept
            // for the zero.
            if (at + count >= capacity)
                break;
            for (size_t k = 0; k < count; ++k)
                out[at++] = static_cast<char>(bytes[k]);
        }
    }
    out[at] = 0;
    return at;
}

} // namespace zq::win
