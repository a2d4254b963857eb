// The controls panel's geometry at 96 DPI and scaled: where everything lies, the segment rule,
// hit tests on half-open rectangles, and the sums of thumb and edge dragging.

#include "platform/panel/PanelLayout.h"
#include "render/Texts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::win {
namespace {

using Kind = MenuEntry::Kind;
using T = PanelTargetKind;

// The menus are one flat list: a submenu entry opens a level and the next unmatched end entry
// closes it, so a test has to balance the two by hand.
MenuEntry sub(std::string label) { return {Kind::submenu, std::move(label), 0, 0, 1}; }
MenuEntry end() { return {Kind::end, {}, 0, 0, 1}; }
// The order here is checked, then enabled. PanelAction, built further down, takes enabled first
// and the check second, so the two flags are easily swapped when one is copied to the other.
MenuEntry item(std::string text, uint32_t id, bool checked = false, bool enabled = true) {
    return {Kind::item, std::move(text), id, uint8_t(checked), uint8_t(enabled)};
}

// This program's menus: exit, Next and Previous, and `scenes` scenes under "Scenes" (or, given a
// `volume`, three levels down under "Scenes", "Volumes" and that volume, as a library lists them).
PanelModel programModel(int scenes, int current = 0, const char* volume = nullptr) {
    // "File" has to come first, because the model lists the scenes of the second top-level
    // submenu. Without it "Scenes" would be the first and no scene would be listed.
    std::vector<MenuEntry> e = {sub("File"), item("Exit\tAlt+F4", 2400), end(), sub("Scenes"),
                                item("Next Scene\tRight Arrow", 1300), item("Previous Scene\tLeft Arrow", 1301)};
    if (volume) {
        e.push_back(sub("Volumes"));
        e.push_back(sub(volume));
    }
    // A `current` outside 0 to `scenes` - 1 matches no index, which leaves the model without a
    // current scene.
    for (int i = 0; i < scenes; ++i) e.push_back(item("Scene " + std::to_string(i), 3000 + uint32_t(i), i == current));
    // Two ends close the volume and then "Volumes". The end after this block closes "Scenes" in
    // both shapes of the menu.
    if (volume) {
        e.push_back(end());
        e.push_back(end());
    }
    e.push_back(end());
    return buildPanelModel(e);
}

// Every text 7 pixels a byte.
int sevenEach(std::string_view text) { return int(text.size()) * 7; }

// Gives the first target of that kind and index, or null when the layout has none, so the tests
// assert on it before reading a rectangle they depend on. The pointer leads into `l.targets` and
// must not outlive the layout.
const PanelTarget* find(const PanelLayout& l, T kind, int64_t index = 0) {
    for (const PanelTarget& t : l.targets)
        if (t.kind == kind && t.index == index) return &t;
    return nullptr;
}

TEST(PanelLayout, ThisProgramsPanelAt96Dpi) {
    const PanelModel m = programModel(3);
    EXPECT_EQ(m.exit.label, "Exit") << "the shortcut after the tab is dropped";
    // With a 16 px margin the content runs from x 16 to 340 - 16 = 324, which is 308 px. Previous
    // and Next share it with an 8 px gap: (308 - 8) / 2 = 150 each, hence 16 to 166 and 174 to
    // 324.
    const PanelLayout l = layOutPanel(m, 340, 444, 1.0, sevenEach);
    EXPECT_EQ(l.title, (ScreenRect{16, 16, 284, 48})) << "the title ends 40 px left of the right margin";
    ASSERT_TRUE(find(l, T::previous) && find(l, T::next));
    EXPECT_EQ(find(l, T::previous)->rect, (ScreenRect{16, 56, 166, 88}));
    EXPECT_EQ(find(l, T::next)->rect, (ScreenRect{174, 56, 324, 88}));
    EXPECT_EQ(l.sectionLabel, (ScreenRect{16, 104, 324, 124}));
    EXPECT_EQ(l.list, (ScreenRect{16, 128, 324, 444 - 64}));
    ASSERT_TRUE(find(l, T::exit));
    EXPECT_EQ(find(l, T::exit)->rect, (ScreenRect{16, 444 - 48, 324, 444 - 16})) << "alone it spans the row";
    EXPECT_FALSE(find(l, T::star));
    EXPECT_TRUE(l.cycleHeading.empty() && l.intervalPrefix.empty() && l.cycleNote.empty());
    EXPECT_EQ(l.contentHeight, 3 * 32) << "scenes straight under the section label need no heading of their own";
    EXPECT_EQ(layOutPanel(programModel(3, 0, "Halcyra"), 340, 444, 1.0, sevenEach).contentHeight, 28 + 3 * 32)
        << "a volume's group is headed";
    // The chrome is what the list does not get: 128 px above it and 64 px below it. It is
    // independent of the window height, so adding a list height to it gives a client height.
    EXPECT_EQ(panelChromeHeight(m, 1.0, sevenEach), 192);
    EXPECT_EQ(panelChromeHeight(m, 1.0, sevenEach) + 252, 444) << "the panel opens 340 x 444";
    // 192 + 28 + 3 * 32 = 316: the sum leaves room for one heading row although this model's
    // scenes have none.
    EXPECT_EQ(panelHeightForRows(m, 1.0, sevenEach, 3), 316) << "the least client height";

    // With a star the title keeps its end; a scale doubles everything.
    PanelModel starred = m;
    // The star is 32 px wide at the right margin, from 292 to 324, and 8 px from the title. That
    // is the 40 px which the title also leaves free when there is no star.
    starred.star = {"", 1200, true, false};
    const PanelLayout s = layOutPanel(starred, 340, 444, 1.0, sevenEach);
    EXPECT_EQ(s.title.right, 284);
    EXPECT_EQ(find(s, T::star)->rect, (ScreenRect{292, 16, 324, 48}));
    EXPECT_EQ(panelChromeHeight(m, 2.0, sevenEach), 384);
    EXPECT_EQ(panelChromeHeight(m, std::nan(""), sevenEach), 192) << "a scale that is no number counts as 1";
}

// The lower parts are stacked from the bottom edge upwards, so a change in the height of one moves
// those above it and shortens the list. The expected numbers follow that order: buttons, extra
// actions, note, intervals, scope, heading, list.
TEST(PanelLayout, TheFullPanelReadsTopToBottom) {
    PanelModel m = programModel(2);
    m.leave = {"Leave Live Wallpaper", 2001, true, false};
    // The four extra actions are full-width rows 32 px high with 8 px between them, a step of 40.
    // The lowest ends at 844, 8 px above the bottom buttons, and the first therefore starts at 844
    // - 160 + 8 = 692.
    for (int i = 0; i < 4; ++i) m.extraActions[size_t(i)] = {"Extra", uint32_t(2501 + i), true, false};
    m.cycleNote = "note";
    m.cycleScope = {PanelAction{"This Volume", 2140, true, true}, PanelAction{"Favorites", 2141, true, false},
                    PanelAction{"All", 2142, true, false}, PanelAction{"Off", 2100, true, false}};
    // Slots 0 and 4 are filled and the ones between stay empty. A target's index is the slot and
    // not the place in the row, so the second segment drawn is found under index 4.
    m.cycleInterval[0] = {"1", 2101, true, false};
    m.cycleInterval[4] = {"15", 2105, true, true};
    const PanelLayout l = layOutPanel(m, 340, 900, 1.0, sevenEach);
    // "Leave Live Wallpaper" needs 140 + 24 px, more than half the row: it gets what it needs.
    EXPECT_EQ(find(l, T::leave)->rect, (ScreenRect{16, 852, 180, 884}));
    // The exit gets the rest of the row: 180 + 8 = 188 up to 324, which is 136 px and still more
    // than its label needs.
    EXPECT_EQ(find(l, T::exit)->rect, (ScreenRect{188, 852, 324, 884}));
    EXPECT_EQ(find(l, T::extra4)->rect.bottom, 844);
    EXPECT_EQ(find(l, T::extra1)->rect, (ScreenRect{16, 844 - 4 * 40 + 8, 324, 844 - 3 * 40}));
    EXPECT_EQ(l.cycleNote, (ScreenRect{16, 664, 324, 684}));
    // Interval row from 656 - 8 up: prefix "Every", suffix "minutes".
    EXPECT_EQ(l.intervalPrefix, (ScreenRect{16, 616, 16 + 35, 648}));
    EXPECT_EQ(l.intervalSuffix, (ScreenRect{324 - 49, 616, 324, 648}));
    ASSERT_TRUE(find(l, T::interval, 0) && find(l, T::interval, 4));
    // The segments lie between the two texts with 8 px on either side: 51 + 8 = 59 to 275 - 8 =
    // 267. Less one 4 px gap that is 204, so 102 each. "1" and "15" get equal widths, as intervals
    // are not weighted by their labels.
    EXPECT_EQ(find(l, T::interval, 0)->rect, (ScreenRect{59, 616, 161, 648}));
    EXPECT_EQ(find(l, T::interval, 4)->rect, (ScreenRect{165, 616, 267, 648}));
    // Scope row above it, segments weighted by their labels.
    EXPECT_EQ(find(l, T::scope, 0)->rect.top, 576);
    EXPECT_EQ(find(l, T::scope, 3)->rect.right, 324);
    // "This Volume" has 11 bytes and "All" has 3, so equal segments would fail here.
    EXPECT_GT(find(l, T::scope, 0)->rect.width(), find(l, T::scope, 2)->rect.width());
    EXPECT_EQ(l.cycleHeading, (ScreenRect{16, 552, 324, 572}));
    EXPECT_EQ(l.list.bottom, 552 - 16);
}

// Half the row is (308 - 8) / 2 = 150 px. A label that needs more takes its need from the other
// button, as long as both needs and the gap fit; beyond that the buttons are stacked. 22 and 14
// bytes need 178 + 122 = 300 and just fit, while 25 and 14 need 199 + 122 = 321 and do not.
TEST(PanelLayout, TheBottomButtonsHoldTheirLabels) {
    struct Case {
        const char* what;
        std::string leave, exit;
        ScreenRect leaveRect, exitRect;
    };
    // Seven pixels a byte and 12 px of padding on each side; the row is 308 px with an 8 px gap.
    const Case cases[] = {
        {"both fit half the row", "Leave", "Exit", {16, 852, 166, 884}, {174, 852, 324, 884}},
        {"a long leave takes what it needs", std::string(20, 'l'), "Exit", {16, 852, 180, 884},
         {188, 852, 324, 884}},
        {"a long exit takes what it needs", "Leave", std::string(20, 'e'), {16, 852, 152, 884},
         {160, 852, 324, 884}},
        {"exactly the row", std::string(22, 'l'), std::string(14, 'e'), {16, 852, 194, 884}, {202, 852, 324, 884}},
        {"too long to share: the exit under the leave", std::string(25, 'l'), std::string(14, 'e'),
         {16, 812, 324, 844}, {16, 852, 324, 884}},
    };
    for (const Case& c : cases) {
        PanelModel m = programModel(2);
        m.leave = {c.leave, 2001, true, false};
        m.exit.label = c.exit;
        const PanelLayout l = layOutPanel(m, 340, 900, 1.0, sevenEach);
        ASSERT_TRUE(find(l, T::leave) && find(l, T::exit)) << c.what;
        EXPECT_EQ(find(l, T::leave)->rect, c.leaveRect) << c.what;
        EXPECT_EQ(find(l, T::exit)->rect, c.exitRect) << c.what;
        // Checked apart from the rectangles, so that a wrong expectation in the table cannot hide
        // a cut label: the text plus 12 px on both sides must fit.
        EXPECT_GE(find(l, T::leave)->rect.width(), sevenEach(c.leave) + 24) << c.what << ": the label is whole";
        EXPECT_GE(find(l, T::exit)->rect.width(), sevenEach(c.exit) + 24) << c.what;
    }
}

// What stands before "{1}" becomes the prefix and what stands after it the suffix, both without
// their outer spaces. A null translation falls back to the English text.
TEST(PanelLayout, TheIntervalTextIsCutAtItsPlaceholder) {
    struct Case {
        const char* translated;
        std::string prefix, suffix;
    };
    const Case cases[] = {
        {nullptr, "Every", "minutes"},
        {"  Alle {1}  Minuten ", "Alle", "Minuten"},
        {"Elke minuten", "Elke minuten", ""},  // no placeholder: all prefix
        {"{1} min", "", "min"},
        {"ab", "ab", ""},                      // too short to hold one
    };
    for (const Case& c : cases) {
        // The key must be the exact English text, placeholder included, or the lookup would not
        // find this entry and the case would test the fallback instead.
        const TranslationEntry entry{"Every {1} minutes", c.translated};
        const TranslationTable table{&entry, 1};
        // The table is global and points to locals of this loop pass. It is set for the one call
        // and cleared before the checks, because a pointer left behind would dangle and change the
        // texts other tests expect.
        translationTable = &table;
        const IntervalTexts texts = intervalTexts();
        translationTable = nullptr;
        EXPECT_EQ(texts.prefix, c.prefix) << (c.translated ? c.translated : "(none)");
        EXPECT_EQ(texts.suffix, c.suffix) << (c.translated ? c.translated : "(none)");
    }
}

TEST(PanelLayout, TheSegmentRule) {
    struct Case {
        const char* what;
        int32_t a, b;
        std::vector<int64_t> weights;
        std::vector<std::pair<int32_t, int32_t>> want;
    };
    // The gaps come off the span first and the rest is divided by weight: for 1 and 3 over 104 px,
    // 104 - 4 = 100 gives 25 and 75. Three segments in 4 px have less than nothing left, so their
    // widths become 0, but the gaps still advance and the last edge lies at 8, past the end of the
    // span.
    const Case cases[] = {
        {"one segment takes the span", 10, 100, {5}, {{10, 100}}},
        {"equal weights", 0, 100, {1, 1}, {{0, 48}, {52, 100}}},
        {"weights below 1 count as 1", 0, 100, {0, -5}, {{0, 48}, {52, 100}}},
        {"by weight", 0, 104, {1, 3}, {{0, 25}, {29, 104}}},
        {"no room: edges never cross", 0, 4, {1, 1, 1}, {{0, 0}, {4, 4}, {8, 8}}},
    };
    for (const Case& c : cases) EXPECT_EQ(panelSegments(c.a, c.b, c.weights, 4), c.want) << c.what;
}

TEST(PanelLayout, HitTestsOnHalfOpenRectangles) {
    // The volume puts a 28 px heading at the top of the list, so the scene rows start at y 128 +
    // 28 = 156. The heading counts as row 0, which makes the first scene row 1.
    PanelModel m = programModel(3, 0, "Halcyra");
    m.next.enabled = false;
    const PanelLayout l = layOutPanel(m, 340, 444, 1.0, sevenEach);
    struct Case {
        int32_t x, y;
        PanelHit want;
    };
    // A hit holds the kind, the index and the command id, and an empty one means nothing was hit.
    // Rows are half-open too: y 128 + 28 + 64 + 31 = 251 is the last pixel of the third scene, and
    // 252 belongs to nothing.
    const Case cases[] = {
        {16, 56, {T::previous, 0, 1301}},   // the corner is inside
        {165, 87, {T::previous, 0, 1301}},
        {166, 60, {}},                      // the right edge is outside
        {16, 88, {}},                       // and the bottom
        {200, 60, {}},                      // a disabled button is no hit
        {20, 128 + 5, {}},                  // a heading row
        {20, 128 + 28, {T::sceneRow, 1, 3000}},
        {20, 128 + 28 + 64 + 31, {T::sceneRow, 3, 3002}},
        {20, 128 + 28 + 96, {}},            // below the rows
        {320, 128 + 40, {T::sceneRow, 1, 3000}}, // a list that fits has no scroll bar
        {20, 444 - 20, {T::exit, 0, 2400}},
        {5, 5, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(hitTestPanel(m, l, 0, c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(PanelLayout, AListThatDoesNotFitScrollsAndItsStripIsTheScrollBar) {
    const PanelModel m = programModel(20, 0, "Halcyra");
    const PanelLayout l = layOutPanel(m, 340, 444, 1.0, sevenEach); // a list 252 high
    ASSERT_EQ(l.list.height(), 252);
    ASSERT_EQ(l.contentHeight, 668);
    // The greatest offset is content less list, 668 - 252 = 416, at which the last row ends at the
    // list's bottom.
    EXPECT_EQ(panelMaxScroll(l), 416);
    // The strip is the last 10 px of the list, from 324 - 10 = 314. The pixel before it still
    // belongs to the row.
    EXPECT_EQ(hitTestPanel(m, l, 0, 314, 200), (PanelHit{T::scrollBar, 0, 0}));
    EXPECT_EQ(hitTestPanel(m, l, 0, 313, 200).kind, T::sceneRow);
    // Scrolled by 100 the point at list y 0 lies in row (100 - 28) / 32 = scene 2.
    EXPECT_EQ(hitTestPanel(m, l, 100, 20, 128), (PanelHit{T::sceneRow, 3, 3002}));
    EXPECT_EQ(hitTestPanel(m, l, 9999, 20, 128), hitTestPanel(m, l, 416, 20, 128)) << "the offset is clamped";

    // The thumb: 252 * 252 / 668 = 95 long; a move of dy scrolls dy * 416 / 157.
    EXPECT_EQ(panelThumbLength(252, 668, 1.0), 95);
    // The limits are applied in order: the share comes to 0, the minimum lifts it to 24, and the
    // list's height then cuts it to 10. The other way round the thumb would be longer than its
    // list.
    EXPECT_EQ(panelThumbLength(10, 5000, 1.0), 10) << "never longer than the list";
    EXPECT_EQ(panelThumbLength(100, 5000, 1.0), 24) << "never shorter than 24";
    struct Case {
        int32_t start, dy, want;
    };
    // The thumb's free way is 252 - 95 = 157. Ten pixels give 26.49, so 26; thirty back from 200
    // give -79.49, so 200 - 79 = 121. The result is kept within 0 and 416, as the drags by 500 and
    // by -50 show.
    for (const Case& c : {Case{0, 10, 26}, Case{0, 157, 416}, Case{0, 500, 416}, Case{100, -50, 0}, Case{200, -30, 121}})
        EXPECT_EQ(scrollForThumbDrag(l, c.start, c.dy), c.want) << c.start << " " << c.dy;
    // Content shorter than the list leaves no way to scroll, so the drag must give 0 whatever its
    // distance.
    const PanelLayout fits = layOutPanel(programModel(3), 340, 444, 1.0, sevenEach);
    EXPECT_EQ(scrollForThumbDrag(fits, 0, 50), 0) << "a list that fits does not scroll";
}

TEST(PanelLayout, DraggingTheWindow) {
    // The window is 340 wide and 500 high. The last two arguments are the least and the greatest
    // height.
    const ScreenRect start{100, 200, 440, 700};
    // A move shifts all four edges by the same amounts, so the size stays.
    EXPECT_EQ(dragWindowRect(start, PanelDrag::move, -5, 7, 300, 900), (ScreenRect{95, 207, 435, 707}));
    EXPECT_EQ(dragWindowRect(start, PanelDrag::bottomEdge, 50, 100, 300, 900), (ScreenRect{100, 200, 440, 800}))
        << "the width never changes";
    // 500 - 400 = 100 is below the least height of 300, so the bottom stops at 200 + 300 = 500.
    // The next case stops at 200 + 900 = 1100 in the same way. The top edge is the fixed one in
    // both.
    EXPECT_EQ(dragWindowRect(start, PanelDrag::bottomEdge, 0, -400, 300, 900), (ScreenRect{100, 200, 440, 500}));
    EXPECT_EQ(dragWindowRect(start, PanelDrag::bottomEdge, 0, 900, 300, 900), (ScreenRect{100, 200, 440, 1100}));
    EXPECT_EQ(dragWindowRect(start, PanelDrag::topEdge, 0, 100, 300, 900), (ScreenRect{100, 300, 440, 700}));
    // For the top edge the bottom is fixed and the limit is counted up from it: 700 - 300 = 400.
    // Limiting the top without regard to the bottom would push the window along.
    EXPECT_EQ(dragWindowRect(start, PanelDrag::topEdge, 0, 400, 300, 900), (ScreenRect{100, 400, 440, 700}));
    // With a least height of 600 and a greatest of 100 the result is 600 high, so even a drag of 0
    // moves the top to 700 - 600 = 100.
    EXPECT_EQ(dragWindowRect(start, PanelDrag::topEdge, 0, 0, 600, 100), (ScreenRect{100, 100, 440, 700}))
        << "the greatest height is raised to the least";
}

} // namespace
} // namespace orv::win
