# The pipeline-cache file: its format and writer without graphics, and its checks on lavapipe's
# own cache data.
mollo_test(pipeline_cache_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PipelineCacheFileTest.cpp
  LIBS orv_vulkan
  LABELS cpu)

find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)
set(_cache_kernel ${CMAKE_CURRENT_BINARY_DIR}/CacheKernel.h)
add_custom_command(OUTPUT ${_cache_kernel}
  COMMAND ${GLSLANG_VALIDATOR} -V --target-env spirv1.5 -S comp --vn kCacheKernel
          -o ${_cache_kernel} ${CMAKE_CURRENT_LIST_DIR}/CacheKernel.comp
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/CacheKernel.comp
  COMMENT "Compiling the pipeline-cache tests' kernel")

mollo_test(pipeline_cache_file_lavapipe_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PipelineCacheFileLavapipeTest.cpp ${_cache_kernel}
  LIBS orv_vulkan_test_support
  LABELS gpu)
target_include_directories(pipeline_cache_file_lavapipe_tests PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
