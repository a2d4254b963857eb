#pragma once
// A table of shader functions that a draw would pick from at run time. Vulkan draws have no such
// tables; the record exists so that requests for them can be named and refused.

#include <string>
#include <vector>

namespace orv {

struct FunctionTable {
    std::string name;
    std::vector<std::string> functions;
};

} // namespace orv
