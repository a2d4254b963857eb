mollo_test(seabed_school_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RaySchoolTest.cpp
  LIBS zq_scenes
  LABELS cpu)
