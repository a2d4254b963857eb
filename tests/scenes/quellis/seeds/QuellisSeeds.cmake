# The start values the Quellis scenes draw from a seed, against the stream worked out apart, and how
# the flower, the ink and the sand mandala move on from there.
if(TARGET zq_scenes)
  mollo_test(quellis_seed_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/QuellisSeedsTest.cpp
    LIBS zq_scenes
    LABELS cpu)
endif()
