mollo_test(mantas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MantaSchoolTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MantaSchoolStepsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MantaRecordsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MantasDrawingTest.cpp
  LIBS zq_scenes
  LABELS cpu)
