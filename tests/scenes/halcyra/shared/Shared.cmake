mollo_test(halcyra_shared_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FrameUploadTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ScreenTilesTest.cpp
  LIBS zq_scenes
  LABELS cpu)
