#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace orv::win {
namespace {

// Shows a UTF-16 text as its units, for failure messages.
std::string units(std::u16string_view text) {
    std::string shown;
    char unit[8];
    for (char16_t c : text) {
        std::snprintf(unit, sizeof unit, "%04X ", unsigned(c));
        shown += unit;
    }
    return shown;
}

std::string bytes(std::string_view text) {
    std::string shown;
    char byte[4];
    for (char c : text) {
        std::snprintf(byte, sizeof byte, "%02X ", unsigned(static_cast<unsigned char>(c)));
        shown += byte;
    }
    return shown;
}

TEST(Utf, WellFormedTextsMakeTheRoundTrip) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"settings.txt", u"settings.txt"},
        {"\x7F", u"\x7F"},
        {"m\xC3\xA9" "duse", u"m\u00E9duse"},                 // two bytes
        {"\xDF\xBF", u"\u07FF"},                               // largest of two bytes
        {"\xE0\xA0\x80", u"\u0800"},                           // smallest of three
        {"\xE6\xB0\xB4\xE6\xAF\x8D", u"\u6C34\u6BCD"},         // three bytes
        {"\xEE\x80\x80\xEF\xBF\xBD", u"\uE000\uFFFD"},         // around the surrogates
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x9F\x8C\x8A", u"\U0001F30A"},                   // a surrogate pair
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},                   // the last scalar
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // a zero unit is carried
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toWide(c.utf8), c.utf16) << bytes(c.utf8) << "-> " << units(toWide(c.utf8));
        EXPECT_EQ(toUtf8(c.utf16), c.utf8) << units(c.utf16) << "-> " << bytes(toUtf8(c.utf16));
    }
}

TEST(Utf, EmptyTextsStayEmpty) {
    EXPECT_EQ(toWide(""), u"");
    EXPECT_EQ(toUtf8(u""), "");
}

// Ill-formed UTF-8: each longest ill-formed stretch becomes one U+FFFD, and a byte that may begin
// a new sequence is never swallowed by the broken one before it.
TEST(Utf, IllFormedUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"\x80", u"\uFFFD"},                           // a lone continuation byte
        {"a\xBF" "b", u"a\uFFFDb"},
        {"\xC0\x80", u"\uFFFD\uFFFD"},                 // overlong NUL
        {"\xC1\xBF", u"\uFFFD\uFFFD"},
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},       // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},       // an encoded surrogate
        {"\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"\xF5\x80", u"\uFFFD\uFFFD"},
        {"\xFF", u"\uFFFD"},
        {"\xC3", u"\uFFFD"},                           // cut short at the end
        {"\xE6\xB0", u"\uFFFD"},
        {"\xF0\x9F\x8C", u"\uFFFD"},
        {"\xE6\xB0" "a", u"\uFFFDa"},                  // cut short, then a plain letter
        {"\xC3\xC3\xA9", u"\uFFFD\u00E9"},             // the second lead starts afresh
        {"\xF0\x9F\xF0\x9F\x8C\x8A", u"\uFFFD\U0001F30A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toWide(c.utf8), c.utf16) << bytes(c.utf8) << "-> " << units(toWide(c.utf8));
}

TEST(Utf, LoneSurrogatesBecomeReplacementCharacters) {
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {u"\xD83C", "\xEF\xBF\xBD"},                           // a high one at the end
        {u"\xDF0A", "\xEF\xBF\xBD"},                           // a low one alone
        {u"\xD83C" "a", "\xEF\xBF\xBD" "a"},                   // a high one before a letter
        {u"\xDF0A\xD83C", "\xEF\xBF\xBD\xEF\xBF\xBD"},         // the pair the wrong way round
        {u"\xD83C\xD83C\xDF0A", "\xEF\xBF\xBD\xF0\x9F\x8C\x8A"}, // a high one, then a whole pair
    };
    for (const Case& c : cases)
        EXPECT_EQ(toUtf8(c.utf16), c.utf8) << units(c.utf16) << "-> " << bytes(toUtf8(c.utf16));
}

} // namespace
} // namespace orv::win
