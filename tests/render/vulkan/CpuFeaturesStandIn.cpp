// Stands in for the processor record while its own implementation is not in the tree, so that
// the start checks can be linked and tested. The build leaves this file out once the record's
// implementation exists. It reads nothing and reports every feature missing, which the tests
// can tell apart from a field left at zero.
#include "render/CpuFeatures.h"

namespace orv {

void CpuFeatures::read() {}
uint32_t CpuFeatures::mask() const { return 0; }
uint32_t CpuFeatures::missing() const { return 0x1FFFFu; }

} // namespace orv
