#pragma once
// The simple stencil uses: mark the pixels a draw covers, or draw only outside the marked ones.

#include <cstdint>

namespace orv {

enum class StencilMode : uint8_t {
    Off = 0,
    Mark = 1,    // always passes and writes the reference where it draws
    Outside = 2, // passes where the stencil differs from the reference; writes nothing
};

} // namespace orv
