#pragma once
// The kernel pass's description lives with the portable door, which scenes hand it to.

#include "render/ComputePassDescription.h"
