mollo_test(jellyfish_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JellyGroupCompare.cpp
          ${CMAKE_CURRENT_LIST_DIR}/JellyModelTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/JellyStartDrawsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/JellySwimmingTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/JellyRecordsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/JelliesDrawingTest.cpp
  LIBS zq_scenes
  LABELS cpu)

