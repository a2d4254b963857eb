#pragma once
// The seed a scene starts from when it is made: ZQ_START_SEED when it holds a whole unsigned
// decimal number, else 0 (the fixed start) when ZQ_SAME_START exists, else a random seed that is
// never 0. Reads the environment; call it on the scene-making thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zq {

uint32_t startSeed();

// The rule itself: `startSeedText` is ZQ_START_SEED (null when unset), `sameStart` whether
// ZQ_SAME_START exists, `random` a value from the non-deterministic source.
uint32_t chooseStartSeed(const char* startSeedText, bool sameStart, uint32_t random);

// An unsigned 32-bit decimal number: leading blanks and one '+' allowed, no '-' anywhere, the whole
// text consumed; values above 4294967295 give 4294967295.
std::optional<uint32_t> readSeedText(std::string_view text);

} // namespace zq
