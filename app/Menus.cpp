/*
 * Turns the program's state into the flat list of entries that its menus are made from.
 * `menuModel` copies what the menus need out of the state and the window, and `buildMenus` works
 * from that copy alone. Nesting is expressed by order: a submenu entry opens a level and an end
 * entry closes the innermost open one, so the two have to stay balanced.
 */
#include "app/Menus.h"

#include "platform/window/Win32Window.h"
#include "app/Commands.h"
#include "app/RunState.h"

namespace zq::win {

using orv::win::MenuEntry;

// Opens a level: entries added after it belong to this submenu until the matching end entry, which
// the caller has to add.
void addSubmenu(std::vector<MenuEntry>& entries, std::string_view name) {
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::submenu;
    entry.text = std::string(name);
    entries.push_back(std::move(entry));
}

void addItem(std::vector<MenuEntry>& entries, std::string label, uint32_t command, bool checked, bool enabled) {
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::item;
    entry.text = std::move(label);
    entry.command = command;
    entry.checked = checked;
    entry.enabled = enabled;
    entries.push_back(std::move(entry));
}

namespace {

void addPlain(std::vector<MenuEntry>& entries, MenuEntry::Kind kind) {
    MenuEntry entry;
    entry.kind = kind;
    entries.push_back(entry);
}

} // namespace

MenuModel menuModel(const RunState& state) {
    MenuModel model;
    model.titles = state.sceneTitles;
    // The mark is on the scene whose film is shown, else on the current scene while its place stands.
    const std::optional<uint64_t> film =
        state.filmScene.empty() ? std::nullopt : findScene(state.sceneIds, state.filmScene);
    // A film whose scene is not in the catalogue falls through to the place's scene.
    if (film) {
        model.checkedScene = *film;
        model.hasCheckedScene = true;
    } else if (state.place) {
        model.checkedScene = state.sceneIndex.load();
        model.hasCheckedScene = true;
    }
    if (state.window) {
        model.fullScreen = state.window->fullScreen;
        model.span = state.window->span;
        // Masked by `span`, so that a repeat setting left on does not count while one monitor is
        // used.
        model.repeat = state.window->span && state.window->repeat;
    }
    model.liveWallpaper = isLiveWallpaper(state);
    model.paused = state.paused;
    return model;
}

std::vector<MenuEntry> buildMenus(const MenuModel& model) {
    std::vector<MenuEntry> entries;
    addSubmenu(entries, "File");
    addItem(entries, "Exit\tAlt+F4", Command::exit, false, true);
    addPlain(entries, MenuEntry::Kind::end);

    addSubmenu(entries, "Scenes");
    const bool several = model.titles.size() > 1;
    addItem(entries, "Next Scene\tRight Arrow", Command::nextScene, false, several);
    addItem(entries, "Previous Scene\tLeft Arrow", Command::previousScene, false, several);
    addPlain(entries, MenuEntry::Kind::separator);
    // The command carries the scene's index: the third title gets `firstScene` + 2. Titles from
    // `sceneChoices` on get no entry, which keeps the numbers inside the range set aside for
    // scenes.
    for (uint64_t i = 0; i < model.titles.size() && i < Command::sceneChoices; ++i)
        addItem(entries, model.titles[i], Command::firstScene + static_cast<uint32_t>(i),
                model.hasCheckedScene && i == model.checkedScene, true);
    addPlain(entries, MenuEntry::Kind::end);

    addSubmenu(entries, "View");
    addItem(entries, "Full Screen\tF11", Command::fullScreen, model.fullScreen && !model.liveWallpaper,
            !model.liveWallpaper);
    addItem(entries, "Live Wallpaper", Command::liveWallpaper, model.liveWallpaper, true);
    // Stays enabled while paused even without a checked scene, so that a pause can be ended.
    addItem(entries, "Pause\tSpace", Command::pause, model.paused, model.paused || model.hasCheckedScene);
    addPlain(entries, MenuEntry::Kind::separator);
    addSubmenu(entries, "Span");
    addItem(entries, "One Monitor", Command::oneMonitor, !model.span, true);
    addItem(entries, "Span All Monitors", Command::spanAllMonitors, model.span && !model.repeat, true);
    addItem(entries, "Repeat on Each Monitor", Command::repeatOnEachMonitor, model.span && model.repeat, true);
    // Two ends in a row: the first closes Span, the second View.
    addPlain(entries, MenuEntry::Kind::end);
    addPlain(entries, MenuEntry::Kind::end);

    addSubmenu(entries, "Help");
    addItem(entries, "About Mollo", Command::about, false, true);
    addPlain(entries, MenuEntry::Kind::end);
    return entries;
}

} // namespace zq::win
