#pragma once
// The text helpers every user-facing message passes through: lookup in the translation table by
// the English text, "{1}".."{9}" placeholders, and the engine's name swapped for the showing
// program's. No table is installed by this program, so lookups hand the English text back.
// All functions may be called from any thread.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace orv {

struct TranslationEntry {
    const char* english;    // UTF-8, the key
    const char* translated; // UTF-8, or null where the entry has none
};

struct TranslationTable {
    const TranslationEntry* entries; // sorted ascending by `english`, unsigned byte order
    size_t count;
};

// The current table; null for the whole run in this program.
extern const TranslationTable* translationTable;

// The engine's name as its messages spell it.
inline constexpr std::string_view kEngineName = "Orvane";

const char* translate(const char* english);
std::string_view translate(std::string_view english);

// Argument 1 is the first element.
std::string fillPlaceholders(std::string_view pattern, std::span<const std::string_view> arguments);
inline std::string fillPlaceholders(std::string_view pattern,
                                    std::initializer_list<std::string_view> arguments) {
    return fillPlaceholders(pattern, std::span<const std::string_view>(arguments.begin(), arguments.size()));
}

std::string withAppName(std::string text, std::string_view appName);

} // namespace orv
