mollo_test(combjellies_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CombJelliesTest.cpp
  LIBS zq_scenes
  LABELS cpu)
