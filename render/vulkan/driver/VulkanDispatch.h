/*
 * Turns a single list of command names into a struct of typed function pointers, and lets the
 * loading code expand the same list to fill them, so the fields and the lookups cannot drift
 * apart. loadVulkan runs openVulkanLoader once on a local table and copies it into the shared `vk`
 * only when every command was found. Code that uses `vk` therefore has to wait for loadVulkan to
 * return true; after a failure the entries keep the values they had. The loader library stays open
 * after success, because the pointers lead into it.
 */
#pragma once
// The back end's own table of Vulkan commands. The loader is opened with dlopen on first use and
// never linked, so every Vulkan call in the back end is written `vk.Name(...)`: one list names
// every command the back end uses, and a test may swap one entry to make that call fail.
//
// The table holds the commands the loader itself exports (core 1.0 to 1.3, surfaces and swap
// chains); the loader's exported commands dispatch on their first argument, so one table serves
// every instance and device. Commands of other extensions (debug utilities, present wait, local
// read, ray tracing, window-system surfaces) are looked up by their users through
// `vk.GetInstanceProcAddr` or `vk.GetDeviceProcAddr`, which are themselves entries here.

#include "render/vulkan/driver/VulkanCompat.h"

#include <string>

// X(name) for each command, without its "vk" prefix.
#define ORV_VULKAN_COMMANDS(X)                                                                     \
    /* the loader and the instance */                                                            \
    X(GetInstanceProcAddr)                                                                       \
    X(GetDeviceProcAddr)                                                                         \
    X(EnumerateInstanceVersion)                                                                  \
    X(EnumerateInstanceExtensionProperties)                                                      \
    X(EnumerateInstanceLayerProperties)                                                          \
    X(CreateInstance)                                                                            \
    X(DestroyInstance)                                                                           \
    /* graphics cards */                                                                         \
    X(EnumeratePhysicalDevices)                                                                  \
    X(GetPhysicalDeviceProperties)                                                               \
    X(GetPhysicalDeviceProperties2)                                                              \
    X(GetPhysicalDeviceFeatures2)                                                                \
    X(GetPhysicalDeviceQueueFamilyProperties)                                                    \
    X(GetPhysicalDeviceMemoryProperties)                                                         \
    X(GetPhysicalDeviceFormatProperties)                                                         \
    X(GetPhysicalDeviceFormatProperties2)                                                        \
    X(GetPhysicalDeviceImageFormatProperties)                                                    \
    X(EnumerateDeviceExtensionProperties)                                                        \
    /* surfaces */                                                                               \
    X(DestroySurfaceKHR)                                                                         \
    X(GetPhysicalDeviceSurfaceSupportKHR)                                                        \
    X(GetPhysicalDeviceSurfaceCapabilitiesKHR)                                                   \
    X(GetPhysicalDeviceSurfaceFormatsKHR)                                                        \
    X(GetPhysicalDeviceSurfacePresentModesKHR)                                                   \
    /* the device and its queue */                                                               \
    X(CreateDevice)                                                                              \
    X(DestroyDevice)                                                                             \
    X(GetDeviceQueue)                                                                            \
    X(DeviceWaitIdle)                                                                            \
    X(QueueSubmit2)                                                                              \
    X(QueueWaitIdle)                                                                             \
    /* memory */                                                                                 \
    X(AllocateMemory)                                                                            \
    X(FreeMemory)                                                                                \
    X(MapMemory)                                                                                 \
    X(UnmapMemory)                                                                               \
    X(FlushMappedMemoryRanges)                                                                   \
    X(InvalidateMappedMemoryRanges)                                                              \
    /* buffers and images */                                                                     \
    X(CreateBuffer)                                                                              \
    X(DestroyBuffer)                                                                             \
    X(GetBufferMemoryRequirements)                                                               \
    X(BindBufferMemory)                                                                          \
    X(GetBufferDeviceAddress)                                                                    \
    X(CreateImage)                                                                               \
    X(DestroyImage)                                                                              \
    X(GetImageMemoryRequirements)                                                                \
    X(BindImageMemory)                                                                           \
    X(CreateImageView)                                                                           \
    X(DestroyImageView)                                                                          \
    X(CreateSampler)                                                                             \
    X(DestroySampler)                                                                            \
    /* pipelines and their layouts */                                                            \
    X(CreateShaderModule)                                                                        \
    X(DestroyShaderModule)                                                                       \
    X(CreatePipelineCache)                                                                       \
    X(DestroyPipelineCache)                                                                      \
    X(GetPipelineCacheData)                                                                      \
    X(CreateGraphicsPipelines)                                                                   \
    X(CreateComputePipelines)                                                                    \
    X(DestroyPipeline)                                                                           \
    X(CreatePipelineLayout)                                                                      \
    X(DestroyPipelineLayout)                                                                     \
    X(CreateDescriptorSetLayout)                                                                 \
    X(DestroyDescriptorSetLayout)                                                                \
    X(CreateDescriptorPool)                                                                      \
    X(DestroyDescriptorPool)                                                                     \
    X(ResetDescriptorPool)                                                                       \
    X(AllocateDescriptorSets)                                                                    \
    X(UpdateDescriptorSets)                                                                      \
    X(CreateRenderPass)                                                                          \
    X(DestroyRenderPass)                                                                         \
    X(CreateFramebuffer)                                                                         \
    X(DestroyFramebuffer)                                                                        \
    /* command buffers, synchronisation and queries */                                           \
    X(CreateCommandPool)                                                                         \
    X(DestroyCommandPool)                                                                        \
    X(ResetCommandPool)                                                                          \
    X(AllocateCommandBuffers)                                                                    \
    X(FreeCommandBuffers)                                                                        \
    X(BeginCommandBuffer)                                                                        \
    X(EndCommandBuffer)                                                                          \
    X(ResetCommandBuffer)                                                                        \
    X(CreateFence)                                                                               \
    X(DestroyFence)                                                                              \
    X(ResetFences)                                                                               \
    X(WaitForFences)                                                                             \
    X(GetFenceStatus)                                                                            \
    X(CreateSemaphore)                                                                           \
    X(DestroySemaphore)                                                                          \
    X(CreateQueryPool)                                                                           \
    X(DestroyQueryPool)                                                                          \
    X(ResetQueryPool)                                                                            \
    X(GetQueryPoolResults)                                                                       \
    /* recording */                                                                              \
    X(CmdBeginRendering)                                                                         \
    X(CmdEndRendering)                                                                           \
    X(CmdBeginRenderPass)                                                                        \
    X(CmdEndRenderPass)                                                                          \
    X(CmdBindPipeline)                                                                           \
    X(CmdBindDescriptorSets)                                                                     \
    X(CmdBindVertexBuffers)                                                                      \
    X(CmdBindIndexBuffer)                                                                        \
    X(CmdPushConstants)                                                                          \
    X(CmdSetViewport)                                                                            \
    X(CmdSetScissor)                                                                             \
    X(CmdSetDepthBias)                                                                           \
    X(CmdSetStencilReference)                                                                    \
    X(CmdSetBlendConstants)                                                                      \
    X(CmdSetPrimitiveTopology)                                                                   \
    X(CmdSetCullMode)                                                                            \
    X(CmdSetFrontFace)                                                                           \
    X(CmdSetDepthTestEnable)                                                                     \
    X(CmdSetDepthWriteEnable)                                                                    \
    X(CmdSetDepthCompareOp)                                                                      \
    X(CmdSetDepthBiasEnable)                                                                     \
    X(CmdSetStencilTestEnable)                                                                   \
    X(CmdSetStencilOp)                                                                           \
    X(CmdSetStencilCompareMask)                                                                  \
    X(CmdSetStencilWriteMask)                                                                    \
    X(CmdDraw)                                                                                   \
    X(CmdDrawIndexed)                                                                            \
    X(CmdDrawIndirect)                                                                           \
    X(CmdDrawIndexedIndirect)                                                                    \
    X(CmdDispatch)                                                                               \
    X(CmdDispatchIndirect)                                                                       \
    X(CmdPipelineBarrier2)                                                                       \
    X(CmdCopyBuffer)                                                                             \
    X(CmdCopyBufferToImage)                                                                      \
    X(CmdCopyImageToBuffer)                                                                      \
    X(CmdCopyImage)                                                                              \
    X(CmdBlitImage)                                                                              \
    X(CmdBlitImage2)                                                                             \
    X(CmdResolveImage)                                                                           \
    X(CmdClearColorImage)                                                                        \
    X(CmdClearDepthStencilImage)                                                                 \
    X(CmdFillBuffer)                                                                             \
    X(CmdUpdateBuffer)                                                                           \
    X(CmdResetQueryPool)                                                                         \
    X(CmdWriteTimestamp2)                                                                        \
    /* swap chains */                                                                            \
    X(CreateSwapchainKHR)                                                                        \
    X(DestroySwapchainKHR)                                                                       \
    X(GetSwapchainImagesKHR)                                                                     \
    X(AcquireNextImageKHR)                                                                       \
    X(QueuePresentKHR)

