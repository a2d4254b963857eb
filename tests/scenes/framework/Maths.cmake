mollo_test(scenes_maths_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MathsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ColorMatrixTest.cpp
  LIBS zq_scenes
  LABELS cpu)
