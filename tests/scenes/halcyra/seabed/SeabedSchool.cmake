mollo_test(seabed_school_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RaySchoolTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SeabedStartDrawsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/RayShapesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/RaysSceneTest.cpp
  LIBS zq_scenes
  LABELS cpu)
mollo_test(seabed_drawing_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SeabedBakeTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/RaysDrawingTest.cpp
  LIBS zq_scenes
  LABELS cpu)
