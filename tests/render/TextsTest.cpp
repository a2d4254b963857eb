#include "render/Texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace orv {
namespace {

// Sorted in unsigned byte order: "Open" before "Open file" (a text before its longer forms), and
// the accented key after every ASCII one, which a signed comparison would put first.
const TranslationEntry kEntries[] = {
    {"Close", "Fermer"},
    {"Open", "Ouvrir"},
    {"Open file", "Ouvrir le fichier"},
    {"Quit", nullptr},
    {"Zoom", "Agrandir"},
    {"\xC3\x89tat", "State"},
};
const TranslationTable kTable = {kEntries, std::size(kEntries)};

// Installs a table for one test and puts the program's null table back however the test ends.
class TableScope {
public:
    explicit TableScope(const TranslationTable* table) : saved_(translationTable) { translationTable = table; }
    ~TableScope() { translationTable = saved_; }

private:
    const TranslationTable* saved_;
};

TEST(Texts, FixtureIsSortedAsTheLookupExpects) {
    const auto unsignedLess = [](const TranslationEntry& a, const TranslationEntry& b) {
        return std::lexicographical_compare(
            a.english, a.english + std::strlen(a.english), b.english, b.english + std::strlen(b.english),
            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    };
    EXPECT_TRUE(std::is_sorted(std::begin(kEntries), std::end(kEntries), unsignedLess));
}

TEST(Texts, WithoutATableTheVeryInputComesBack) {
    ASSERT_EQ(translationTable, nullptr);
    const char* english = "Open";
    EXPECT_EQ(translate(english), english);
    EXPECT_STREQ(translate(static_cast<const char*>(nullptr)), "");
    const std::string_view view("Open file", 4);
    EXPECT_EQ(translate(view).data(), view.data());
    EXPECT_EQ(translate(view).size(), 4u);

    // A table whose entries are missing counts as none.
    const TranslationTable empty = {nullptr, 3};
    const TableScope scope(&empty);
    EXPECT_EQ(translate(english), english);
}

TEST(Texts, LookupFindsOnlyWholeTexts) {
    const TableScope scope(&kTable);
    struct Case {
        const char* english;
        const char* translated; // null: the input itself comes back
    };
    const Case cases[] = {
        {"Close", "Fermer"},
        {"Open", "Ouvrir"},
        {"Open file", "Ouvrir le fichier"},
        {"Zoom", "Agrandir"},
        {"\xC3\x89tat", "State"},
        {"Quit", nullptr},       // an entry without a translation
        {"Ope", nullptr},        // an entry begins with it but is longer
        {"Open f", nullptr},
        {"Open files", nullptr}, // longer than every entry it begins with
        {"open", nullptr},       // letter case counts
        {"", nullptr},
        {"Aardvark", nullptr},   // before the first entry
        {"\xC3\x89tats", nullptr}, // after the last
    };
    for (const Case& c : cases) {
        const char* got = translate(c.english);
        if (c.translated == nullptr) {
            EXPECT_EQ(got, c.english) << c.english;
        } else {
            EXPECT_STREQ(got, c.translated) << c.english;
        }

        const std::string_view view = translate(std::string_view(c.english));
        if (c.translated == nullptr) {
            EXPECT_EQ(view.data(), c.english) << c.english;
            EXPECT_EQ(view.size(), std::strlen(c.english)) << c.english;
        } else {
            EXPECT_EQ(view, c.translated) << c.english;
        }
    }
}

TEST(Texts, ViewLookupUsesTheViewsLengthNotATerminator) {
    const TableScope scope(&kTable);
    const char* text = "Open file dialog";
    EXPECT_EQ(translate(std::string_view(text, 4)), "Ouvrir");
    EXPECT_EQ(translate(std::string_view(text, 9)), "Ouvrir le fichier");
    const std::string_view notFound(text, 6);
    EXPECT_EQ(translate(notFound).data(), text);
    EXPECT_EQ(translate(notFound).size(), 6u);
}

TEST(Texts, FillingPutsArgumentsIntoTheirPlaces) {
    struct Case {
        std::string_view pattern;
        std::vector<std::string_view> arguments;
        std::string_view filled;
    };
    const Case cases[] = {
        {"Vulkan {1}: this computer offers Vulkan {2}.", {"1.3", "1.2"},
         "Vulkan 1.3: this computer offers Vulkan 1.2."},
        {"{2}{1}{2}", {"a", "b"}, "bab"},
        {"{1}", {"a"}, "a"},
        {"{9}", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "nine"},
        {"{0}", {"a"}, "{0}"},
        {"{10}", {"a"}, "{10}"},
        {"{ 1}", {"a"}, "{ 1}"},
        {"ends in {1", {"a"}, "ends in {1"},
        {"{", {"a"}, "{"},
        {"{3}", {"a", "b"}, "{3}"},
        {"{1}", {}, "{1}"},
        {"{1}{2}", {"{2}", "x"}, "{2}x"}, // an argument is put in as it reads
        {"{a}", {"x"}, "{a}"},
        {"{{1}}", {"x"}, "{x}"},
        {"no places", {"x"}, "no places"},
        {"", {"x"}, ""},
        {"{1}", {""}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fillPlaceholders(c.pattern, c.arguments), c.filled) << c.pattern;
}

TEST(Texts, EngineNameGivesWayToTheApplications) {
    const std::string message =
        "Windows would not make the program's window again (error {1}).  Start Orvane again.";
    struct Case {
        std::string text;
        std::string_view appName;
        std::string named;
    };
    const Case cases[] = {
        {message, "Mollo", "Windows would not make the program's window again (error {1}).  Start Mollo again."},
        {message, "", message},
        {message, "Orvane", message},
        {"Orvane and Orvane", "Mollo", "Mollo and Mollo"},
        {"OrvaneOrvane", "M", "MM"},
        {"orvane, ORVANE, Orv ane", "Mollo", "orvane, ORVANE, Orv ane"},
        {"Start Orvane", "Big Orvane", "Start Big Orvane"}, // not replaced again inside the name
        {"Orvan", "Mollo", "Orvan"},
        {"", "Mollo", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withAppName(c.text, c.appName), c.named) << c.text << " / " << c.appName;
}

} // namespace
} // namespace orv