namespace orv::vulkan::detail {

// Entries are null until `loadVulkan` succeeds. Written only by `loadVulkan` (once per process)
// and by tests; read from any thread.
struct VulkanDispatch {
// Makes one field from one name: X(CreateFence) becomes `PFN_vkCreateFence CreateFence =
// nullptr;`. The pointer types come from the Vulkan headers, which still declare them when
// prototypes are switched off. The semicolon belongs to the macro because the list puts no
// separator between its entries. The null default matters to openVulkanLoader, which starts from a
// fresh table and takes a null entry after the lookup as a missing command.
#define ORV_VULKAN_DISPATCH_FIELD(name) PFN_vk##name name = nullptr;
    // A name added to the list becomes a field here and a required symbol in openVulkanLoader, so
    // a loader that does not export it is refused as a whole, not just for that command. Commands
    // that may be absent therefore do not belong in the list. Fields follow the order of the list,
    // and so do the lookups, which is why the command named in an error is the first missing one
    // in list order. With only plain pointers inside, the table can be copied by assignment.
    ORV_VULKAN_COMMANDS(ORV_VULKAN_DISPATCH_FIELD)
#undef ORV_VULKAN_DISPATCH_FIELD
};

// The one table that calls written `vk.Name(...)` go through; it is defined in VulkanDispatch.cpp.
// Reads take no lock. The std::call_once in loadVulkan makes the filled table visible to each
// thread that has called loadVulkan itself; other threads need some later synchronisation with one
// that has, such as being started by it. Replacing an entry is a plain write, so it must not
// happen while another thread may be calling through the table.
extern VulkanDispatch vk;

// The loader's library name on this platform.
inline constexpr const char* kVulkanLoaderName = "libvulkan.so.1";

// Opens the loader and fills the table, the first time; later calls answer as the first did.
// False with `why` set to a sentence for the user when the loader is missing or lacks a command.
// May be called from any thread.
bool loadVulkan(std::string& why);

// Opens the named loader library (a file name searched in the system's folders, or a path) and
// fills `table` from it; loadVulkan uses the system's loader once. False with `why` set, and the
// library closed again, when it is missing or lacks a command. Tests hand it loaders of their own.
bool openVulkanLoader(const char* library, VulkanDispatch& table, std::string& why);

} // namespace orv::vulkan::detail
