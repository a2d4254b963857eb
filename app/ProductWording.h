#pragma once

#include <string>

namespace zq::win {

inline constexpr const char* kProductName = "Mollo";

// An engine text in the product's wording: the engine's name becomes "Mollo".
std::string productWording(std::string text);

} // namespace zq::win
