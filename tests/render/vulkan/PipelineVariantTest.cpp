// Variants per primitive kind, fill mode and render pass, and the guarded driver call.
#include "tests/render/vulkan/support/PipelineTestDevice.h"
