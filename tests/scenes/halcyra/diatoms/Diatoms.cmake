mollo_test(diatoms_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DiatomShapeTest.cpp
  LIBS zq_scenes
  LABELS cpu)
