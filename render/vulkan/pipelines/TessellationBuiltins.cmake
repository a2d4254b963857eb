# The two built-in tessellation stages: SPIR-V assembly under shaders/builtins, assembled and
# validated at build time, then embedded in the back end as arrays of words.
find_program(SPIRV_AS spirv-as REQUIRED)
find_program(SPIRV_VAL spirv-val REQUIRED)

set(ORV_TESSELLATION_SOURCES ${PROJECT_SOURCE_DIR}/shaders/builtins)
set(ORV_TESSELLATION_BUILTINS orvTessellationPatchVertex orvTessellationFactors)
set(ORV_TESSELLATION_SPV)
foreach(name ${ORV_TESSELLATION_BUILTINS})
  set(spv ${CMAKE_CURRENT_BINARY_DIR}/builtins/${name}.spv)
  add_custom_command(OUTPUT ${spv}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/builtins
    COMMAND ${SPIRV_AS} --target-env spv1.5 ${ORV_TESSELLATION_SOURCES}/${name}.spvasm -o ${spv}
    COMMAND ${SPIRV_VAL} --target-env vulkan1.3 ${spv}
    DEPENDS ${ORV_TESSELLATION_SOURCES}/${name}.spvasm
    COMMENT "Assembling ${name}"
    VERBATIM)
  list(APPEND ORV_TESSELLATION_SPV ${spv})
endforeach()

set(ORV_TESSELLATION_WORDS ${CMAKE_CURRENT_BINARY_DIR}/TessellationBuiltinWords.cpp)
add_custom_command(OUTPUT ${ORV_TESSELLATION_WORDS}
  COMMAND ${CMAKE_COMMAND} -DOUT=${ORV_TESSELLATION_WORDS} -DDIR=${CMAKE_CURRENT_BINARY_DIR}/builtins
          "-DNAMES=${ORV_TESSELLATION_BUILTINS}" -P ${CMAKE_CURRENT_LIST_DIR}/EmbedSpirv.cmake
  DEPENDS ${ORV_TESSELLATION_SPV} ${CMAKE_CURRENT_LIST_DIR}/EmbedSpirv.cmake
  COMMENT "Embedding the tessellation built-ins"
  VERBATIM)
target_sources(orv_vulkan PRIVATE ${ORV_TESSELLATION_WORDS})
