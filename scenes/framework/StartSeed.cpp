/*
 * Picks a starting seed by trying sources in order: readable text, the fixed start, then a random
 * number. The choice is kept apart from the environment reads, so it depends on its arguments
 * alone.
 */
#include "scenes/framework/StartSeed.h"

#include <cstdlib>
#include <random>

namespace zq {

std::optional<uint32_t> readSeedText(std::string_view text) {
    if (text.find('-') != std::string_view::npos)
        return std::nullopt;
    size_t at = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (at < text.size() && blank(text[at]))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    const size_t digits = at;
    uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + uint64_t(text[at] - '0');
        if (value > 0xFFFFFFFFull)
            value = 0x100000000ull; // held there, so more digits cannot wrap it
    }
    // Rejects text without digits, such as "+", and anything after the digits, including a
    // trailing blank: " +12" gives 12, "12 " gives nothing.
    if (at == digits || at != text.size())
        return std::nullopt;
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(value);
}

uint32_t chooseStartSeed(const char* startSeedText, bool sameStart, uint32_t random) {
    // Unreadable text is not an error; the choice moves on to the next source.
    if (startSeedText && *startSeedText) {
        if (const std::optional<uint32_t> seed = readSeedText(startSeedText))
            return *seed;
    }
    if (sameStart)
        return 0;
    // 0 is kept for the fixed start, so a random 0 becomes 1.
    return random == 0 ? 1u : random;
}

uint32_t startSeed() {
    // Always drawn, whether or not the environment decides.
    std::random_device source;
    const uint32_t random = source();
    return chooseStartSeed(std::getenv("ZQ_START_SEED"), std::getenv("ZQ_SAME_START") != nullptr, random);
}

} // namespace zq
