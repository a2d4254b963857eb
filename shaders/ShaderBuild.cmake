# Compiling shaders at build time.
#
# mollo_glsl_shader(SOURCE <file> STAGE <vert|frag|comp|tesc|tese|geom> ENTRY <name>
#                   OUTPUT_DIR <folder> [OUTPUT_NAME <file name without .spv>]
#                   [SPIRV <1.0 .. 1.6>] [CLIENT <vulkan1.0 .. vulkan1.3>] [DEFINES A=1 B ...]
#                   [SCALAR] [KEEP_UNCALLED] [OUT_VAR <variable>])
#   Compiles the GLSL file's main into <folder>/<OUTPUT_NAME or ENTRY>.spv with its entry point
#   renamed to ENTRY, and runs spirv-val over the result. The SPIR-V version defaults to what the
#   client gives (vulkan1.3: 1.6). SCALAR: the module reads blocks in the scalar layout (records
#   whose three-float vectors sit at any 4-byte offset), and is validated so. The module's path
#   is appended to OUT_VAR in the caller's scope. KEEP_UNCALLED keeps functions nothing calls, for
#   test modules whose readers must pass over them.
#
# mollo_glsl_embedded(SOURCE <file> STAGE <stage> ENTRY <name> HEADER <file.h> VARIABLE <name>
#                     [SPIRV <1.0 .. 1.6>] [CLIENT <vulkan1.x>] [DEFINES ...] [OUT_VAR <variable>])
#   For the built-in modules the program carries: compiles as mollo_glsl_shader does, validates,
#   and writes the words as `const uint32_t VARIABLE[]` into HEADER (include <cstdint> first).
#
# mollo_spirv_assembly(SOURCE <file.spvasm> OUTPUT_DIR <folder> OUTPUT_NAME <name>
#                      [SPIRV <1.0 .. 1.6>] [VALIDATE_FOR <spirv-val environment>]
#                      [OUT_VAR <variable>])
#   Assembles a module written by hand, for shapes no GLSL compiler writes, and validates it for
#   Vulkan 1.3 (or for VALIDATE_FOR, such as spv1.6 for a shape that only the reader must meet).

find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)
find_program(SPIRV_VAL spirv-val REQUIRED)
find_program(SPIRV_AS spirv-as REQUIRED)
find_program(SPIRV_OPT spirv-opt REQUIRED)

set(MOLLO_SHADER_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
set(MOLLO_SHADER_COMMON_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../render/vulkan/shaders/VulkanBindings.h)

function(mollo_glsl_shader)
  cmake_parse_arguments(S "SCALAR;KEEP_UNCALLED" "SOURCE;STAGE;ENTRY;OUTPUT_DIR;OUTPUT_NAME;SPIRV;CLIENT;OUT_VAR"
                        "DEFINES" ${ARGN})
  if(NOT S_SOURCE OR NOT S_STAGE OR NOT S_ENTRY OR NOT S_OUTPUT_DIR)
    message(FATAL_ERROR "mollo_glsl_shader needs SOURCE, STAGE, ENTRY and OUTPUT_DIR")
  endif()
  if(NOT S_OUTPUT_NAME)
    set(S_OUTPUT_NAME ${S_ENTRY})
  endif()
  if(NOT S_CLIENT)
    set(S_CLIENT vulkan1.3)
  endif()
  get_filename_component(source ${S_SOURCE} ABSOLUTE)
  set(output ${S_OUTPUT_DIR}/${S_OUTPUT_NAME}.spv)
  set(envs --target-env ${S_CLIENT})
  if(S_SPIRV)
    list(APPEND envs --target-env spirv${S_SPIRV})
  endif()
  set(layout)
  if(S_SCALAR)
    set(layout --scalar-block-layout)
  endif()
  set(keep)
  if(S_KEEP_UNCALLED)
    set(keep --keep-uncalled)
  endif()
  set(defines)
  foreach(define ${S_DEFINES})
    list(APPEND defines -D${define})
  endforeach()
  # Below SPIR-V 1.6 the compiler writes a kernel's group size twice: as the LocalSize mode and as
  # a constant marked with the WorkgroupSize built-in, which nothing reads and which later SPIR-V
  # deprecates. The unread constant goes, and the mode alone sizes the group.
  set(strip)
  if(S_STAGE STREQUAL "comp")
    set(strip COMMAND ${SPIRV_OPT} --eliminate-dead-const ${output} -o ${output})
  endif()
  # The compiler lists every file the source includes, so that a change to any of them compiles
  # the shader again; the list lives outside the output folder, which holds modules only.
  file(RELATIVE_PATH depname ${CMAKE_BINARY_DIR} ${output})
  string(MAKE_C_IDENTIFIER ${depname} depname)
  set(depfile ${CMAKE_BINARY_DIR}/shader-deps/${depname}.d)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${S_OUTPUT_DIR} ${CMAKE_BINARY_DIR}/shader-deps
    COMMAND ${GLSLANG_VALIDATOR} -V ${envs} -S ${S_STAGE} -e ${S_ENTRY} --source-entrypoint main
            --quiet ${keep} -I${MOLLO_SHADER_INCLUDE_DIR} ${defines} --depfile ${depfile} -o ${output}
            ${source}
    ${strip}
    COMMAND ${SPIRV_VAL} --target-env ${S_CLIENT} ${layout} ${output}
    DEPENDS ${source} ${MOLLO_SHADER_COMMON_DEPENDS}
    DEPFILE ${depfile}
    COMMENT "Compiling shader ${S_OUTPUT_NAME}"
    VERBATIM)
  if(S_OUT_VAR)
    set(${S_OUT_VAR} ${${S_OUT_VAR}} ${output} PARENT_SCOPE)
  endif()
