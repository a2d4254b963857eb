# The Quellis asset generator: making every model and picture, beside writing the same bytes.
if(TARGET quellis_assets)
  add_executable(quellis_assets_bench ${CMAKE_CURRENT_LIST_DIR}/QuellisAssetsBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp)
  target_compile_options(quellis_assets_bench PRIVATE ${MOLLO_ARCH_FLAGS})
  target_link_libraries(quellis_assets_bench PRIVATE quellis_assets benchmark::benchmark)
endif()
