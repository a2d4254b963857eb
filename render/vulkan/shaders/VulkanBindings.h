// The binding numbers of every render pipeline's one descriptor set.
//
// Shared word for word by the C++ back end and the GLSL shaders, so it holds #defines only: GLSL
// includes it through GL_GOOGLE_include_directive. Render pipelines take all their resources from
// set ORV_VK_SET; nothing travels through push constants.
//
//   0 to 15     vertex buffers 0 to 15         180 to 195  vertex buffers 16 to 31
//   16 to 31    fragment buffers 0 to 15       196 to 211  fragment buffers 16 to 31
//   32 to 95    vertex textures 0 to 63        212         tessellation factors
//   96 to 159   fragment textures 0 to 63      213, 214    samplers 16 and 17
//   160 to 175  samplers 0 to 15               215 and up  nothing
//   176 to 179  colour targets 0 to 3 read in place (input attachments)
//
// Kernels have a table of their own; this one is for draws.
#ifndef ORV_VULKAN_BINDINGS_H
#define ORV_VULKAN_BINDINGS_H

#define ORV_VK_SET 0

#define ORV_VK_BUFFERS_PER_STAGE 32
#define ORV_VK_TEXTURES_PER_STAGE 64
#define ORV_VK_SAMPLER_COUNT 18
#define ORV_VK_INPUT_ATTACHMENT_COUNT 4

// Buffer slot i (0 to 31) of each stage; the second sixteen lie above the samplers.
#define ORV_VK_VERTEX_BUFFER(i) ((i) + ((i) / 16) * 164)
#define ORV_VK_FRAGMENT_BUFFER(i) (16 + (i) + ((i) / 16) * 164)

// Texture slot i (0 to 63) of each stage.
#define ORV_VK_VERTEX_TEXTURE(i) (32 + (i))
#define ORV_VK_FRAGMENT_TEXTURE(i) (96 + (i))

// Sampler i (0 to 17), one of the device's fixed samplers; 16 and 17 lie after the factors.
#define ORV_VK_SAMPLER(i) (160 + (i) + ((i) / 16) * 37)

// Colour target i (0 to 3) of the pass, read in place; declare it with the same index as its
// input attachment index.
#define ORV_VK_INPUT_ATTACHMENT(i) (176 + (i))

// The tessellation factors, written by a tessellated draw's own control stage.
#define ORV_VK_TESSELLATION_FACTORS 212

#define ORV_VK_FIRST_UNUSED_BINDING 215

// The fixed samplers by name, as arguments of ORV_VK_SAMPLER.
#define ORV_VK_LINEAR_CLAMP 0
#define ORV_VK_NEAREST_CLAMP 1
#define ORV_VK_LINEAR_BORDER 2
#define ORV_VK_TRILINEAR_BORDER 3
#define ORV_VK_TRILINEAR_CLAMP 4
#define ORV_VK_LINEAR_REPEAT 5
#define ORV_VK_TRILINEAR_REPEAT 6
#define ORV_VK_LINEAR_MIRROR 7
#define ORV_VK_LINEAR_PIXELS 8
#define ORV_VK_NEAREST_PIXELS 9
#define ORV_VK_COMPARE_LESS 10
#define ORV_VK_COMPARE_LESS_EQUAL 11
#define ORV_VK_COMPARE_LESS_EQUAL_WHITE_BORDER 12
#define ORV_VK_ANISOTROPIC_CLAMP 13
#define ORV_VK_ANISOTROPIC_REPEAT 14
#define ORV_VK_LINEAR_REPEAT_CLAMP_V 15
#define ORV_VK_LINEAR_REPEAT_BORDER_V 16
#define ORV_VK_NEAREST_REPEAT_BORDER_V 17

#endif
