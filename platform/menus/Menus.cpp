/*
 * Turns a flat list of entries into a tree of menus with finished labels. topMenuContents() finds
 * the range of one top-level menu; fillMenu() walks a range with a stack of open menus and gets
 * each text's label from menuLabel(). For top-level names that label includes a key from
 * topLevelKey(), which works through the default names with accessKey() on every call, so no list
 * of used keys is stored between calls.
 */
#include "platform/menus/Menus.h"

#include "platform/text/Utf.h"
#include "render/Texts.h"

namespace orv::win {
namespace {

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first free letter A to Z of `text` (case folded), with its position.
std::optional<std::pair<char, size_t>> firstFreeLetter(std::string_view text, std::string_view taken) {
    // Goes byte by byte: the bytes of characters beyond ASCII lie outside A to Z and are skipped.
    // The position is therefore a byte offset, which is what menuLabel() compares with.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = upperAscii(text[i]);
        if (c < 'A' || c > 'Z' || taken.find(c) != std::string_view::npos) continue;
        return std::pair{c, i};
    }
    return std::nullopt;
}

// The first character of a text that is not empty (U+FFFD when it is ill-formed).
char32_t firstCharacter(std::string_view text) {
    // Four bytes hold the longest UTF-8 character. A following character may be cut, but only the
    // first one is used.
    const std::u16string wide = toWide(text.substr(0, 4));
    const char32_t lead = wide[0];
    // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. utf8Of() splits
    // it again the same way.
    if (lead >= 0xD800 && lead < 0xDC00 && wide.size() > 1 && wide[1] >= 0xDC00 && wide[1] < 0xE000)
        return 0x10000 + ((lead - 0xD800) << 10) + (wide[1] - 0xDC00);
    return lead;
}

std::string utf8Of(char32_t c) {
    std::u16string wide;
    if (c >= 0x10000) {
        wide += char16_t(0xD800 + ((c - 0x10000) >> 10));
        wide += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        wide += char16_t(c);
    }
    return toUtf8(wide);
}

bool wellFormedUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t length = 0;
        uint32_t code = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2;
            code = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            code = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            code = b & 0x07;
        } else {
            return false;
        }
        // Keeps the loop below from reading past the end when the last sequence is cut short.
        if (i + length > s.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            code = (code << 6) | (c & 0x3F);
        }
        static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects codes written longer than needed, such as C0 80, which decodes to 0 although two
        // bytes start at 0x80; also surrogates and codes past the Unicode range.
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

} // namespace

AccessKey accessKey(std::string_view name, std::string_view taken) {
    const std::string_view translated = translate(name);
    if (auto found = firstFreeLetter(translated, taken)) return {char32_t(found->first), found->second};
    // The letter comes from the untranslated name, so it has no position in the label and
    // menuLabel() appends it: a translation without Latin letters still gets "(&F)" for "File".
    if (auto found = firstFreeLetter(name, taken)) return {char32_t(found->first), std::nullopt};
    if (name.empty()) return {};
    // A name without free letters takes its first character, the whole character also beyond ASCII.
    const char32_t first = firstCharacter(name);
    return {first < 0x80 ? char32_t(upperAscii(char(first))) : first, std::nullopt};
}

AccessKey topLevelKey(std::string_view name) {
    std::string taken;
    // Hands out the keys in order up to `name`, so each default avoids those before it: if the
    // translations of the first two began with F, the second would take its next free letter.
    // Names outside the defaults are not checked against them, so keys can repeat.
    for (std::string_view standard : kDefaultMenuNames) {
        const AccessKey key = accessKey(standard, taken);
        if (name == standard) return key;
        if (key.key) taken += key.key;
    }
    return accessKey(name, {});
}

std::u16string menuLabel(std::string_view text, bool topLevel) {
    const size_t tab = text.find('\t');
    const std::string_view name = text.substr(0, tab);
    std::string label(translate(name));
    if (tab != std::string_view::npos) {
        label += '\t';
        label += translate(text.substr(tab + 1));
    }
    const AccessKey key = topLevel ? topLevelKey(name) : AccessKey{};

    std::string shown;
    shown.reserve(label.size() + 6);
    for (size_t i = 0; i < label.size(); ++i) {
        // The offset counts in `label`, before any ampersand is doubled, and fits because `label`
        // begins with the translated name.
        if (key.position && *key.position == i) shown += '&';
        if (label[i] == '&') shown += '&';
        shown += label[i];
    }
    if (topLevel && !key.position && key.key) {
        shown += "(&";
        shown += utf8Of(key.key);
        shown += ')';
    }
    if (shown.empty() || !wellFormedUtf8(shown)) return {};
    return toWide(shown);
}

void fillMenu(Menu& menu, std::span<const MenuEntry> entries, size_t first, size_t last, bool topLevelKeys) {
    std::vector<Menu*> open{&menu};
    last = std::min(last, entries.size());
    for (size_t i = first; i < last; ++i) {
        const MenuEntry& entry = entries[i];
        Menu& inner = *open.back();
        switch (entry.kind) {
        case MenuEntry::Kind::end:
            // The caller's menu at the bottom of the stack is never popped, so open.back() stays
            // valid.
            if (open.size() > 1) open.pop_back();
            break;
        case MenuEntry::Kind::submenu: {
            Menu::Item item;
            item.type = Menu::Item::Type::popup;
            item.label = menuLabel(entry.text, topLevelKeys && open.size() == 1);
            item.popup = std::make_unique<Menu>();
            // Taken before the item is moved. The nested menu lives on the heap, so the pointer
            // survives the move and later growth of `items`.
            Menu* nested = item.popup.get();
            inner.items.push_back(std::move(item));
            open.push_back(nested);
            break;
        }
        case MenuEntry::Kind::separator: {
            Menu::Item item;
            item.type = Menu::Item::Type::separator;
            inner.items.push_back(std::move(item));
            break;
        }
        case MenuEntry::Kind::item: {
            Menu::Item item;
            item.label = menuLabel(entry.text, false);
            item.id = entry.command;
            item.checked = entry.checked != 0;
            item.grayed = entry.enabled == 0;
            inner.items.push_back(std::move(item));
            break;
        }
        }
    }
}

std::optional<std::pair<size_t, size_t>> topMenuContents(std::span<const MenuEntry> entries, size_t index) {
    size_t depth = 0;
    size_t counted = 0; // top-level menus seen so far
    std::optional<size_t> start;
    for (size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry::Kind kind = entries[i].kind;
        if (kind == MenuEntry::Kind::submenu) {
            if (depth == 0) {
                if (counted == index) start = i + 1;
                ++counted;
            }
            ++depth;
        } else if (kind == MenuEntry::Kind::end && depth > 0) {
            // `start` is set on entering the wanted menu at depth 0, so the next return to 0 is
            // its own end; inner ends stop at 1 or more. For submenu, item, end, submenu, item,
            // end, index 1 gives {4, 5}.
            if (--depth == 0 && start) return std::pair{*start, i};
        }
    }
    if (start) return std::pair{*start, entries.size()};
    return std::nullopt;
}

} // namespace orv::win
