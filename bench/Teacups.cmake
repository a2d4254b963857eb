# The teacups' making on the processor: the generated ride's full figure and its five levels of
# detail (three simplifications and three more figure builds), beside one build of the full figure.
if(TARGET zq_scenes AND TARGET quellis_asset_files)
  add_executable(teacups_bench ${CMAKE_CURRENT_LIST_DIR}/TeacupsBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp)
  add_dependencies(teacups_bench quellis_asset_files)
  target_compile_options(teacups_bench PRIVATE ${MOLLO_ARCH_FLAGS})
  target_compile_definitions(teacups_bench PRIVATE MOLLO_QUELLIS_FOLDER="${MOLLO_QUELLIS_FOLDER}")
  target_link_libraries(teacups_bench PRIVATE zq_scenes orv_win benchmark::benchmark)
endif()
