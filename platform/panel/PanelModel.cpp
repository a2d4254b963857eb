/*
 * Turns the flat menu list into a PanelModel in two passes over the entries. The first pass
 * records which scenes are starred, since scene items need that knowledge wherever the star
 * entries stand in the list. The second tracks the open submenus, fills the fixed buttons and
 * segments by command id, and sorts scene entries into groups. The label of the second top-level
 * submenu, found between the passes, decides which menu's scenes count.
 */
#include "platform/panel/PanelModel.h"

#include "render/Texts.h"

#include <bitset>

namespace orv::win {
namespace {

using Kind = MenuEntry::Kind;

// A menu label without the shortcut that menus show after a tab.
std::string_view beforeTab(std::string_view text) { return text.substr(0, text.find('\t')); }

std::string translated(std::string_view english) { return std::string(translate(english)); }

// The checked state is carried over only when `keepChecked` is set; plain buttons pass false, so a
// check mark in the menu does not reach them.
PanelAction actionOf(const MenuEntry& e, std::string label, bool keepChecked) {
    return {std::move(label), e.command, e.enabled != 0, keepChecked && e.checked != 0};
}

// The second submenu met at the top level, whole; empty when there are fewer than two.
std::string secondTopLevelLabel(std::span<const MenuEntry> entries) {
    size_t depth = 0;
    int seen = 0;
    for (const MenuEntry& e : entries) {
        if (e.kind == Kind::submenu) {
            // `seen` counts only submenus opened at depth 0, because the && stops before the
            // increment for nested ones. An end without an open submenu is ignored, so depth
            // cannot wrap below zero.
            if (depth == 0 && ++seen == 2) return e.text;
            ++depth;
        } else if (e.kind == Kind::end && depth > 0) {
            --depth;
        }
    }
    return {};
}

} // namespace

PanelModel buildPanelModel(std::span<const MenuEntry> entries) {
    using namespace panelid;
    PanelModel m;
    constexpr size_t kSceneSlots = kSceneLast - kSceneFirst + 1;
    std::bitset<kSceneSlots> starred;
    // Star ids run parallel to scene ids: 3205 sets bit 5, which the second pass reads for scene
    // 3005. A single checked star entry is enough to check the star button.
    for (const MenuEntry& e : entries) {
        if (e.kind != Kind::item || e.command < kStarFirst || e.command > kStarLast) continue;
        starred.set(e.command - kStarFirst);
        if (e.checked) m.star.checked = true;
    }
    m.sceneHeading = secondTopLevelLabel(entries);

    static constexpr const char* kIntervals[] = {"1", "2", "5", "10", "15", "30"};
    // The views borrow the entries' own text, so nothing is copied while the stack grows and
    // shrinks.
    std::vector<std::string_view> open; // labels of the open submenus, outermost first
    for (const MenuEntry& e : entries) {
        if (e.kind == Kind::submenu) {
            open.push_back(e.text);
            continue;
        }
        if (e.kind == Kind::end) {
            if (!open.empty()) open.pop_back();
            continue;
        }
        if (e.kind != Kind::item) continue;
        const uint32_t id = e.command;
        const std::string label = translated(beforeTab(e.text));
        switch (id) {
        case kStar: {
            // actionOf replaces the whole action, so the state found by the first pass is saved
            // and put back.
            const bool checked = m.star.checked;
            m.star = actionOf(e, label, false);
            m.star.checked = checked;
            continue;
        }
        case kListNote: m.listNote = e.text; continue;
        case kNext: m.next = actionOf(e, translated("Next"), false); continue;
        case kPrevious: m.previous = actionOf(e, translated("Previous"), false); continue;
        case kLeave: m.leave = actionOf(e, translated("Leave Live Wallpaper"), false); continue;
        case kCycleNote: m.cycleNote = e.text; continue;
        case kScopeVolume: m.cycleScope[0] = actionOf(e, translated("This Volume"), true); continue;
        case kScopeFavourites: m.cycleScope[1] = actionOf(e, translated("Favorites"), true); continue;
        case kScopeAll: m.cycleScope[2] = actionOf(e, translated("All"), true); continue;
        case kCycleOff: m.cycleScope[3] = actionOf(e, translated("Off"), true); continue;
        case kExit: m.exit = actionOf(e, label, false); continue;
        case 2501: m.extraActions[0] = actionOf(e, label, true); continue;
        case 2503:
        case 2504: m.extraActions[1] = actionOf(e, label, false); continue;
        case 2502: m.extraActions[2] = actionOf(e, label, true); continue;
        case 2505:
        case 2506: m.extraActions[3] = actionOf(e, label, false); continue;
        default: break;
        }
        if (id >= kIntervalFirst && id <= kIntervalLast) {
            // The label comes from the table, not from the menu entry: id 2103 gives index 2 and
            // so "5". The table must keep one text per interval id, in id order.
            m.cycleInterval[id - kIntervalFirst] = actionOf(e, translated(kIntervals[id - kIntervalFirst]), true);
            continue;
        }
        if (id < kSceneFirst || id > kSceneLast) continue;
        // Scenes are listed straight under the scenes menu, or three levels down under its
        // "Volumes" menu; anything else is another menu's business.
        if (m.sceneHeading.empty() || open.empty() || open.front() != m.sceneHeading) continue;
        // A scene directly inside "Volumes", with two submenus open, is skipped; it needs a
        // further submenu, whose label becomes the group name.
        if (!(open.size() == 1 || (open.size() >= 3 && open[1] == "Volumes"))) continue;
        const std::string_view group = open.back();
        // Only the last group is compared, so a name that returns after a different one starts a
        // new group, and menu order is kept.
        if (m.groups.empty() || m.groups.back().name != group) m.groups.push_back({std::string(group), {}});
        PanelSceneItem item{std::string(beforeTab(e.text)), id, e.checked != 0, starred.test(id - kSceneFirst)};
        // If several items are current, the last one's label stays here, whereas currentSceneId
        // returns the first one's id.
        if (item.current) m.currentScene = item.label;
        m.groups.back().items.push_back(std::move(item));
    }
    return m;
}

bool samePanelModel(const PanelModel& a, const PanelModel& b) { return a == b; }

uint32_t currentSceneId(const PanelModel& model) {
    for (const PanelSceneGroup& g : model.groups)
        for (const PanelSceneItem& item : g.items)
            if (item.current) return item.id;
    return 0;
}

} // namespace orv::win
