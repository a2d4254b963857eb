mollo_test(linkedrings_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RingsMotionTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/RingsWorkedValuesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/RingsPassesTest.cpp
  LIBS zq_scenes
  LABELS cpu)
target_include_directories(linkedrings_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/scenes/framework)
