mollo_test(worms_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WormPathTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/WormTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/WormFieldTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/WormsSceneTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/WormsStartDrawsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/WormFrameTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/WormsDrawingTest.cpp
  LIBS zq_scenes
  LABELS cpu)
