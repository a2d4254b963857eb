# The patch kit: construction from decided meshes, the patch maker's analysis and fitting.
if(TARGET zq_scenes)
  mollo_test(patch_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PatchConstructionTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PatchMakerTest.cpp
    LIBS zq_scenes
    LABELS cpu)
endif()
