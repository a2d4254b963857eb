mollo_test(seaangels_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SeaAngelsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SeaAngelsWorkedValuesTest.cpp
  LIBS zq_scenes
  LABELS cpu)
