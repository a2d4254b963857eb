// The build's name in the first log line and the About box: the source revision it was made from.

#include "app/Commands.h"

#ifndef MOLLO_REVISION
#define MOLLO_REVISION "unknown"
#endif

namespace zq::win {

std::string buildText() { return std::string("Mollo ") + MOLLO_REVISION + ", the engine " + MOLLO_REVISION; }

} // namespace zq::win