endfunction()

function(mollo_glsl_embedded)
  cmake_parse_arguments(E "" "SOURCE;STAGE;ENTRY;HEADER;VARIABLE;SPIRV;CLIENT;OUT_VAR" "DEFINES"
                        ${ARGN})
  if(NOT E_HEADER OR NOT E_VARIABLE)
    message(FATAL_ERROR "mollo_glsl_embedded needs HEADER and VARIABLE")
  endif()
  get_filename_component(header_dir ${E_HEADER} DIRECTORY)
  set(forward SOURCE ${E_SOURCE} STAGE ${E_STAGE} ENTRY ${E_ENTRY} OUTPUT_DIR ${header_dir}/spv
              OUT_VAR validated)
  foreach(option SPIRV CLIENT)
    if(E_${option})
      list(APPEND forward ${option} ${E_${option}})
    endif()
  endforeach()
  if(E_DEFINES)
    list(APPEND forward DEFINES ${E_DEFINES})
  endif()
  set(validated)
  mollo_glsl_shader(${forward})
  if(NOT E_CLIENT)
    set(E_CLIENT vulkan1.3)
  endif()
  set(envs --target-env ${E_CLIENT})
  if(E_SPIRV)
    list(APPEND envs --target-env spirv${E_SPIRV})
  endif()
  set(defines)
  foreach(define ${E_DEFINES})
    list(APPEND defines -D${define})
  endforeach()
  get_filename_component(source ${E_SOURCE} ABSOLUTE)
  # The header is written from the same command line once the module has passed spirv-val.
  add_custom_command(
    OUTPUT ${E_HEADER}
    COMMAND ${GLSLANG_VALIDATOR} -V ${envs} -S ${E_STAGE} -e ${E_ENTRY} --source-entrypoint main
            --quiet -I${MOLLO_SHADER_INCLUDE_DIR} ${defines} --vn ${E_VARIABLE} -o ${E_HEADER}
            ${source}
    DEPENDS ${validated}
    COMMENT "Embedding shader ${E_ENTRY}"
    VERBATIM)
  if(E_OUT_VAR)
    set(${E_OUT_VAR} ${${E_OUT_VAR}} ${E_HEADER} PARENT_SCOPE)
  endif()
endfunction()

function(mollo_spirv_assembly)
  cmake_parse_arguments(S "" "SOURCE;OUTPUT_DIR;OUTPUT_NAME;SPIRV;VALIDATE_FOR;OUT_VAR" "" ${ARGN})
  if(NOT S_SOURCE OR NOT S_OUTPUT_DIR OR NOT S_OUTPUT_NAME)
    message(FATAL_ERROR "mollo_spirv_assembly needs SOURCE, OUTPUT_DIR and OUTPUT_NAME")
  endif()
  if(NOT S_SPIRV)
    set(S_SPIRV 1.6)
  endif()
  if(NOT S_VALIDATE_FOR)
    set(S_VALIDATE_FOR vulkan1.3)
  endif()
  get_filename_component(source ${S_SOURCE} ABSOLUTE)
  set(output ${S_OUTPUT_DIR}/${S_OUTPUT_NAME}.spv)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${S_OUTPUT_DIR}
    COMMAND ${SPIRV_AS} --target-env spv${S_SPIRV} -o ${output} ${source}
    COMMAND ${SPIRV_VAL} --target-env ${S_VALIDATE_FOR} ${output}
    DEPENDS ${source}
    COMMENT "Assembling shader ${S_OUTPUT_NAME}"
    VERBATIM)
  if(S_OUT_VAR)
    set(${S_OUT_VAR} ${${S_OUT_VAR}} ${output} PARENT_SCOPE)
  endif()
endfunction()
