// The start-up guard's helpers, called in-process: language choice, decoding, the product's name,
// the language list from the environment and the table of refusal texts.

#include "app/ProcessorGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zq::win;

namespace {

// The system's list form: names separated by a zero, ended by an empty name.
std::u16string languageList(const std::vector<std::string>& names) {
    std::u16string list;
    for (const auto& name : names) {
        // The cast to unsigned char keeps a byte of 0x80 or above from being sign-extended where
        // char is signed.
        for (char c : name)
            list.push_back(char16_t(static_cast<unsigned char>(c)));
        // Each name brings its own zero, so an empty name leaves two zeros in a row, which is the
        // list's end mark.
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

// Widens char by char, so it is right for ASCII only.
std::u16string utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

std::string utf8(const std::u16string& text) {
    // One UTF-16 unit takes at most three bytes of UTF-8 (a surrogate pair takes four for its two
    // units), and the last byte is for the terminating zero.
    std::vector<char> bytes(text.size() * 3 + 1);
    const size_t n = encodeUtf8(text.c_str(), bytes.data(), bytes.size());
    return std::string(bytes.data(), n);
}

// Counts matches that do not overlap: "\n\n" holds "\n" twice and "\n\n" once. `part` must not be
// empty, or the search would never move on.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

} // namespace

TEST(ProcessorGuard, ChoosesTheRowOfThePreferredLanguage) {
    struct Case {
        std::vector<std::string> names;
        size_t row;
    };
    // Rows are places in refusalRows, in the order EveryRowSaysTheSameFactsAndFitsItsBuffers
    // lists: 5 is zh-Hans, 10 zh-Hant, 13 de. Row 0 is English and also the answer when no name
    // matches, so "en-US" and "xx" expect the same number.
    const Case cases[] = {
        {{"en-US"}, 0},
        {{"fr-CA"}, 8},
        {{"zh-TW"}, 10},
        {{"zh-HK"}, 10},
        {{"zh-MO"}, 10},
        {{"zh-Hant-CN"}, 10},
        {{"zh-CN"}, 5},
        {{"zh-SG"}, 5},
        {{"zh"}, 5},
        {{"zh-Hans-HK"}, 5},
        {{"zh-TW-Hans"}, 10}, // the mark set before "hans" stays
        {{"pt-PT"}, 3},
        {{"PT-br"}, 3},
        {{"iw-IL"}, 21},
        {{"in-ID"}, 19},
        {{"no"}, 23},
        {{"nn-NO"}, 23},
        {{"nb-NO"}, 23},
        {{"es-419"}, 6},
        {{"ar-EG"}, 11},
        {{"fil-PH", "de-DE"}, 13},
        {{"xx", "yy-ZZ"}, 0},
        {{"abcd-EF"}, 0},
        {{"abcd-EF", "ja"}, 1},
        // The environment's forms: underscores, code sets and modifiers.
        {{"de_DE.UTF-8"}, 13},
        {{"zh_TW.UTF-8"}, 10},
        {{"zh_CN.UTF-8@hant"}, 5}, // nothing after the "." is looked at
        {{"zh@TW"}, 5},
        {{"C", "ko_KR.UTF-8"}, 9},
        {{"sr@latin"}, 0},
        {{"-fr"}, 0}, // an empty language subtag
    };
    for (const Case& c : cases) {
        // The length passed includes the closing zeros: "ja" makes four units.
        const std::u16string list = languageList(c.names);
        EXPECT_EQ(chooseMessageLanguage(list.data(), list.size()), c.row) << c.names.front();
    }
}

TEST(ProcessorGuard, ListEdgesGiveEnglishOrStopEarly) {
    EXPECT_EQ(chooseMessageLanguage(nullptr, 10), 0u);
    const std::u16string list = languageList({"de", "fr"});
    // The list starts with "de", which would be row 13, but a length of 0 means none of it is
    // read.
    EXPECT_EQ(chooseMessageLanguage(list.data(), 0), 0u);
    // The length ends the name: "d" is no language.
    EXPECT_EQ(chooseMessageLanguage(list.data(), 1), 0u);
    // An empty name ends the list before "fr".
    const std::u16string stopped = languageList({"xx", "", "fr"});
    // The length covers all eight units, x x 0 0 f r 0 0, so it is the empty name and not the
    // length that hides "fr" (row 8).
    EXPECT_EQ(chooseMessageLanguage(stopped.data(), stopped.size()), 0u);
}

TEST(ProcessorGuard, DecodesUtf8IntoBoundedBuffers) {
    struct Case {
        const char* text;
        size_t start;
        size_t capacity;
        std::u16string expected; // the buffer from `start` up to the terminating zero
        size_t result;
    };
    // The capacity counts the terminating zero: "abc" in 3 units keeps "ab". The result is the
    // index of that zero from the buffer's beginning, not the units written, so "x" at start 2
    // gives 3. F0 9F 98 80 is U+1F600: less 0x10000 it is 0xF600, whose upper bits 0x3D and lower
    // ten bits 0x200 make the pair D83D DE00.
    const Case cases[] = {
        {"\xE2\x82", 0, 8, {0xFFFD}, 1},
        {"\xC3\x28", 0, 8, {0xFFFD, u'('}, 2},
        {"\xF0\x9F\x98\x80", 0, 8, {0xD83D, 0xDE00}, 2},
        {"\xF0\x9F\x98\x80", 0, 2, {}, 0}, // the pair and its zero do not fit
        {"\xF7\xBF\xBF\xBF", 0, 8, {0xDFBF, 0xDFFF}, 2}, // past U+10FFFF: no check, as written
        {"a\xF0\x9F\x98\x80", 0, 3, {u'a'}, 1},
        {"\x80x", 0, 8, {0xFFFD, u'x'}, 2},
        {"\xF8", 0, 8, {0xFFFD}, 1},
        {"\xC3\xA9t\xC3\xA9", 0, 8, {0xE9, u't', 0xE9}, 3},
        {"abc", 0, 3, {u'a', u'b'}, 2},
        {nullptr, 2, 8, {}, 2},
        {"x", 2, 8, {u'x'}, 3},
        {"xy", 9, 4, {}, 3}, // a start past the end writes only the zero at the last unit
    };
    for (const Case& c : cases) {
        // Longer than the largest capacity in the table, so that buffer[c.capacity] exists and
        // still holds '#' unless the decoder wrote too far.
        std::u16string buffer(16, u'#');
        const size_t result = decodeUtf8(c.text, buffer.data(), c.start, c.capacity);
        EXPECT_EQ(result, c.result) << (c.text ? c.text : "(null)");
        // For start 9 and capacity 4 this gives 3, the same as the result, so the compared part is
        // empty. With 9 itself, result - from would wrap round and the rest of the buffer would be
        // compared.
        const size_t from = c.start < c.capacity ? c.start : c.capacity - 1;
        EXPECT_EQ(buffer.substr(from, result - from), c.expected) << (c.text ? c.text : "(null)");
        EXPECT_EQ(buffer[result], 0);
        EXPECT_EQ(buffer[c.capacity], u'#') << "wrote past its capacity";
    }
    char16_t untouched = u'#';
    // With a capacity of 0 there is no room even for the zero, so nothing may be written.
    EXPECT_EQ(decodeUtf8("a", &untouched, 0, 0), 0u);
    EXPECT_EQ(untouched, u'#');
    EXPECT_EQ(decodeUtf8("a", nullptr, 0, 4), 0u);
}

TEST(ProcessorGuard, PutsTheProductNameInPlaceOfTheEngine) {
    // The match is by exact case, and a broken-off match must not hide the one that follows: in
    // "OrvanOrvane" the second O starts the name.
    const std::pair<std::string, std::string> cases[] = {
        {"Orvane", "Mollo"},
        {"To use Orvane, use Orvane.", "To use Mollo, use Mollo."},
        {"orvane ORVANE", "orvane ORVANE"},
        {"OrvanOrvane", "OrvanMollo"},
        {"Orvan", "Orvan"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        std::u16string text = utf16(input);
        text.push_back(0);
        putProductName(text.data());
        // "Mollo" is a unit shorter than "Orvane", so the text shrinks in place while the string
        // keeps its size. Reading through c_str() stops at the moved zero and leaves the remains
        // out.
        EXPECT_EQ(std::u16string(text.c_str()), utf16(expected));
    }
}

TEST(ProcessorGuard, EveryRowSaysTheSameFactsAndFitsItsBuffers) {
    const char* const codes[kRefusalRowCount] = {"en", "ja", "pl", "pt-BR", "ru", "zh-Hans", "es", "uk",
                                                 "fr", "ko", "zh-Hant", "ar", "vi", "de", "it", "nl",
                                                 "tr", "sv", "th", "id", "hi", "he", "da", "nb"};
    for (size_t row = 0; row < kRefusalRowCount; ++row) {
        const RefusalRow& r = refusalRows[row];
        SCOPED_TRACE(r.code);
        EXPECT_STREQ(r.code, codes[row]);
        // Rows 11 and 21 are Arabic and Hebrew.
        EXPECT_EQ(r.rightToLeft != 0, row == 11 || row == 21);

        char16_t title[kRefusalTitleCapacity];
        char16_t text[kRefusalTextCapacity];
        const size_t titleLength = refusalTitle(row, title, kRefusalTitleCapacity);
        const size_t textLength = refusalBody(row, text, kRefusalTextCapacity);
        // Nothing was cut: the whole text round-trips.
        EXPECT_LT(titleLength, kRefusalTitleCapacity - 1);
        // A text that just fills the buffer looks the same as one that was cut, so at least one
        // unit must be left over.
        EXPECT_LT(textLength, kRefusalTextCapacity - 1);
        EXPECT_EQ(utf8(title), r.title);
        EXPECT_EQ(utf8(text), r.text);

        const std::string body = r.text;
        EXPECT_EQ(count(body, "\n\n"), 1u);
        // Together with the check above, the blank line between the two paragraphs is the only
        // line break.
        EXPECT_EQ(count(body, "\n"), 2u);
        for (const char* fact : {"AVX2", "FMA", "2015", "Orvane"})
            EXPECT_NE(body.find(fact), std::string::npos) << fact;
        EXPECT_NE(std::string(r.title).find("Orvane"), std::string::npos);

        putProductName(title);
        putProductName(text);
        EXPECT_EQ(count(utf8(title) + utf8(text), "Orvane"), 0u);
        // `body` was copied from the table and still has the engine's name, so it tells how many
        // replacements are due.
        EXPECT_EQ(count(utf8(text), "Mollo"), count(body, "Orvane"));
    }
}

TEST(ProcessorGuard, EnglishRowAndTheIndonesianNames) {
    char16_t title[kRefusalTitleCapacity];
    char16_t text[kRefusalTextCapacity];
    refusalTitle(0, title, kRefusalTitleCapacity);
    refusalBody(0, text, kRefusalTextCapacity);
    putProductName(title);
    putProductName(text);
    EXPECT_EQ(utf8(title), "Mollo cannot run on this computer");
    EXPECT_EQ(utf8(text),
              "This computer's processor lacks the AVX2 and FMA instructions that Mollo needs, so it cannot start.  "
              "Most processors made since 2015 have them; some low-cost models do not.\n\n"
              "To use Mollo, use a computer with a newer processor.");

    refusalBody(19, text, kRefusalTextCapacity);
    putProductName(text);
    // Row 19 is Indonesian, which names the product three times where the English text does so
    // twice.
    EXPECT_EQ(count(utf8(text), "Mollo"), 3u);

    // A row past the table is row 0; a short buffer cuts at a whole character.
    char16_t past[kRefusalTitleCapacity];
    // 24 is the first index after the 24 rows.
    refusalTitle(24, past, kRefusalTitleCapacity);
    refusalTitle(0, title, kRefusalTitleCapacity);
    EXPECT_EQ(std::u16string(past), std::u16string(title));
    char16_t shortTitle[10];
    // Nine units and the zero fill the ten; the name is still the engine's, as putProductName was
    // not called.
    EXPECT_EQ(refusalTitle(0, shortTitle, 10), 9u);
    EXPECT_EQ(std::u16string(shortTitle), u"Orvane ca");
}

TEST(ProcessorGuard, ReadsTheLanguageListFromTheEnvironment) {
    struct Case {
        std::vector<const char*> environment;
        std::vector<std::string> names; // empty: no list
    };
    // LANGUAGE's names come first, then one locale: LC_ALL before LC_MESSAGES before LANG, an
    // empty value counting as unset. Empty pieces in "fr::de:" are dropped, since an empty name
    // would end the list before "de". Variable names must match whole, so LANGUAGES and XLANG give
    // nothing.
    const Case cases[] = {
        {{"LANGUAGE=fr:de", "LANG=en_US.UTF-8"}, {"fr", "de", "en_US.UTF-8"}},
        {{"LANG=pt_BR.UTF-8", "LC_MESSAGES=ja_JP", "LC_ALL=ko_KR"}, {"ko_KR"}},
        {{"LC_ALL=", "LC_MESSAGES=ja_JP", "LANG=de"}, {"ja_JP"}},
        {{"LANGUAGE=fr::de:", "PATH=/bin"}, {"fr", "de"}},
        {{"LANGUAGES=fr", "XLANG=de"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<const char*> environment = c.environment;
        // No count is passed, so the null pointer is what ends the environment.
        environment.push_back(nullptr);
        char16_t list[kLanguageListCapacity];
        const size_t length = preferredLanguages(environment.data(), list, kLanguageListCapacity);
        // languageList would turn no names into a single zero, whereas the function reports a
        // length of 0, so this case is checked apart.
        if (c.names.empty()) {
            EXPECT_EQ(length, 0u);
            continue;
        }
        // The length takes in both closing zeros, as languageList's result does.
        EXPECT_EQ(std::u16string(list, length), languageList(c.names));
    }

    // A list that does not fit is no list.
    const std::string tooLong = "LANGUAGE=" + std::string(300, 'x');
    // 300 letters need 302 units with their zeros, so this case holds only while
    // kLanguageListCapacity is below that.
    const char* environment[] = {tooLong.c_str(), nullptr};
    char16_t list[kLanguageListCapacity];
    EXPECT_EQ(preferredLanguages(environment, list, kLanguageListCapacity), 0u);
}
