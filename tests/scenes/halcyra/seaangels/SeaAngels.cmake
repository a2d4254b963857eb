mollo_test(seaangels_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SeaAngelsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SeaAngelsWorkedValuesTest.cpp
  LIBS zq_scenes
  LABELS cpu)

# The frames at which the water once showed black, drawn through the program's place on lavapipe.
mollo_test(seaangels_picture_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SeaAngelsDarkWaterTest.cpp
  LIBS zq_place_test_support
  LABELS gpu)
target_compile_definitions(seaangels_picture_tests PRIVATE MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}")
