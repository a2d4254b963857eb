# The compiled shader modules the shader tests read, built from tests/fixtures/shaders into
# <build>/tests/fixtures/shaders/<name>.spv. Included by each shader test fragment.
include_guard(GLOBAL)
include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)

set(MOLLO_SHADER_FIXTURE_SOURCES ${PROJECT_SOURCE_DIR}/tests/fixtures/shaders)
set(MOLLO_SHADER_FIXTURES ${CMAKE_BINARY_DIR}/tests/fixtures/shaders)
set(MOLLO_SHADER_FIXTURE_FILES)

# name, source, stage, then extra arguments of mollo_glsl_shader
function(mollo_shader_fixture name source stage)
  mollo_glsl_shader(SOURCE ${MOLLO_SHADER_FIXTURE_SOURCES}/${source} STAGE ${stage} ENTRY ${name}
                    OUTPUT_DIR ${MOLLO_SHADER_FIXTURES} OUT_VAR MOLLO_SHADER_FIXTURE_FILES ${ARGN})
  set(MOLLO_SHADER_FIXTURE_FILES ${MOLLO_SHADER_FIXTURE_FILES} PARENT_SCOPE)
endfunction()

mollo_shader_fixture(fx_point_size point_size.vert vert)
mollo_shader_fixture(fx_push_constants push_constants.vert vert)
mollo_shader_fixture(fx_clip_distance clip_distance.vert vert)
mollo_shader_fixture(fx_layer_output layer_output.vert vert)
mollo_shader_fixture(fx_layer_output_13 layer_output.vert vert CLIENT vulkan1.1)
mollo_shader_fixture(fx_subgroup_ballot subgroup.vert vert)
mollo_shader_fixture(fx_subgroup_quad_vertex subgroup.vert vert DEFINES QUAD)
mollo_shader_fixture(fx_subgroup_quad_fragment subgroup.frag frag)
mollo_shader_fixture(fx_buffers buffers.frag frag)
mollo_shader_fixture(fx_block_forms block_forms.frag frag)
mollo_shader_fixture(fx_block_forms_10 block_forms.frag frag CLIENT vulkan1.0)
mollo_shader_fixture(fx_unused unused.frag frag)
mollo_shader_fixture(fx_unused_13 unused.frag frag CLIENT vulkan1.1)
mollo_shader_fixture(fx_texture_arrays texture_arrays.frag frag)
mollo_shader_fixture(fx_shadow shadow.frag frag)
mollo_shader_fixture(fx_picture_shapes picture_shapes.frag frag)
mollo_shader_fixture(fx_input_attachment input_attachment.frag frag)
mollo_shader_fixture(fx_byte_reader byte_reader.frag frag)
mollo_shader_fixture(fx_stencil_export stencil_export.frag frag)
mollo_shader_fixture(fx_barycentric barycentric.frag frag)
mollo_shader_fixture(fx_primitive_id primitive_id.frag frag)
mollo_shader_fixture(fx_ray_query ray_query.frag frag)
mollo_shader_fixture(fx_narrow_storage narrow_storage.comp comp)
mollo_shader_fixture(fx_kernel_images kernel_images.comp comp)
mollo_shader_fixture(fx_float_atomics float_atomics.comp comp)
# The twin bears the plain function's entry point under the file name <name>.<twin>.spv.
mollo_shader_fixture(fx_float_atomics float_atomics_swap.comp comp OUTPUT_NAME fx_float_atomics.swap)
mollo_shader_fixture(fx_geometry geometry.geom geom)
mollo_shader_fixture(fx_geometry_vote geometry.geom geom DEFINES VOTE)
mollo_shader_fixture(fx_tessellation_control tessellation.tesc tesc SPIRV 1.5)
mollo_shader_fixture(fx_tessellation_evaluation tessellation.tese tese SPIRV 1.5)
mollo_spirv_assembly(SOURCE ${MOLLO_SHADER_FIXTURE_SOURCES}/reader_shapes.spvasm
                     OUTPUT_DIR ${MOLLO_SHADER_FIXTURES} OUTPUT_NAME fx_reader_shapes
                     VALIDATE_FOR spv1.6 OUT_VAR MOLLO_SHADER_FIXTURE_FILES)
# A module carried as words, as the program's built-ins are.
mollo_glsl_embedded(SOURCE ${MOLLO_SHADER_FIXTURE_SOURCES}/point_size.vert STAGE vert
                    ENTRY fx_point_size
                    HEADER ${CMAKE_BINARY_DIR}/tests/fixtures/embedded/FxPointSizeWords.h
                    VARIABLE kFxPointSizeWords OUT_VAR MOLLO_SHADER_FIXTURE_FILES)

add_custom_target(mollo_shader_fixtures ALL DEPENDS ${MOLLO_SHADER_FIXTURE_FILES})

# Points a test program at the compiled fixtures and builds them first.
function(mollo_use_shader_fixtures target)
  add_dependencies(${target} mollo_shader_fixtures)
  target_compile_definitions(${target} PRIVATE
    MOLLO_SHADER_FIXTURES="${MOLLO_SHADER_FIXTURES}")
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/tests/fixtures/embedded)
endfunction()
