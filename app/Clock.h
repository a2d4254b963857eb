#pragma once
// The application's clock: seconds on the steady clock since its first use in the process. Any
// thread; the first call fixes the origin.

namespace zq::win {

double secondsSinceStart();

} // namespace zq::win
