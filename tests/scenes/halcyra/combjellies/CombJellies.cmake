mollo_test(combjellies_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CombJelliesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/CombJelliesWorkedValuesTest.cpp
  LIBS zq_scenes
  LABELS cpu)
