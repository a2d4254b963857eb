# The compute device: the kernel rules without graphics, then the device, its kernels, storage
# buffers and storage targets on the software graphics.
include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/ShaderFixtures.cmake)

# The kernel fixtures, compiled into <build>/tests/fixtures/kernels as kernels are: SPIR-V 1.5.
set(kernel_sources ${PROJECT_SOURCE_DIR}/tests/fixtures/kernels)
set(kernel_fixtures_dir ${CMAKE_BINARY_DIR}/tests/fixtures/kernels)
set(kernel_fixtures)
function(mollo_kernel_fixture name source stage)
  mollo_glsl_shader(SOURCE ${kernel_sources}/${source} STAGE ${stage} ENTRY ${name}
                    OUTPUT_DIR ${kernel_fixtures_dir} OUT_VAR kernel_fixtures ${ARGN})
  set(kernel_fixtures ${kernel_fixtures} PARENT_SCOPE)
endfunction()
mollo_kernel_fixture(fx_plain plain.comp comp SPIRV 1.5)
# The same kernel as SPIR-V 1.6 writes it: its group sized by identifiers.
mollo_kernel_fixture(fx_plain_16 plain.comp comp SPIRV 1.6)
mollo_kernel_fixture(fx_simd simd.comp comp SPIRV 1.5)
mollo_kernel_fixture(fx_vertex vertex.vert vert)
# The kernel passes' kernels.
mollo_kernel_fixture(fx_echo echo.comp comp SPIRV 1.5)
mollo_kernel_fixture(fx_echo_square echo.comp comp SPIRV 1.5 DEFINES SQUARE)
mollo_kernel_fixture(fx_fill fill.comp comp SPIRV 1.5)
mollo_kernel_fixture(fx_mip_step mip_step.comp comp SPIRV 1.5)
mollo_kernel_fixture(fx_eight eight.comp comp SPIRV 1.5)
# A picture read by pixel coordinates through a helper; also sampled through a sampler of its levels,
# in the kernel or in a function it never calls.
mollo_kernel_fixture(fx_pixel_reads pixel_reads.comp comp SPIRV 1.5)
mollo_kernel_fixture(fx_pixel_reads_smooth pixel_reads.comp comp SPIRV 1.5 DEFINES SMOOTH)
mollo_kernel_fixture(fx_pixel_reads_uncalled pixel_reads.comp comp SPIRV 1.5 DEFINES UNCALLED KEEP_UNCALLED)
# A kernel whose file bears another name than its entry point.
mollo_glsl_shader(SOURCE ${kernel_sources}/simd.comp STAGE comp ENTRY fx_elsewhere OUTPUT_NAME fx_misnamed
                  SPIRV 1.5 OUTPUT_DIR ${kernel_fixtures_dir} OUT_VAR kernel_fixtures)
foreach(case BUFFER_AT_40 SAMPLER_AT_200 BUFFER_IN_SET_1 BUFFER_ARRAY UNIFORM_BLOCK TEXTURE_AT_SAMPLER
             ARRAY_PAST_SLOTS ARRAY_OVERLAP ANISOTROPIC_SAMPLER LATE_SAMPLER)
  string(TOLOWER ${case} lower)
  mollo_kernel_fixture(fx_${lower} misplaced.comp comp SPIRV 1.5 DEFINES ${case})
endforeach()
# The float-atomics kernel of the shader fixtures and its twin, as kernels are compiled.
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/shaders/float_atomics.comp STAGE comp
                  ENTRY fx_float_atomics SPIRV 1.5 OUTPUT_DIR ${kernel_fixtures_dir} OUT_VAR kernel_fixtures)
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/shaders/float_atomics_swap.comp STAGE comp
                  ENTRY fx_float_atomics OUTPUT_NAME fx_float_atomics.swap SPIRV 1.5
                  OUTPUT_DIR ${kernel_fixtures_dir} OUT_VAR kernel_fixtures)
add_custom_target(mollo_kernel_fixtures ALL DEPENDS ${kernel_fixtures})

function(mollo_use_kernel_fixtures target)
  add_dependencies(${target} mollo_kernel_fixtures mollo_shader_fixtures)
  target_compile_definitions(${target} PRIVATE MOLLO_KERNEL_FIXTURES="${kernel_fixtures_dir}"
                                               MOLLO_SHADER_FIXTURES="${MOLLO_SHADER_FIXTURES}")
endfunction()

mollo_test(compute_rules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/KernelRulesTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
mollo_use_kernel_fixtures(compute_rules_test)

mollo_test(compute_device_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ComputeDeviceTest.cpp ${CMAKE_CURRENT_LIST_DIR}/StorageTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/KernelPassTest.cpp
  LIBS orv_vulkan_test_support Threads::Threads
  LABELS gpu)
mollo_use_kernel_fixtures(compute_device_test)

# The dispatch rules and the live scope's refusals, without graphics.
mollo_test(compute_dispatch_rules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DispatchRulesTest.cpp ${PROJECT_SOURCE_DIR}/tests/render/vulkan/door/DoorFakes.cpp
  LIBS orv_vulkan
  LABELS cpu)
