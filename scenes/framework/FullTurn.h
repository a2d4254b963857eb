#pragma once
// A full turn in radians, as the scenes use it: in double precision and as the nearest float.

namespace zq {

inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr float kTwoPiF = 6.2831855f;

} // namespace zq
