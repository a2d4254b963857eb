mollo_test(seabed_ground_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SeabedReference.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SeabedGroundTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SeabedHeightsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/KelpFieldTest.cpp
  LIBS zq_scenes
  LABELS cpu)
