#pragma once
// A specialization constant handed to every stage of a pipeline.

#include <cstdint>

namespace orv {

struct ShaderConstant {
    uint32_t id = 0;
    bool numeric = false; // false: a boolean, handed on as 1 when value is not 0, else 0
    uint32_t value = 0;
};

} // namespace orv
