// The device's pipeline requests, the cache and the recipes, on lavapipe.
#include "tests/render/vulkan/support/PipelineTestDevice.h"
