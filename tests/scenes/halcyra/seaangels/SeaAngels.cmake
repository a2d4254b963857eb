mollo_test(seaangels_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SeaAngelsTest.cpp
  LIBS zq_scenes
  LABELS cpu)
