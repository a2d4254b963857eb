// A library that is found but is no Vulkan loader: it exports no vkGetInstanceProcAddr.
extern "C" __attribute__((visibility("default"))) int notAVulkanLoader() { return 1; }
