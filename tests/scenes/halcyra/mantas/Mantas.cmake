mollo_test(mantas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MantaSchoolTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MantaSchoolStepsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MantaRecordsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MantasDrawingTest.cpp
  LIBS zq_scenes
  LABELS cpu)

# The mantas' shapes drawn by the scene's own pipelines on lavapipe.
mollo_test(mantas_picture_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MantaTailJoinTest.cpp
  LIBS zq_place_test_support
  LABELS gpu)
target_compile_definitions(mantas_picture_tests PRIVATE MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}")
