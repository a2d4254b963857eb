# The start values the Quellis scenes draw from a seed, against the stream worked out apart.
if(TARGET zq_scenes)
  mollo_test(quellis_seed_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/QuellisSeedsTest.cpp
    LIBS zq_scenes
    LABELS cpu)
endif()
