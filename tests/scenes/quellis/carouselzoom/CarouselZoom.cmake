# The carousel zoom on the processor: its riders and body measures, its making from the generated
# carousel and riders (with the program's picture decoder), the walk of levels, the colours and
# the blocks, and each frame's encode and draw through the recording door.
if(TARGET quellis_assets)
  mollo_test(carouselzoom_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CarouselZoomTest.cpp
    LIBS zq_scenes orv_win
    LABELS cpu)
  add_dependencies(carouselzoom_tests quellis_asset_files)
  target_compile_definitions(carouselzoom_tests PRIVATE MOLLO_QUELLIS_FOLDER="${MOLLO_QUELLIS_FOLDER}")
endif()
