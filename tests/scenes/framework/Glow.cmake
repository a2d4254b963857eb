mollo_test(scenes_glow_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GlowPlanTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GlassPlanTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/GlowTest.cpp
  LIBS zq_scenes
  LABELS cpu)
