#pragma once
// The application's menus: one flat list of entries the application hands out through a
// provider, turned into menus (the bar's, the context menu, the tray's) each time one is shown,
// with labels translated and top-level access keys chosen. The functions here are pure; the
// window shows the menus it builds through a MenuTracker. Main thread, like the window.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::win {

struct MenuEntry {
    enum class Kind : uint8_t { item = 0, separator = 1, submenu = 2, end = 3 };
    Kind kind = Kind::item;
    std::string text;     // English, UTF-8; an item's text may hold a tab and its shortcut's key name
    uint32_t command = 0; // items: the command id sent when chosen
    uint8_t checked = 0;
    uint8_t enabled = 1;
};

// Asked every time a menu is shown or filled, so marks and lists are always current.
using MenuProvider = std::function<std::vector<MenuEntry>()>;

// A menu as it is shown: items in order, each a string, a separator or a nested menu.
struct Menu {
    struct Item {
        enum class Type : uint8_t { string, separator, popup };
        Type type = Type::string;
        std::u16string label; // '&' marks the access key, "&&" shows one ampersand, a tab the shortcut
        uint32_t id = 0;
        bool checked = false;
        bool grayed = false;
        std::unique_ptr<Menu> popup;
    };
    std::vector<Item> items;
};

// The bar's names when the window's options give none; also the order in which top-level access
// keys are handed out.
inline constexpr std::string_view kDefaultMenuNames[] = {"File", "Places", "View", "Help"};

// Appends entries [first, last) to `menu`; nested menus open at `submenu` and close at `end` (an
// `end` with no open menu is ignored). Top-level submenus get access keys when `topLevelKeys`.
void fillMenu(Menu& menu, std::span<const MenuEntry> entries, size_t first, size_t last, bool topLevelKeys);

// The label of an entry's text: translated name, tab and translated shortcut, ampersands doubled,
// and for a top-level name its access key. Empty when the result is not well-formed UTF-8.
std::u16string menuLabel(std::string_view text, bool topLevel);

struct AccessKey {
    char32_t key = 0;              // a character; A to Z upper case; 0 for none
    std::optional<size_t> position; // in the translated name, when the key is one of its letters
    bool operator==(const AccessKey&) const = default;
};

// The access key of a top-level name, avoiding the letters in `taken`.
AccessKey accessKey(std::string_view name, std::string_view taken);
// The access key a top-level name gets: a default name's own key (handed out in the defaults'
// order), any other name its key with nothing taken.
AccessKey topLevelKey(std::string_view name);

// Where the contents of the top-level menu at `index` lie in the list: [first, last), the entries
// after its `submenu` up to its `end` (or the list's end when it is never closed).
std::optional<std::pair<size_t, size_t>> topMenuContents(std::span<const MenuEntry> entries, size_t index);

} // namespace orv::win
