// The menu list: the whole table for one state, the enable and check rules as cases, and the cap
// of 192 scenes.

#include "app/Commands.h"
#include "app/Menus.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zq::win {
namespace {

using orv::win::MenuEntry;

// One line per entry: kind, text, command, and "x" for checked, "-" for disabled.
std::string describe(const std::vector<MenuEntry>& entries) {
    static const char* const kinds[] = {"item", "separator", "submenu", "end"};
    std::ostringstream out;
    for (const MenuEntry& entry : entries) {
        std::string text = entry.text;
        for (char& c : text)
            if (c == '\t')
                c = '|';
        out << kinds[static_cast<int>(entry.kind)] << ' ' << text << ' ' << entry.command << (entry.checked ? " x" : "")
            << (entry.enabled ? "" : " -") << '\n';
    }
    return out.str();
}

const MenuEntry* itemOf(const std::vector<MenuEntry>& entries, uint32_t command) {
    for (const MenuEntry& entry : entries)
        if (entry.kind == MenuEntry::Kind::item && entry.command == command)
            return &entry;
    return nullptr;
}

TEST(BuildMenus, TheWholeListForAFullScreenSceneSpanningTheMonitors) {
    MenuModel model;
    model.titles = {"Tide", "Embers"};
    model.checkedScene = 1;
    model.hasCheckedScene = true;
    model.fullScreen = true;
    model.span = true;
    EXPECT_EQ(describe(buildMenus(model)), "submenu File 0\n"
                                           "item Exit|Alt+F4 2400\n"
                                           "end  0\n"
                                           "submenu Scenes 0\n"
                                           "item Next Scene|Right Arrow 1300\n"
                                           "item Previous Scene|Left Arrow 1301\n"
                                           "separator  0\n"
                                           "item Tide 3000\n"
                                           "item Embers 3001 x\n"
                                           "end  0\n"
                                           "submenu View 0\n"
                                           "item Full Screen|F11 2000 x\n"
                                           "item Live Wallpaper 2001\n"
                                           "item Pause|Space 2002\n"
                                           "separator  0\n"
                                           "submenu Span 0\n"
                                           "item One Monitor 2010\n"
                                           "item Span All Monitors 2011 x\n"
                                           "item Repeat on Each Monitor 2012\n"
                                           "end  0\n"
                                           "end  0\n"
                                           "submenu Help 0\n"
                                           "item About Mollo 2300\n"
                                           "end  0\n");
}

TEST(BuildMenus, EnableAndCheckRules) {
    struct Marks {
        bool checked;
        bool enabled;
    };
    const auto marks = [](const MenuModel& model, uint32_t command) {
        const std::vector<MenuEntry> entries = buildMenus(model);
        const MenuEntry* entry = itemOf(entries, command);
        EXPECT_NE(entry, nullptr) << command;
        return entry ? Marks{entry->checked != 0, entry->enabled != 0} : Marks{};
    };
    MenuModel one;
    one.titles = {"Tide"};
    // One scene: next and previous are disabled. Nothing made yet: no scene checked, pause disabled.
    EXPECT_FALSE(marks(one, 1300).enabled);
    EXPECT_FALSE(marks(one, 1301).enabled);
    EXPECT_FALSE(marks(one, 3000).checked);
    EXPECT_FALSE(marks(one, 2002).enabled);
    // Paused after a draw failure, with no place: pause stays enabled, and checked.
    MenuModel failed = one;
    failed.paused = true;
    EXPECT_TRUE(marks(failed, 2002).enabled);
    EXPECT_TRUE(marks(failed, 2002).checked);
    // The live wallpaper: full screen neither checked nor enabled, the wallpaper item checked.
    MenuModel wallpaper = one;
    wallpaper.fullScreen = true;
    wallpaper.liveWallpaper = true;
    EXPECT_FALSE(marks(wallpaper, 2000).checked);
    EXPECT_FALSE(marks(wallpaper, 2000).enabled);
    EXPECT_TRUE(marks(wallpaper, 2001).checked);
    // Span off: one monitor checked whatever the repeat flag holds; span and repeat: repeat checked.
    MenuModel spanOff = one;
    spanOff.repeat = true;
    EXPECT_TRUE(marks(spanOff, 2010).checked);
    EXPECT_FALSE(marks(spanOff, 2011).checked);
    EXPECT_FALSE(marks(spanOff, 2012).checked);
    MenuModel repeating = one;
    repeating.span = true;
    repeating.repeat = true;
    EXPECT_FALSE(marks(repeating, 2010).checked);
    EXPECT_FALSE(marks(repeating, 2011).checked);
    EXPECT_TRUE(marks(repeating, 2012).checked);
}

TEST(BuildMenus, TheScenesMenuHoldsTheFirst192Scenes) {
    MenuModel model;
    for (int i = 0; i < 200; ++i)
        model.titles.push_back("Scene " + std::to_string(i));
    model.checkedScene = 195; // beyond the menu: no mark shown
    model.hasCheckedScene = true;
    const std::vector<MenuEntry> entries = buildMenus(model);
    int scenes = 0;
    for (const MenuEntry& entry : entries)
        if (entry.kind == MenuEntry::Kind::item && entry.command >= 3000) {
            EXPECT_EQ(entry.text, "Scene " + std::to_string(scenes));
            EXPECT_EQ(entry.command, 3000u + scenes);
            EXPECT_FALSE(entry.checked);
            ++scenes;
        }
    EXPECT_EQ(scenes, 192);
    EXPECT_EQ(itemOf(entries, 3192), nullptr);
    // Every listed scene number is one the command table takes as a choice.
    EXPECT_EQ(commandAction(3191, model.titles.size()).kind, Action::Kind::chooseScene);
}

} // namespace
} // namespace zq::win
