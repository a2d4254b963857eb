/*
 * Finds translations by binary search in the installed table, with the English text as both key
 * and fallback, and does two kinds of text substitution. Both translate overloads go through
 * lookUp, so a missing table, a missing entry and an entry with a null translation all end in the
 * English text. The two substitution functions are plain string work and do not consult the table.
 */
#include "render/Texts.h"

#include <algorithm>
#include <cstring>

namespace orv {

const TranslationTable* translationTable = nullptr;

namespace {

// Unsigned byte order; where one text begins the other, the shorter is the lesser.
bool entryLess(std::string_view entry, std::string_view input) {
    const size_t common = std::min(entry.size(), input.size());
    const int order = common ? std::memcmp(entry.data(), input.data(), common) : 0;
    if (order != 0)
        return order < 0;
    return entry.size() < input.size();
}

// The translation of `english`, or null when the table has none.
const char* lookUp(std::string_view english) {
    const TranslationTable* table = translationTable;
    if (table == nullptr || table->entries == nullptr)
        return nullptr;
    size_t lo = 0;
    size_t hi = table->count;
    // lo ends at the first entry not less than the key, so of duplicate keys the first wins. An
    // empty table leaves lo at 0, which the bounds test below turns away.
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (entryLess(table->entries[mid].english, english))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < table->count && std::string_view(table->entries[lo].english) == english)
        return table->entries[lo].translated;
    return nullptr;
}

} // namespace

const char* translate(const char* english) {
    if (english == nullptr)
        return "";
    const char* translated = lookUp(english);
    return translated ? translated : english;
}

std::string_view translate(std::string_view english) {
    const char* translated = lookUp(english);
    return translated ? std::string_view(translated) : english;
}

std::string fillPlaceholders(std::string_view pattern, std::span<const std::string_view> arguments) {
    std::string out;
    out.reserve(pattern.size() + 32);
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}') {
            const char digit = pattern[i + 1];
            // A number beyond the arguments stays as written: "{3}" with two arguments is copied
            // through character by character.
            if (digit >= '1' && digit <= '9' && size_t(digit - '0') <= arguments.size()) {
                out += arguments[size_t(digit - '1')];
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::string withAppName(std::string text, std::string_view appName) {
    if (appName.empty() || appName == kEngineName)
        return text;
    size_t at = 0;
    while (text.size() - at >= kEngineName.size()) {
        const size_t found = text.find(kEngineName, at);
        if (found == std::string::npos)
            break;
        text.replace(found, kEngineName.size(), appName);
        // Resuming past the inserted name keeps an appName that itself contains the engine's name
        // from being replaced again without end.
        at = found + appName.size();
    }
    return text;
}

} // namespace orv
