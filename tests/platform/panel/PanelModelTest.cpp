// The controls panel's model: which entries of the menu list it shows and where, the change test,
// and scrolling the current scene into view.

#include "platform/panel/PanelLayout.h"
#include "platform/panel/PanelModel.h"

#include <gtest/gtest.h>

namespace orv::win {
namespace {

using Kind = MenuEntry::Kind;

MenuEntry sub(std::string label) { return {Kind::submenu, std::move(label), 0, 0, 1}; }
MenuEntry end() { return {Kind::end, {}, 0, 0, 1}; }
// A separator takes part in neither grouping nor depth: in the first case below, the scenes after
// one still join a single group.
MenuEntry sep() { return {Kind::separator, {}, 0, 0, 1}; }
// The check comes before the enabled flag here, while the PanelAction values expected below name
// enabled first.
MenuEntry item(std::string text, uint32_t id, bool checked = false, bool enabled = true) {
    return {Kind::item, std::move(text), id, uint8_t(checked), uint8_t(enabled)};
}

// The groups as "name: label label*" with * for current and + for starred.
std::vector<std::string> groupsOf(const PanelModel& m) {
    std::vector<std::string> out;
    // Flattening the groups to lines lets one comparison cover their order, names, scenes and
    // marks, and a failure prints readable text.
    for (const PanelSceneGroup& g : m.groups) {
        std::string line = g.name + ":";
        for (const PanelSceneItem& i : g.items)
            line += " " + i.label + (i.current ? "*" : "") + (i.starred ? "+" : "");
        out.push_back(line);
    }
    return out;
}

// A scene is listed when it stands directly in the second top-level submenu, or in a submenu of
// that one's "Volumes". The group is named after the innermost submenu around it.
TEST(PanelModel, ScenesAreListedByWhereTheyStandInTheMenus) {
    struct Case {
        const char* what;
        std::vector<MenuEntry> entries;
        std::string heading;
        std::vector<std::string> groups;
        std::string current;
    };
    // Depth is what these cases turn on. The leading end must not take it below zero, or "Places"
    // would no longer count as a top-level submenu. The star mark 3201 stands before its scene
    // 3201 - 200 = 3001, so marks have to be matched independently of the order in the list.
    const Case cases[] = {
        {"one group straight under the second top-level submenu",
         {sub("File"), item("Exit\tAlt+F4", 2400), end(), sub("Scenes"), item("Next Scene\tRight Arrow", 1300), sep(),
          item("Aurora", 3000), item("Bloom", 3001, true), end(), sub("View"), end()},
         "Scenes", {"Scenes: Aurora Bloom*"}, "Bloom"},
        {"fewer than two top-level submenus list nothing",
         {sub("Scenes"), item("Aurora", 3000, true), end()}, "", {}, ""},
        {"scenes under another top-level submenu are not listed",
         {sub("File"), item("Aurora", 3000), end(), sub("Scenes"), item("Bloom", 3001), end(), sub("View"),
          item("Cinder", 3002), end()},
         "Scenes", {"Scenes: Bloom"}, ""},
        {"two levels deep is not listed",
         {sub("File"), end(), sub("Scenes"), sub("Volumes"), item("Aurora", 3000, true), end(), end()}, "Scenes", {}, ""},
        {"three levels deep only under Volumes, grouped by the innermost submenu",
         {sub("File"), end(), sub("Scenes"), sub("Volumes"), sub("First"), item("Aurora", 3000), item("Bloom", 3001),
          end(), sub("Second"), item("Cinder", 3002, true), end(), end(), sub("Other"), sub("Deep"),
          item("Dusk", 3003), end(), end(), end()},
         "Scenes", {"First: Aurora Bloom", "Second: Cinder*"}, "Cinder"},
        {"split runs under one name form two groups",
         {sub("File"), end(), sub("Scenes"), item("Aurora", 3000), sub("Volumes"), sub("Deep"), item("Bloom", 3001),
          end(), end(), item("Cinder", 3002), end()},
         "Scenes", {"Scenes: Aurora", "Deep: Bloom", "Scenes: Cinder"}, ""},
        {"the heading is whole, stray ends close nothing",
         {end(), sub("File"), end(), end(), sub("Places\tX"), item("Aurora\tA", 3000), end()},
         "Places\tX", {"Places\tX: Aurora"}, ""},
        {"star marks at any depth mark the scene 200 lower",
         {sub("File"), item("star", 3201), end(), sub("Scenes"), item("Aurora", 3000), item("Bloom", 3001), end()},
         "Scenes", {"Scenes: Aurora Bloom+"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PanelModel m = buildPanelModel(c.entries);
        // The heading keeps its tab and what follows, unlike scene and action labels, which are
        // cut there.
        EXPECT_EQ(m.sceneHeading, c.heading);
        EXPECT_EQ(groupsOf(m), c.groups);
        // A checked scene that is not listed does not become the current one: the name stays empty
        // for the scene two levels deep.
        EXPECT_EQ(m.currentScene, c.current);
    }
}

// These entries stand in no submenu at all, which shows that actions are found by id alone,
// wherever they are. The list also holds an unknown id, 9999, which must leave no trace.
TEST(PanelModel, ActionsTakeTheirLabelsAndStatesByIdAndTheLastOccurrenceWins) {
    const std::vector<MenuEntry> entries = {
        item("Exit\tAlt+F4", 2400), item("Next Scene\tRight Arrow", 1300, true, false),
        item("Previous\tLeft", 1301, true), item("Leave", 2001, true), item("Star it", 1200, false),
        item("unused", 3390, true), item("A note\twith tab", 1202), item("Cycling note", 2051),
        item("x", 2140), item("x", 2141, true), item("x", 2142, false, false), item("x", 2100),
        item("x", 2101), item("x", 2104, true), item("x", 2106),
        item("Extra one", 2501, true), item("Extra two a", 2503), item("Extra two b\tB", 2504, true),
        item("Extra three", 2502, true), item("Extra four", 2506, true, false), item("Other", 9999),
        item("Exit again", 2400, false, false),
    };
    const PanelModel m = buildPanelModel(entries);
    // Id 2400 comes twice, and the later entry replaces label and enabled state together.
    EXPECT_EQ(m.exit, (PanelAction{"Exit again", 2400, false, false}));
    EXPECT_EQ(m.next, (PanelAction{"Next", 1300, false, false})) << "checked is never kept for Next";
    EXPECT_EQ(m.previous, (PanelAction{"Previous", 1301, true, false}));
    // The label is the panel's own and not the menu's "Leave", and the entry's check is dropped as
    // it is for Previous.
    EXPECT_EQ(m.leave, (PanelAction{"Leave Live Wallpaper", 2001, true, false}));
    // The star's own entry is unchecked. The fill comes from 3390, although no scene 3190 is in
    // the list.
    EXPECT_EQ(m.star, (PanelAction{"Star it", 1200, true, true})) << "any checked star mark fills the star";
    // Notes are taken whole, tab included, as they are text to read and carry no shortcut.
    EXPECT_EQ(m.listNote, "A note\twith tab");
    EXPECT_EQ(m.cycleNote, "Cycling note");
    // All the scope entries are called "x", so these labels can come from the ids alone. The order
    // is 2140, 2141, 2142 and then 2100 for "Off".
    EXPECT_EQ(m.cycleScope[0], (PanelAction{"This Volume", 2140, true, false}));
    EXPECT_EQ(m.cycleScope[1], (PanelAction{"Favorites", 2141, true, true}));
    EXPECT_EQ(m.cycleScope[2], (PanelAction{"All", 2142, false, false}));
    EXPECT_EQ(m.cycleScope[3], (PanelAction{"Off", 2100, true, false}));
    EXPECT_EQ(m.cycleInterval[0].label, "1");
    // The slot follows from the id, 2104 - 2101 = 3, and not from the order of arrival: 2104 is
    // the second interval in the list.
    EXPECT_EQ(m.cycleInterval[3], (PanelAction{"10", 2104, true, true}));
    EXPECT_EQ(m.cycleInterval[5].label, "30");
    // An interval that the menus lack keeps its slot, with id 0.
    EXPECT_EQ(m.cycleInterval[1].id, 0u);
    EXPECT_EQ(m.extraActions[0], (PanelAction{"Extra one", 2501, true, true}));
    // 2503 and 2504 share this slot, so the later one is shown. Its check is dropped, while slots
    // 0 and 2 keep theirs.
    EXPECT_EQ(m.extraActions[1], (PanelAction{"Extra two b", 2504, true, false}));
    // Slots do not follow the numbers here: 2502 goes to slot 2, behind the pair 2503 and 2504.
    EXPECT_EQ(m.extraActions[2], (PanelAction{"Extra three", 2502, true, true}));
    EXPECT_EQ(m.extraActions[3], (PanelAction{"Extra four", 2506, false, false}));
}

TEST(PanelModel, TheChangeTestSeesEveryField) {
    const std::vector<MenuEntry> base = {sub("File"), item("Exit", 2400), end(), sub("Scenes"),
                                         item("Aurora", 3000, true), item("Bloom", 3001), end()};
    const PanelModel a = buildPanelModel(base);
    // Two models built separately from one list must be equal, so the comparison goes by content
    // and not by address.
    EXPECT_TRUE(samePanelModel(a, buildPanelModel(base)));
    // One copy for each change, so that a missed difference cannot be hidden by another. The
    // positions count from "File" at 0: Exit is 1, Aurora 4 and Bloom 5.
    std::vector<std::vector<MenuEntry>> changed(5, base);
    changed[0][4].checked = 0;              // no current scene
    changed[1][5].text = "Blooms";          // a scene's label
    changed[2][1].enabled = 0;              // exit disabled
    changed[3].push_back(item("note", 2051)); // a note
    // 3201 marks scene 3001, Bloom. Being appended after the last end it stands outside all
    // submenus, and it must still count.
    changed[4].push_back(item("s", 3201));  // a star mark
    for (size_t i = 0; i < changed.size(); ++i)
        EXPECT_FALSE(samePanelModel(a, buildPanelModel(changed[i]))) << "change " << i;
}

TEST(PanelModel, TheCurrentSceneScrollsIntoViewOnlyAsFarAsNeeded) {
    std::vector<MenuEntry> entries = {sub("File"), end(), sub("Scenes")};
    for (uint32_t i = 0; i < 20; ++i) entries.push_back(item("Scene " + std::to_string(i), 3000 + i));
    entries.push_back(end());
    // Works on its own copy of the entries, so checks from earlier cases do not pile up. Scene i
    // is entry 3 + i because three entries come before the scenes, and -1 checks none.
    auto withCurrent = [&](int index) {
        std::vector<MenuEntry> e = entries;
        if (index >= 0) e[size_t(3 + index)].checked = 1;
        return buildPanelModel(e);
    };
    // Without a bottom row the list runs to 24 above the bottom: 160 high; the scenes sit straight
    // under the section label, so no heading: scene i at 32 i.
    const PanelModel none = withCurrent(-1);
    // No text is measured for the heights checked here, so an empty measuring function will do.
    // The height is 128 + 160 + 24 = 312, the number used again in the loop below.
    const PanelLayout l = layOutPanel(none, 340, 128 + 160 + 24, 1.0, {});
    ASSERT_EQ(l.list.height(), 160);
    ASSERT_EQ(l.contentHeight, 20 * 32);
    struct Case {
        int current, scroll, want;
    };
    // The offset moves by the least that shows the whole row. Scene 6 ends at 224, so 224 - 160 =
    // 64. Scene 1 starts at 32, above an offset of 200, so 32. Scene 19 gives 640 - 160 = 480,
    // which is also the greatest offset.
    const Case cases[] = {
        {-1, 50, 50},           // nothing current: unchanged
        {2, 0, 0},              // already in view
        {6, 0, 7 * 32 - 160},   // below: its bottom at the list's bottom
        {1, 200, 32},           // above: its top at the list's top
        {19, 0, 20 * 32 - 160}, // the last: clamped to the end
    };
    for (const Case& c : cases) {
        const PanelModel m = withCurrent(c.current);
        // The layout is made anew from the same model that names the current scene, as row
        // positions from another model could differ.
        EXPECT_EQ(scrollCurrentIntoView(m, layOutPanel(m, 340, 312, 1.0, {}), c.scroll), c.want) << c.current;
    }
}

} // namespace
} // namespace orv::win
