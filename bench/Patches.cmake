# The patch maker on generated meshes of 10k and 50k triangles against a plain pass over them.
if(TARGET zq_scenes)
  add_executable(patch_bench ${CMAKE_CURRENT_LIST_DIR}/PatchBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp)
  target_compile_options(patch_bench PRIVATE ${MOLLO_ARCH_FLAGS})
  target_link_libraries(patch_bench PRIVATE zq_scenes benchmark::benchmark)
endif()
