mollo_test(diatoms_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DiatomShapeTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/DiatomMakingTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/DiatomDrawsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/DiatomWorldTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/DiatomInstancesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/DiatomsSceneTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/DiatomsDrawingTest.cpp
  LIBS zq_scenes
  LABELS cpu)
