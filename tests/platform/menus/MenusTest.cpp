// The menu model: labels (shortcut column, ampersands, access keys), the access keys of top-level
// names with and without a translation, filling menus from the flat list, and finding a top-level
// menu's contents.

#include "platform/menus/Menus.h"
#include "render/Texts.h"

#include <gtest/gtest.h>

namespace orv::win {
namespace {

using Kind = MenuEntry::Kind;
using Type = Menu::Item::Type;

// A translation table in place while the scope lives.
class TableScope {
public:
    explicit TableScope(const TranslationTable* table) : saved_(translationTable) { translationTable = table; }
    ~TableScope() { translationTable = saved_; }

private:
    const TranslationTable* saved_;
};

// Sorted by the English text's bytes.
const TranslationEntry kGerman[] = {
    {"File", "Datei"},
    {"Help", "Hilfe"},
    {"Pause", "Anhalten"},
    {"Scenes", "\xd0\xa1\xd1\x86\xd0\xb5\xd0\xbd\xd1\x8b"}, // Сцены: no ASCII letter
    {"Space", "Leertaste"},
    {"View", "\xd0\x92\xd0\xb8\xd0\xb4"},                 // Вид
};
const TranslationTable kGermanTable{kGerman, std::size(kGerman)};

MenuEntry sub(const char* text) { return {Kind::submenu, text}; }
MenuEntry end() { return {Kind::end}; }
MenuEntry sep() { return {Kind::separator}; }
MenuEntry item(const char* text, uint32_t id, bool checked = false, bool enabled = true) {
    return {Kind::item, text, id, uint8_t(checked), uint8_t(enabled)};
}

TEST(MenuLabels, ShortcutsAmpersandsAndTopLevelKeys) {
    struct Case {
        const char* text;
        bool topLevel;
        std::u16string label;
    };
    const Case cases[] = {
        {"Pause\tSpace", false, u"Pause\tSpace"},
        {"Save & quit", false, u"Save && quit"},
        {"File", false, u"File"},
        {"File", true, u"&File"},
        {"Scenes", true, u"&Scenes"},
        {"View", true, u"&View"},
        {"Help", true, u"&Help"},
        {"Places", true, u"&Places"},
        {"Rock & roll", true, u"&Rock && roll"},
        {"123", true, u"123(&1)"},            // no letter: the first character, appended
        {"?!", true, u"?!(&?)"},
        {"\xe2\x80\xa6", true, u"\u2026(&\u2026)"},        // outside ASCII: the whole character
        {"\xf0\x9f\x8c\x8a!", true, u"\U0001F30A!(&\U0001F30A)"}, // also one of two UTF-16 units
        {"", true, u""},
        {"", false, u""},
        {"Bad \xff byte", false, u""},         // not UTF-8: shown empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(menuLabel(c.text, c.topLevel), c.label);
    }
}

TEST(MenuLabels, TranslatedNamesKeepTheirKeysOrTakeThemFromEnglish) {
    TableScope scope(&kGermanTable);
    EXPECT_EQ(menuLabel("Pause\tSpace", false), u"Anhalten\tLeertaste");
    EXPECT_EQ(menuLabel("File", true), u"&Datei");
    EXPECT_EQ(menuLabel("Help", true), u"&Hilfe");
    // No free ASCII letter in the translation: the English name's, in parentheses, no blank.
    EXPECT_EQ(menuLabel("View", true), u"\u0412\u0438\u0434(&V)");
    EXPECT_EQ(menuLabel("Scenes", true), u"\u0421\u0446\u0435\u043d\u044b(&S)");
}

TEST(AccessKeys, FirstFreeLetterOfTheTranslationThenOfEnglishThenTheFirstCharacter) {
    struct Case {
        const char* name;
        const char* taken;
        AccessKey key;
    };
    const Case cases[] = {
        {"File", "", {'F', 0}},
        {"file", "", {'F', 0}},
        {"File", "FI", {'L', 2}},
        {"2 Views", "", {'V', 2}},
        {"AAA", "A", {'A', std::nullopt}}, // every letter taken: the first character
        {"", "", {0, std::nullopt}},
        {"\xc3\xa9t\xc3\xa9", "T", {U'\u00e9', std::nullopt}}, // kept as it is, not upper-cased
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(accessKey(c.name, c.taken), c.key);
    }
    // The defaults hand out their keys in order; other names start from nothing taken.
    EXPECT_EQ(topLevelKey("File").key, 'F');
    EXPECT_EQ(topLevelKey("Places").key, 'P');
    EXPECT_EQ(topLevelKey("View").key, 'V');
    EXPECT_EQ(topLevelKey("Help").key, 'H');
    EXPECT_EQ(topLevelKey("Scenes").key, 'S');
    EXPECT_EQ(topLevelKey("Fog"), (AccessKey{'F', 0}));
    EXPECT_EQ(topLevelKey("file").key, 'F') << "compared byte for byte, so not a default, but its own F";
}

TEST(AccessKeys, TranslatedDefaultsAvoidTheKeysBeforeThem) {
    const TranslationEntry entries[] = {{"File", "Fichier"}, {"Places", "Fonds"}};
    const TranslationTable table{entries, std::size(entries)};
    TableScope scope(&table);
    EXPECT_EQ(topLevelKey("File"), (AccessKey{'F', 0}));
    EXPECT_EQ(topLevelKey("Places"), (AccessKey{'O', 1})) << "F is File's";
    EXPECT_EQ(menuLabel("Places", true), u"F&onds");
}

const std::vector<MenuEntry> kList = {
    sub("File"),  item("Open\tCtrl+O", 10), sep(), sub("Recent"), item("a", 11), item("b", 12), end(), end(),
    sub("View"),  item("Full screen\tF11", 20, true), item("Slow", 21, false, false), end(),
    end(), // a stray end closes nothing
    sub("Help"),  item("About", 30), end(),
};

TEST(FillMenu, NestsAtSubmenusAndEndsWithFlagsIdsAndKeysOnlyAtTheTop) {
    Menu menu;
    fillMenu(menu, kList, 0, kList.size(), true);
    ASSERT_EQ(menu.items.size(), 3u);
    EXPECT_EQ(menu.items[0].label, u"&File");
    EXPECT_EQ(menu.items[1].label, u"&View");
    EXPECT_EQ(menu.items[2].label, u"&Help");
    const Menu& file = *menu.items[0].popup;
    ASSERT_EQ(file.items.size(), 3u);
    EXPECT_EQ(file.items[0].label, u"Open\tCtrl+O");
    EXPECT_EQ(file.items[0].id, 10u);
    EXPECT_EQ(file.items[1].type, Type::separator);
    EXPECT_EQ(file.items[2].type, Type::popup);
    EXPECT_EQ(file.items[2].label, u"Recent") << "a nested menu's heading has no key";
    EXPECT_EQ(file.items[2].popup->items.size(), 2u);
    const Menu& view = *menu.items[1].popup;
    ASSERT_EQ(view.items.size(), 2u);
    EXPECT_TRUE(view.items[0].checked);
    EXPECT_FALSE(view.items[0].grayed);
    EXPECT_FALSE(view.items[1].checked);
    EXPECT_TRUE(view.items[1].grayed);

    Menu plain;
    fillMenu(plain, kList, 0, kList.size(), false);
    EXPECT_EQ(plain.items[0].label, u"File");

    Menu part; // a range that starts inside: its ends close nothing it did not open
    fillMenu(part, kList, 4, 9, false);
    ASSERT_EQ(part.items.size(), 3u);
    EXPECT_EQ(part.items[2].type, Type::popup);
    EXPECT_TRUE(part.items[2].popup->items.empty());
}

TEST(FillMenu, TopLevelContentsByPosition) {
    EXPECT_EQ(topMenuContents(kList, 0), (std::pair<size_t, size_t>{1, 7}));
    EXPECT_EQ(topMenuContents(kList, 1), (std::pair<size_t, size_t>{9, 11}));
    EXPECT_EQ(topMenuContents(kList, 2), (std::pair<size_t, size_t>{14, 15}));
    EXPECT_EQ(topMenuContents(kList, 3), std::nullopt);
    EXPECT_EQ(topMenuContents({}, 0), std::nullopt);
    const std::vector<MenuEntry> open = {sub("File"), item("a", 1)};
    EXPECT_EQ(topMenuContents(open, 0), (std::pair<size_t, size_t>{1, 2})) << "never closed: to the list's end";
}

} // namespace
} // namespace orv::win
