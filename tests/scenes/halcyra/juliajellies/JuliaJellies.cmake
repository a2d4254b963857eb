mollo_test(juliajellies_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZoomScenesWorkedValuesTest.cpp
  LIBS zq_scenes
  LABELS cpu)
